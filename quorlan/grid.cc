#include "quorlan/grid.h"

namespace quorlan {

int check_elevations(const QuorlanState& /*st*/, std::string& /*AMESSAGE*/) { return 0; }

int build_grid(QuorlanState& /*st*/, std::string& /*AMESSAGE*/) { return 0; }

}  // namespace quorlan
