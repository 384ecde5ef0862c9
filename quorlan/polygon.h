// Geometry of the boundary polygon: is it simple, and does it hold the well or
// spring. LOCPT and DIST_TO_LINE also serve the grid, which classifies cells
// and finds their nearest edge with them.
#pragma once

#include <string>

#include "quorlan/state.h"

namespace quorlan {

// True when a and b are equal within ten machine epsilons, relative to the
// larger magnitude (absolute when both are tiny).
bool DEQUALS(double a, double b);

// Distance from (x, y) to the nearest point of the segment (x1, y1)-(x2, y2);
// a segment of zero length counts as its first end.
double DIST_TO_LINE(double x, double y, double x1, double y1, double x2, double y2);

// Checks the closed polygon of NVERT vertices (the last repeating the first).
// IFAIL: 0 simple, 1 two edges cross, touch or fold back, 2 a vertex other
// than the closing one is repeated.
void CHECKPOLYLINECROSS(int& IFAIL, int NVERT, const double* XVERT, const double* YVERT);

// Locates (x0, y0) against the closed path through the N points X, Y by
// summing the angles the edges subtend at it. L: -1 outside, 0 on the
// boundary (a vertex or an edge), 1 inside. M: winding number, positive when
// the path runs counterclockwise around the point.
void LOCPT(double x0, double y0, const double* X, const double* Y, int N, int& L, int& M);

// The polygon must be simple and free of repeated vertices. Returns 0, or 1
// with the message in AMESSAGE.
int check_polygon(const QuorlanState& st, std::string& AMESSAGE);

// The well or spring must lie strictly inside the polygon. Returns 0, or 1
// with the message in AMESSAGE.
int check_feature_inside(const QuorlanState& st, std::string& AMESSAGE);

}  // namespace quorlan
