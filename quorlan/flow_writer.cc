#include "quorlan/flow_writer.h"

namespace quorlan {

int write_model_files(QuorlanState& /*st*/, std::string& /*AMESSAGE*/) { return 0; }

}  // namespace quorlan
