#include "quorlan/property_blocks.h"

namespace quorlan {

void apply_solver_defaults(QuorlanState& /*st*/) {}

}  // namespace quorlan
