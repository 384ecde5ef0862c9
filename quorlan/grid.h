// The grid: size and placement over the polygon, active and boundary cells,
// boundary heads, the well or spring cell, layer geometry and starting heads.
#pragma once

#include <string>

#include "quorlan/state.h"

namespace quorlan {

// The well (top minus minimum drawdown) or spring must lie below at least one
// mean vertex head. Returns 0, or 1 with the message in AMESSAGE.
int check_elevations(const QuorlanState& st, std::string& AMESSAGE);

// Lays out the grid and fills the grid part of the case data; writes the grid
// specification and IDOMAIN array files on the way. Returns 0, or 1 with the
// message in AMESSAGE.
int build_grid(QuorlanState& st, std::string& AMESSAGE);

}  // namespace quorlan
