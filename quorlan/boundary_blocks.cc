#include "quorlan/boundary_blocks.h"

namespace quorlan {

int read_vertices(std::FILE* /*ctl*/, QuorlanState& /*st*/, std::string& /*AMESSAGE*/) {
  return 0;
}

void adjust_heads(QuorlanState& /*st*/) {}

}  // namespace quorlan
