/*
 * Computes the numbers behind the zones: the checkpoints, the z of a confidence level, Wilson
 * intervals, and the capture-count tallies. ZoneTally::reset must come before any feeding. It
 * sizes the per-cell counts and resets the ConvergenceTracker. Then add_cell or add_checkpoint
 * hands each checkpoint's counts to the tracker's observe. All the flat arrays put the threshold
 * first: counts sit at t * ncells + cell, and tracker tallies at (t * ncheckpoints + k) * nlevels
 * + l.
 */
#include "zonestats/statistics.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <utility>

namespace zonestats {

std::vector<int32_t> checkpoints(int32_t total) {
  std::vector<int32_t> n;
  // A total below 1 gives no checkpoint at all, not even the total.
  if (total < 1) return n;
  // 1, 2 and 5 times the powers of ten from 10 on: even steps on the
  // logarithmic axis where convergence is read.
  for (int64_t power = 10; power < total; power *= 10) {
    for (int64_t m : {1, 2, 5}) {
      if (m * power < total) n.push_back(static_cast<int32_t>(m * power));
    }
  }
  n.push_back(total);
  return n;
}

double two_sided_z(double confidence) {
  // erfc(z / sqrt 2) is the two-sided tail 1 - C and falls as z grows;
  // halving the bracket until it stops shrinking gives z to the last bit,
  // the same on every machine.
  const double tail = 1.0 - confidence;
  // erfc(40 / sqrt 2) is practically zero, so the root lies inside this bracket for any confidence
  // the caller allows.
  double lo = 0.0, hi = 40.0;
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    // The midpoint equals an end once no double lies between lo and hi. The 200 steps only bound
    // the loop.
    if (mid == lo || mid == hi) break;
    if (std::erfc(mid / std::numbers::sqrt2) > tail) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return 0.5 * (lo + hi);
}

Interval wilson_interval(const suite::CaptureCount& c, double z) {
  // NVALID must be at least 1, or p divides by zero.
  const double n = c.NVALID;
  const double p = static_cast<double>(c.NCAPT) / n;
  const double z2 = z * z;
  const double denominator = 1.0 + z2 / n;
  const double centre = (p + z2 / (2.0 * n)) / denominator;
  const double half = z / denominator * std::sqrt(p * (1.0 - p) / n + z2 / (4.0 * n * n));
  Interval i;
  // For 0 of 10 at z = 1.96, centre and half are both about 0.1388. Their difference may round a
  // hair off zero, so 0 is set exactly. The upper bound is about 0.2775.
  i.lo = c.NCAPT == 0 ? 0.0 : std::max(0.0, centre - half);
  i.hi = c.NCAPT == c.NVALID ? 1.0 : std::min(1.0, centre + half);
  return i;
}

void ConvergenceTracker::reset(std::size_t nthresholds, std::size_t ncheckpoints,
                               std::vector<double> levels) {
  ncheckpoints_ = ncheckpoints;
  levels_ = std::move(levels);
  cells_.assign(nthresholds * ncheckpoints * levels_.size(), 0);
  // A change of -1 marks "no change seen"; any fabs result observed overwrites it.
  change_.assign(nthresholds * ncheckpoints, -1.0);
}

void ConvergenceTracker::observe(std::size_t t, std::size_t k, const suite::CaptureCount& now,
                                 const suite::CaptureCount* before) {
  double p = 0.0;
  // A cell without a probability at this checkpoint adds to no zone and no change.
  if (!suite::capture_probability(now, p)) return;
  int64_t* cells = &cells_[(t * ncheckpoints_ + k) * levels_.size()];
  for (std::size_t l = 0; l < levels_.size(); ++l) {
    if (p >= levels_[l]) ++cells[l];
  }
  double q = 0.0;
  if (before != nullptr && suite::capture_probability(*before, q)) {
    double& change = change_[t * ncheckpoints_ + k];
    change = std::max(change, std::fabs(p - q));
  }
}

bool ZoneTally::reset(std::size_t ncells, std::vector<double> thresholds,
                      std::vector<int32_t> checkpoints, std::vector<double> levels) {
  ncells_ = ncells;
  thresholds_ = std::move(thresholds);
  checkpoints_ = std::move(checkpoints);
  try {
    // Thresholds and checkpoints are kept even when this allocation fails and false is returned.
    counts_.assign(ncells_ * thresholds_.size(), suite::CaptureCount{});
    convergence_.reset(thresholds_.size(), checkpoints_.size(), std::move(levels));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void ZoneTally::add_cell(std::size_t cell, std::size_t t, const suite::CaptureCount* at) {
  // at must hold one count per checkpoint; the last one becomes the cell's total.
  const std::size_t last = checkpoints_.size() - 1;
  counts_[t * ncells_ + cell] = at[last];
  for (std::size_t k = 0; k <= last; ++k) {
    convergence_.observe(t, k, at[k], k > 0 ? &at[k - 1] : nullptr);
  }
}

void ZoneTally::add_checkpoint(std::size_t k, std::size_t t, const std::vector<std::size_t>& active,
                               const suite::CaptureCount* now, const suite::CaptureCount* before) {
  for (std::size_t a = 0; a < active.size(); ++a) {
    convergence_.observe(t, k, now[a], before != nullptr ? &before[a] : nullptr);
  }
  // Only the last checkpoint stores counts. Cells never listed in active keep the zeros from
  // reset.
  if (k + 1 != checkpoints_.size()) return;
  for (std::size_t a = 0; a < active.size(); ++a) counts_[t * ncells_ + active[a]] = now[a];
}

}  // namespace zonestats
