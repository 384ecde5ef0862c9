// ZONESTATS' convergence picture: how the zones of every threshold change as
// realizations are added, as a PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zonestats/statistics.h"

namespace zonestats {

struct ConvergenceSeries {
  std::string model;                    // the case's model name, for the title
  std::vector<std::string> thresholds;  // as typed
  std::vector<std::string> levels;      // as typed, ascending
  std::vector<int32_t> sizes;           // realizations at each checkpoint
  double cell_area = 0.0;
};

// Two panels over the number of realizations on a logarithmic axis: the
// zone area of each threshold (one colour each) and level (one line style
// each), and the largest change of any cell's probability from the
// checkpoint before. Returns 0, or 1 with the reason in AMESSAGE.
int draw_convergence(const std::string& file, const ConvergenceSeries& s,
                     const ConvergenceTracker& tracker, std::string& AMESSAGE);

}  // namespace zonestats
