// ZONESTATS' two tables, CSV files with a header line: the zones of every
// threshold and level, and their convergence as realizations are added.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zonestats/statistics.h"

namespace zonestats {

// One threshold and level of the summary: cells at or above the level by
// the estimate, by the lower and by the upper bound of its interval.
struct SummaryRow {
  std::string threshold;  // as typed
  std::string level;      // as typed
  int64_t cells[3] = {0, 0, 0};
};

// threshold,level,confidence,realizations,cells,area,cells_lower,area_lower,
// cells_upper,area_upper; areas are cells times the cell's area, in the
// model's length unit squared.
int write_summary(const std::string& file, const std::vector<SummaryRow>& rows,
                  const std::string& confidence, int32_t realizations, double cell_area,
                  std::string& AMESSAGE);

// threshold,realizations,area_{level}...,largest_change: one row per
// threshold and checkpoint; largest_change is empty where there is no
// earlier checkpoint to compare with.
int write_convergence(const std::string& file, const std::vector<std::string>& thresholds,
                      const std::vector<std::string>& levels, const std::vector<int32_t>& sizes,
                      const ConvergenceTracker& tracker, double cell_area, std::string& AMESSAGE);

}  // namespace zonestats
