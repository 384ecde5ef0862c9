// Geometry of the boundary polygon: is it simple, and does it hold the well or
// spring.
#pragma once

#include <string>

#include "quorlan/state.h"

namespace quorlan {

// The polygon must be simple and free of repeated vertices. Returns 0, or 1
// with the message in AMESSAGE.
int check_polygon(const QuorlanState& st, std::string& AMESSAGE);

// The well or spring must lie strictly inside the polygon. Returns 0, or 1
// with the message in AMESSAGE.
int check_feature_inside(const QuorlanState& st, std::string& AMESSAGE);

}  // namespace quorlan
