// BACKGROUND_HYDRAULIC_PROPERTIES, SPATIAL_HETEROGENEITY, SPATIAL_CORRELATION
// and CONTROL: the aquifer and the solver.
#pragma once

#include "quorlan/state.h"

namespace quorlan {

// Gives every solver setting the control file left out its built-in default.
void apply_solver_defaults(QuorlanState& st);

}  // namespace quorlan
