/*
 * Checks the colour map and the scales built on it. pixel_at turns a position from 0 to 1 into an
 * opaque ARGB pixel, and scale_of_range maps data values onto that position either linearly or by
 * logarithm. linear_ticks, scale_ticks and round_length_below choose round values for labels and
 * lengths. The edge cases exercised are values outside the map, NaN and ranges holding a single
 * value.
 */
#include "drawing/colour_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using drawing::Tick;

std::vector<std::string> labels(const std::vector<Tick>& ticks) {
  std::vector<std::string> s;
  for (const Tick& t : ticks) s.push_back(t.label);
  return s;
}

TEST(ColourScale, EndsAreTheAnchorsAndValuesOutsideAreClamped) {
  // Positions 0 and 1 give the first and last anchor colours, with alpha 0xFF in the top byte.
  EXPECT_EQ(drawing::pixel_at(0.0), 0xFF440154u);
  EXPECT_EQ(drawing::pixel_at(1.0), 0xFFFDE725u);
  EXPECT_EQ(drawing::pixel_at(-3.0), 0xFF440154u);
  EXPECT_EQ(drawing::pixel_at(7.0), 0xFFFDE725u);
  // NaN falls to the bottom end, like values below 0.
  EXPECT_EQ(drawing::pixel_at(std::nan("")), 0xFF440154u);
  // Half-way between the fifth and sixth anchors (0x26828e, 0x1f9e89).
  const uint32_t mid = drawing::pixel_at(0.5);
  // Red: 0x26 and 0x1f average to 34.5, which the expectation rounds up to 35. Green: 0x82 and
  // 0x9e average exactly to 0x90.
  EXPECT_EQ((mid >> 16) & 0xFF, (0x26u + 0x1fu + 1) / 2);
  EXPECT_EQ((mid >> 8) & 0xFF, (0x82u + 0x9eu) / 2);
}

TEST(ColourScale, LogarithmicScaleAndSingleValues) {
  const drawing::ColourScale k = drawing::scale_of_range(1.0, 1000.0, true);
  EXPECT_DOUBLE_EQ(k.position(1.0), 0.0);
  // Positions follow log10 across three decades: 1 gives 0, 10 gives 1/3 and 1000 gives 1.
  EXPECT_NEAR(k.position(10.0), 1.0 / 3.0, 1e-12);
  EXPECT_DOUBLE_EQ(k.position(1000.0), 1.0);
  EXPECT_EQ(labels(drawing::scale_ticks(k)), (std::vector<std::string>{"1", "10", "100", "1000"}));
  // Less than a decade: the 2s and 5s join in.
  EXPECT_EQ(labels(drawing::scale_ticks(drawing::scale_of_range(3.0, 60.0, true))),
            (std::vector<std::string>{"5", "10", "20", "50"}));
  // One value everywhere sits in the middle of the map, on either scale.
  EXPECT_DOUBLE_EQ(drawing::scale_of_range(12.0, 12.0, true).position(12.0), 0.5);
  // A single value would make the range zero wide; both scales place it at 0.5 instead, even at
  // 0.0 on the linear scale.
  EXPECT_DOUBLE_EQ(drawing::scale_of_range(0.2, 0.2, false).position(0.2), 0.5);
  EXPECT_DOUBLE_EQ(drawing::scale_of_range(0.0, 0.0, false).position(0.0), 0.5);
}

TEST(ColourScale, RoundTicksAndLengths) {
  // A range of 0 to 1 with about 5 steps gets a step of 0.2, and each label has one decimal.
  EXPECT_EQ(labels(drawing::linear_ticks(0.0, 1.0, 5)),
            (std::vector<std::string>{"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}));
  // A range of -13 to 1560 gets a step of 500. The ticks start at the first multiple at or above
  // -13, which is 0, and stop at 1500, below 1560.
  EXPECT_EQ(labels(drawing::linear_ticks(-13.0, 1560.0, 4)),
            (std::vector<std::string>{"0", "500", "1000", "1500"}));
  // Labels keep the two decimals of the 0.05 step, so zero prints as 0.00.
  EXPECT_EQ(labels(drawing::linear_ticks(-0.05, 0.05, 4)),
            (std::vector<std::string>{"-0.05", "0.00", "0.05"}));
  // Each result is the largest 1, 2 or 5 times a power of ten not above the input: 430 gives 200
  // (500 is too large), 5 gives 5 and 0.099 gives 0.05.
  EXPECT_EQ(drawing::round_length_below(430.0), 200.0);
  EXPECT_EQ(drawing::round_length_below(5.0), 5.0);
  EXPECT_EQ(drawing::round_length_below(0.099), 0.05);
}

}  // namespace
