// ZONESTATS' statistics without any file: the checkpoints, the normal
// quantile, Wilson's interval against values worked by hand, and the
// convergence tracker.
#include "zonestats/statistics.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using suite::CaptureCount;

TEST(ZonestatsStatistics, CheckpointsRunOneTwoFiveUpToTheTotal) {
  const struct {
    int32_t total;
    std::vector<int32_t> sizes;
  } cases[] = {
      {1, {1}},
      {9, {9}},
      {10, {10}},
      {11, {10, 11}},
      {25, {10, 20, 25}},
      {100, {10, 20, 50, 100}},
      {1234, {10, 20, 50, 100, 200, 500, 1000, 1234}},
      {20000, {10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.total);
    EXPECT_EQ(zonestats::checkpoints(c.total), c.sizes);
  }
}

TEST(ZonestatsStatistics, TwoSidedNormalQuantile) {
  EXPECT_NEAR(zonestats::two_sided_z(0.95), 1.959963984540054, 1e-13);
  EXPECT_NEAR(zonestats::two_sided_z(0.90), 1.644853626951472, 1e-13);
  EXPECT_NEAR(zonestats::two_sided_z(0.99), 2.575829303548901, 1e-13);
  EXPECT_NEAR(zonestats::two_sided_z(0.6826894921370859), 1.0, 1e-12);
}

// Worked by hand from p = k/n, d = 1 + z^2/n,
// centre = (p + z^2/2n) / d, half = z/d sqrt(p(1-p)/n + z^2/4n^2):
// 5 of 10 at 95 %: centre 0.5, half 1.959964 x 0.186021 / 1.384146 =
// 0.263407, so 0.236593 to 0.763407; 0 of 10: centre = half = 0.138766,
// so 0 to 0.277533; 2 of 3 at 90 % (z = 1.644854): d = 1.901848, centre
// 0.587634, half 0.334100, so 0.253534 to 0.921734.
TEST(ZonestatsStatistics, WilsonIntervalAgainstValuesWorkedByHand) {
  const struct {
    int32_t captured, computed;
    double confidence, lo, hi;
  } cases[] = {
      {5, 10, 0.95, 0.236593, 0.763407}, {0, 10, 0.95, 0.0, 0.277533},
      {10, 10, 0.95, 0.722467, 1.0},     {2, 3, 0.90, 0.253534, 0.921734},
      {1, 4, 0.99, 0.030066, 0.781874},  {1, 1, 0.95, 0.206549, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.captured << " of " << c.computed);
    const zonestats::Interval i = zonestats::wilson_interval(CaptureCount{c.computed, c.captured},
                                                             zonestats::two_sided_z(c.confidence));
    EXPECT_NEAR(i.lo, c.lo, 5e-7);
    EXPECT_NEAR(i.hi, c.hi, 5e-7);
  }
  // The ends are exact, not merely close.
  const double z = zonestats::two_sided_z(0.95);
  EXPECT_EQ(zonestats::wilson_interval(CaptureCount{7, 0}, z).lo, 0.0);
  EXPECT_EQ(zonestats::wilson_interval(CaptureCount{7, 7}, z).hi, 1.0);
}

// Three cells over the checkpoints 10, 20, 25 of one threshold and the
// levels 0.5 and 0.9: zone cells per checkpoint and the largest change.
TEST(ZonestatsStatistics, TrackerCountsZonesAndLargestChangesAndSkipsCellsWithoutAProbability) {
  zonestats::ZoneTally tally;
  ASSERT_TRUE(tally.reset(4, {100.0}, {10, 20, 25}, {0.5, 0.9}));
  // Cell 0: 9/10, then 12/20, then 15/25: in both zones, then in 0.5's.
  const CaptureCount a[] = {{10, 9}, {20, 12}, {25, 15}};
  // Cell 1: nothing computed in the first 10, then 1/5, then 9/10.
  const CaptureCount b[] = {{0, 0}, {5, 1}, {10, 9}};
  // Cell 3: 1/2 throughout.
  const CaptureCount c[] = {{10, 5}, {20, 10}, {24, 12}};
  tally.add_cell(0, 0, a);
  tally.add_cell(1, 0, b);
  tally.add_cell(3, 0, c);
  const zonestats::ConvergenceTracker& t = tally.convergence();
  EXPECT_EQ(t.zone_cells(0, 0, 0), 2);  // a and c; b has no probability
  EXPECT_EQ(t.zone_cells(0, 0, 1), 1);  // a
  EXPECT_EQ(t.zone_cells(0, 1, 0), 2);  // a (0.6) and c; b is 0.2
  EXPECT_EQ(t.zone_cells(0, 1, 1), 0);
  EXPECT_EQ(t.zone_cells(0, 2, 0), 3);
  EXPECT_EQ(t.zone_cells(0, 2, 1), 1);  // b at 0.9
  EXPECT_LT(t.largest_change(0, 0), 0.0);
  EXPECT_DOUBLE_EQ(t.largest_change(0, 1), 0.9 - 0.6);  // a; b had nothing to change from
  EXPECT_DOUBLE_EQ(t.largest_change(0, 2), 0.9 - 0.2);  // b
  EXPECT_EQ(tally.count(0, 1).NVALID, 10);
  EXPECT_EQ(tally.count(0, 1).NCAPT, 9);
  EXPECT_EQ(tally.count(0, 2).NVALID, 0);  // never fed: an inactive cell
}

}  // namespace
