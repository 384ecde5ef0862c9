#include "quorlan/control_reader.h"

namespace quorlan {

int read_control_file(std::FILE* /*ctl*/, QuorlanState& /*st*/, std::string& /*AMESSAGE*/) {
  return 0;
}

}  // namespace quorlan
