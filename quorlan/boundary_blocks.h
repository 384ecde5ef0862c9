// MODEL_BOUNDARY_HEADS, WELL and SPRING: the geometry of the problem.
#pragma once

#include <cstdio>
#include <string>

#include "quorlan/control_reader.h"
#include "quorlan/state.h"

namespace quorlan {

// Block readers, entered after the block's START line and left after its END
// line. Return 0, or 1 with the message in AMESSAGE.
int read_boundary_heads_block(ControlReader& rd, std::string& AMESSAGE);
int read_well_block(ControlReader& rd, std::string& AMESSAGE);
int read_spring_block(ControlReader& rd, std::string& AMESSAGE);

// Second pass over the VERTICES section: reads the six values of every vertex
// into the vertex arrays and closes the polygon. Returns 0, or 1 with the
// message in AMESSAGE.
int read_vertices(std::FILE* ctl, QuorlanState& st, std::string& AMESSAGE);

// Adds the well top or spring elevation to the mean, minimum and maximum head
// of every vertex when the heads were given relative to it.
void adjust_heads(QuorlanState& st);

}  // namespace quorlan
