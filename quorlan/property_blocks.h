// BACKGROUND_HYDRAULIC_PROPERTIES, SPATIAL_HETEROGENEITY, SPATIAL_CORRELATION
// and CONTROL: the aquifer and the solver.
#pragma once

#include <string>

#include "quorlan/control_reader.h"
#include "quorlan/state.h"

namespace quorlan {

// Block readers, entered after the block's START line and left after its END
// line. Return 0, or 1 with the message in AMESSAGE.
int read_background_block(ControlReader& rd, std::string& AMESSAGE);
int read_heterogeneity_block(ControlReader& rd, std::string& AMESSAGE);
int read_correlation_block(ControlReader& rd, std::string& AMESSAGE);
int read_control_block(ControlReader& rd, std::string& AMESSAGE);

// Gives every solver setting the control file left out its built-in default.
void apply_solver_defaults(QuorlanState& st);

}  // namespace quorlan
