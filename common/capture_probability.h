// When a realization counts for a cell's capture probability, and the
// probability itself: the one rule of MIRVOTH and ZONESTATS, so that their
// probability arrays agree to the byte.
//
// A travel time of kNotComputed or more, or one that is not a number, means
// that no time was computed for the cell in that realization: it is left out
// of the cell's count. Every other time counts as computed, zero and negative
// ones included; it captures the cell when it is no longer than the
// threshold. The probability is the fraction of capturing realizations
// among the computed ones, in double precision.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "common/stochastic_csv.h"

namespace suite {

// One cell's realizations: those with a computed travel time, and those
// among them within the threshold.
struct CaptureCount {
  int32_t NVALID = 0;
  int32_t NCAPT = 0;
};

// Adds the n travel times t[0..n-1] to the counts.
inline void count_captures(const double* t, int64_t n, double TIMETHRESH, CaptureCount& c) {
  // A time below kNotComputed is one no greater than the double just below
  // it, so "computed and within the threshold" is one comparison with the
  // smaller of the two limits. NaN fails every comparison, as it must. Two
  // independent comparisons a value, without branches, let the compiler
  // count several values at once: travel times scatter about a threshold,
  // and a mispredicted branch per value would cost more than the counting.
  const double computed_limit = std::nextafter(kNotComputed, 0.0);
  const double capture_limit = std::min(TIMETHRESH, computed_limit);
  int64_t valid = 0, capt = 0;
  for (int64_t i = 0; i < n; ++i) {
    valid += t[i] <= computed_limit;
    capt += t[i] <= capture_limit;
  }
  c.NVALID += static_cast<int32_t>(valid);
  c.NCAPT += static_cast<int32_t>(capt);
}

// The same rule the other way round, for sources that hold one
// realization's times of every cell at a time: adds t[i], the time of cell
// i, to counts[i], for n cells.
inline void count_realization(const double* t, int64_t n, double TIMETHRESH, CaptureCount* counts) {
  const double computed_limit = std::nextafter(kNotComputed, 0.0);
  const double capture_limit = std::min(TIMETHRESH, computed_limit);
  for (int64_t i = 0; i < n; ++i) {
    counts[i].NVALID += t[i] <= computed_limit;
    counts[i].NCAPT += t[i] <= capture_limit;
  }
}

// NCAPT / NVALID; false, with probability untouched, when no time was
// computed.
inline bool capture_probability(const CaptureCount& c, double& probability) {
  if (c.NVALID == 0) return false;
  probability = static_cast<double>(c.NCAPT) / static_cast<double>(c.NVALID);
  return true;
}

// The message of a run that meets an active cell without a computed time.
inline constexpr std::string_view kNoTravelTimesMessage =
    "Probabilities cannot be calculated as travel times have not been computed for at least one "
    "model cell.";

}  // namespace suite
