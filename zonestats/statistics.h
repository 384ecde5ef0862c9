// ZONESTATS' statistics, apart from how the travel times are read: per-cell
// capture counts for every threshold, the Wilson score interval of a
// probability, and a tracker of how the zones change as realizations are
// added. Any source of travel times feeds them: a completed CSV file, read
// one cell (all realizations) at a time, or results read one realization
// (all cells) at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/capture_probability.h"

namespace zonestats {

// The numbers of realizations at which convergence is looked at: 10, 20,
// 50, 100, 200, 500, 1000, ... below the total, then the total itself.
std::vector<int32_t> checkpoints(int32_t total);

// z of the two-sided normal interval at the confidence level (0 < C < 1):
// P(|Z| <= z) = C, so 1.959964 for 0.95.
double two_sided_z(double confidence);

struct Interval {
  double lo = 0.0;
  double hi = 1.0;
};

// Wilson's score interval of a proportion of NCAPT out of NVALID (at least
// 1) at the given z. Unlike the normal approximation it stays within 0..1
// and keeps a width at 0 and 1, where a capture zone's cells mostly lie; at
// 0 the lower bound is 0 and at NVALID the upper bound is 1, exactly.
Interval wilson_interval(const suite::CaptureCount& c, double z);

// How the zone of each threshold and level grows and settles over the
// checkpoints. A cell adds to a checkpoint's zone area when its probability
// from the first n realizations is at least the level, and to its largest
// change the difference from its probability at the checkpoint before. A
// cell without a computed time among the first n realizations has no
// probability at n: it is in no zone there and shows no change to or from
// n. The tallies are sums and maxima, so cells may come in any order.
class ConvergenceTracker {
 public:
  void reset(std::size_t nthresholds, std::size_t ncheckpoints, std::vector<double> levels);

  // One cell's counts for threshold t as of checkpoint k, and as of
  // checkpoint k - 1 (nullptr for the first).
  void observe(std::size_t t, std::size_t k, const suite::CaptureCount& now,
               const suite::CaptureCount* before);

  // Cells of threshold t in the zone of level l at checkpoint k.
  int64_t zone_cells(std::size_t t, std::size_t k, std::size_t l) const {
    return cells_[(t * ncheckpoints_ + k) * levels_.size() + l];
  }
  // The largest change of any cell's probability of threshold t from
  // checkpoint k - 1 to k; negative where there is none (k = 0, or no cell
  // has a probability at both).
  double largest_change(std::size_t t, std::size_t k) const {
    return change_[t * ncheckpoints_ + k];
  }

 private:
  std::size_t ncheckpoints_ = 0;
  std::vector<double> levels_;
  std::vector<int64_t> cells_;
  std::vector<double> change_;
};

// Capture counts of every active cell for every threshold, over all the
// realizations used, with the convergence over the checkpoints.
class ZoneTally {
 public:
  // Sizes the tally for a grid of ncells cells. Returns false when the
  // memory cannot be had.
  bool reset(std::size_t ncells, std::vector<double> thresholds, std::vector<int32_t> checkpoints,
             std::vector<double> levels);

  const std::vector<double>& thresholds() const { return thresholds_; }
  const std::vector<int32_t>& checkpoint_sizes() const { return checkpoints_; }

  // The counts of one active cell (its index in grid order) for threshold
  // t, as of every checkpoint in turn: at[k] covers the first
  // checkpoint_sizes()[k] realizations; the last covers them all.
  void add_cell(std::size_t cell, std::size_t t, const suite::CaptureCount* at);

  // The same, fed realization-major: the counts of every active cell for
  // threshold t as of checkpoint k, now[a] for active cell a (grid cell
  // active[a]), and as of checkpoint k - 1 (before, nullptr for the first).
  // Checkpoints come in turn; the last one's counts become the cells'. The
  // tallies come out the same as from add_cell.
  void add_checkpoint(std::size_t k, std::size_t t, const std::vector<std::size_t>& active,
                      const suite::CaptureCount* now, const suite::CaptureCount* before);

  // A cell's counts over all realizations; zero for an inactive cell.
  const suite::CaptureCount& count(std::size_t t, std::size_t cell) const {
    return counts_[t * ncells_ + cell];
  }

  const ConvergenceTracker& convergence() const { return convergence_; }

 private:
  std::size_t ncells_ = 0;
  std::vector<double> thresholds_;
  std::vector<int32_t> checkpoints_;
  std::vector<suite::CaptureCount> counts_;
  ConvergenceTracker convergence_;
};

}  // namespace zonestats
