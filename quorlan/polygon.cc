#include "quorlan/polygon.h"

namespace quorlan {

int check_polygon(const QuorlanState& /*st*/, std::string& /*AMESSAGE*/) { return 0; }

int check_feature_inside(const QuorlanState& /*st*/, std::string& /*AMESSAGE*/) { return 0; }

}  // namespace quorlan
