/*
 * Exercises the polygon routines that validate the boundary and place the feature. DEQUALS
 * supplies the tolerance that makes near-equal vertices count as repeats in CHECKPOLYLINECROSS.
 * LOCPT classifies a point as inside, on or outside the ring. check_polygon and
 * check_feature_inside turn those results into the messages that name the MODEL_BOUNDARY_HEADS
 * block and the feature. Path builds the parallel, closed coordinate arrays these routines read,
 * with the count including the repeated first point.
 */
#include "quorlan/polygon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "tests/quorlan/hand_states.h"

namespace {

using quorlan::CHECKPOLYLINECROSS;
using quorlan::LOCPT;

// Vertices as given, closed by a copy of the first.
struct Path {
  std::vector<double> x, y;
  // close = false leaves the ring open, to show that LOCPT gives the same answers without the
  // repeated point.
  Path(std::initializer_list<std::pair<double, double>> points, bool close = true) {
    for (const auto& p : points) {
      x.push_back(p.first);
      y.push_back(p.second);
    }
    if (close) {
      x.push_back(x.front());
      y.push_back(y.front());
    }
  }
  // Counts the closing copy, so a square gives 5.
  int n() const { return static_cast<int>(x.size()); }
};

// The cases bracket the tolerance: a difference of 1e-15 relative to the larger magnitude is equal
// and 1e-12 is not, while near zero an absolute difference of 1e-16 is equal and 1e-14 is not. -5
// and 5 differ despite equal magnitudes.
TEST(Dequals, RelativeToTheLargerMagnitudeAbsoluteWhenTiny) {
  const struct {
    double a, b;
    bool equal;
  } cases[] = {
      {1.0, 1.0 + 1e-15, true}, {1000.0, 1000.0 + 1e-9, false}, {1.0e6, 1.0e6 + 1.0e-9, true},
      {-5.0, 5.0, false},       {0.0, 1.0e-16, true},           {0.0, 1.0e-14, false},
      {1.0e-20, 3.0e-20, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + " vs " + std::to_string(c.b));
    EXPECT_EQ(quorlan::DEQUALS(c.a, c.b), c.equal);
  }
}

TEST(DistToLine, NearestPointOfTheSegment) {
  // Foot of the perpendicular inside the segment, then beyond either end.
  EXPECT_DOUBLE_EQ(quorlan::DIST_TO_LINE(5, 3, 0, 0, 10, 0), 3.0);
  // Beyond either end the nearest point is that end: (-3, 4) to (0, 0) and (13, -4) to (10, 0) are
  // both 3-4-5 triangles.
  EXPECT_DOUBLE_EQ(quorlan::DIST_TO_LINE(-3, 4, 0, 0, 10, 0), 5.0);
  EXPECT_DOUBLE_EQ(quorlan::DIST_TO_LINE(13, -4, 0, 0, 10, 0), 5.0);
  EXPECT_DOUBLE_EQ(quorlan::DIST_TO_LINE(0, 0, 1, 1, 2, 2), std::sqrt(2.0));
  // A segment of zero length is its first end.
  EXPECT_DOUBLE_EQ(quorlan::DIST_TO_LINE(4, 5, 1, 1, 1, 1), 5.0);
}

// IFAIL is 0 for a simple ring, 1 for crossing or folding edges and 2 for a repeated vertex; 2 is
// reported even when edges also cross. 2.0000000000000004 lies one rounding step from 2, so
// DEQUALS makes it a repeat. 1000.000000001 differs from 1000 by 1e-12 relative, so it stays
// distinct.
TEST(CheckPolylineCross, SimpleCrossingFoldedAndRepeated) {
  const struct {
    const char* name;
    Path path;
    int IFAIL;
  } cases[] = {
      {"square", Path({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), 0},
      {"clockwise concave", Path({{0, 0}, {0, 10}, {4, 10}, {4, 4}, {10, 4}, {10, 0}}), 0},
      {"straight-through vertex", Path({{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}), 0},
      {"bow-tie", Path({{0, 0}, {10, 10}, {10, 0}, {0, 10}}), 1},
      {"vertex on a non-adjacent edge", Path({{0, 0}, {10, 0}, {10, 10}, {5, 10}, {10, 5}}), 1},
      {"edge folds back over the next", Path({{0, 0}, {10, 0}, {5, 0}, {5, 5}}), 1},
      {"closing edge runs back over the first", Path({{0, 0}, {10, 0}, {10, 10}, {5, 10}, {5, 0}}),
       1},
      {"vertex 4 repeats vertex 2, edges also cross",
       Path({{0, 0}, {10, 0}, {10, 10}, {10, 0}, {0, 10}}), 2},
      {"near-duplicate by one rounding step",
       Path({{1, 1}, {2, 1}, {2, 2}, {2.0000000000000004, 1}, {1, 3}}), 2},
      {"distinct at 1e-9 near 1000",
       Path({{1000, 1000}, {1010, 1000}, {1010, 1010}, {1000.000000001, 1010}, {1000, 1005}}), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts at -1 so a result that is never written fails the comparison.
    int IFAIL = -1;
    CHECKPOLYLINECROSS(IFAIL, c.path.n(), c.path.x.data(), c.path.y.data());
    EXPECT_EQ(IFAIL, c.IFAIL);
  }
}

TEST(CheckPolylineCross, TooFewEdgesAreNotTested) {
  // Closed, this is two edges running there and back, which would fold, but with so few edges
  // nothing is tested and IFAIL is 0.
  const Path p({{0, 0}, {1, 0}});
  int IFAIL = -1;
  CHECKPOLYLINECROSS(IFAIL, p.n(), p.x.data(), p.y.data());
  EXPECT_EQ(IFAIL, 0);
}

// L is 1 inside, 0 on the boundary and -1 outside. M is 1 or -1 for a counterclockwise or
// clockwise ring when the point is inside, and 0 otherwise.
TEST(Locpt, InsideOnAndOutside) {
  const Path square({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  const Path clockwise({{0, 0}, {0, 10}, {10, 10}, {10, 0}});
  const Path triangle({{0, 0}, {10, 0}, {0, 10}});
  const Path unit({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  const Path open_square({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, false);
  const struct {
    const char* name;
    const Path& path;
    double x, y;
    int L, M;
  } cases[] = {
      {"centre, counterclockwise", square, 5, 5, 1, 1},
      {"centre, clockwise", clockwise, 5, 5, 1, -1},
      {"outside", square, 15, 5, -1, 0},
      {"outside beyond a corner", square, -1, -1, -1, 0},
      {"on an edge", square, 5, 0, 0, 0},
      {"on the closing edge", square, 0, 5, 0, 0},
      {"on a vertex", square, 10, 10, 0, 0},
      {"on the first vertex", square, 0, 0, 0, 0},
      {"on a slanting edge", triangle, 5, 5, 0, 0},
      {"just inside a unit square", unit, 0.5, 1e-6, 1, 1},
      {"just outside a unit square", unit, 0.5, -1e-6, -1, 0},
      {"path not closed by a repeated point", open_square, 5, 5, 1, 1},
      {"edge of a path not closed", open_square, 0, 5, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // -9 is neither a valid L nor a valid M, so an unwritten result shows.
    int L = -9, M = -9;
    LOCPT(c.x, c.y, c.path.x.data(), c.path.y.data(), c.path.n(), L, M);
    EXPECT_EQ(L, c.L);
    EXPECT_EQ(M, c.M);
  }
}

// The messages are single strings; the screen wrapping seen in the end-to-end tests is not applied
// here.
TEST(PolygonChecks, MessagesNameTheBoundaryBlockAndTheFeature) {
  quorlan::QuorlanState st = quorlan_test::well_state(5, 5, 50, 1, 2, 0.1);
  std::string AMESSAGE;

  // A bow-tie: the edges from (0, 0) to (10, 10) and from (10, 0) to (0, 10) cross.
  quorlan_test::set_polygon(st, {{0, 0, 60, 59, 61, 1},
                                 {10, 10, 60, 59, 61, 1},
                                 {10, 0, 60, 59, 61, 1},
                                 {0, 10, 60, 59, 61, 1}});
  EXPECT_EQ(quorlan::check_polygon(st, AMESSAGE), 1);
  EXPECT_EQ(AMESSAGE,
            "The boundary polygon defined in the MODEL_BOUNDARY_HEADS block is not a simple "
            "polygon. Two edges cross or an edge folds back over an adjacent edge.");

  // Vertex 4 repeats vertex 2 and is not the closing point, giving the duplicate message.
  quorlan_test::set_polygon(st, {{0, 0, 60, 59, 61, 1},
                                 {10, 0, 60, 59, 61, 1},
                                 {10, 10, 60, 59, 61, 1},
                                 {10, 0, 60, 59, 61, 1}});
  EXPECT_EQ(quorlan::check_polygon(st, AMESSAGE), 1);
  EXPECT_EQ(AMESSAGE,
            "Vertices (other than the first and the last) are duplicated in the boundary polygon "
            "defined in the MODEL_BOUNDARY_HEADS block.");

  quorlan_test::set_polygon(st, {{0, 0, 60, 59, 61, 1},
                                 {10, 0, 60, 59, 61, 1},
                                 {10, 10, 60, 59, 61, 1},
                                 {0, 10, 60, 59, 61, 1}});
  // A valid square with the well at (5, 5) passes both checks.
  EXPECT_EQ(quorlan::check_polygon(st, AMESSAGE), 0);
  EXPECT_EQ(quorlan::check_feature_inside(st, AMESSAGE), 0);

  const std::string well_outside =
      "The well defined in the WELL block is not located within the head boundary polygon "
      "defined in the MODEL_BOUNDARY_HEADS block.";
  // (20, 5) is outside, (10, 5) on the east edge and (0, 10) on a vertex; points on the boundary
  // also count as not inside.
  for (const auto& [x, y] : {std::pair{20.0, 5.0}, {10.0, 5.0}, {0.0, 10.0}}) {
    SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
    st.cd.WELL_X = x;
    st.cd.WELL_Y = y;
    // Cleared so that only this call's message can satisfy the comparison.
    AMESSAGE.clear();
    EXPECT_EQ(quorlan::check_feature_inside(st, AMESSAGE), 1);
    EXPECT_EQ(AMESSAGE, well_outside);
  }

  // The spring at (5, 0) lies on the south edge. Only the coordinates and NVERT are copied, and
  // the head arrays stay empty.
  quorlan::QuorlanState spring = quorlan_test::spring_state(5, 0, 50);
  spring.cd.XVERT = st.cd.XVERT;
  spring.cd.YVERT = st.cd.YVERT;
  spring.cd.NVERT = st.cd.NVERT;
  EXPECT_EQ(quorlan::check_feature_inside(spring, AMESSAGE), 1);
  EXPECT_EQ(AMESSAGE,
            "The spring defined in the SPRING block is not located within the head boundary "
            "polygon defined in the MODEL_BOUNDARY_HEADS block.");
}

}  // namespace
