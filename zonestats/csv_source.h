// ZONESTATS' reading of a completed stochastic CSV file in one pass: the
// simulated flows choose the realizations to use, then each active cell's
// row of travel times becomes its capture counts for every threshold at
// every checkpoint. Only one row is held at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/casefile.h"
#include "mapping/csvreader.h"
#include "zonestats/statistics.h"

namespace zonestats {

// Realizations to use, by their simulated flow as the file stores it: those
// from min to max, both included. Not given: every realization.
struct FlowWindow {
  bool given = false;
  double min = 0.0;
  double max = 0.0;
  std::string min_text, max_text;  // as typed, for messages
};

struct Realizations {
  int32_t NDIM = 0;              // realizations in the file
  std::vector<int32_t> columns;  // those used: positions from 0, in header order
};

// Reads the open CSV file, a completed file of the case read from
// casefile, to its end and closes it, and fills the tally (sized here, once
// the realizations used are known) for the thresholds and levels. Returns
// 0, or 1 with the reason in AMESSAGE: a file that does not fit the case,
// is not completed or cannot be read, no realization within the window, or
// an active cell without any computed travel time among those used.
int read_completed_csv(suite::CsvFile& csv, const std::string& casefile, const suite::CaseData& cd,
                       const FlowWindow& window, const std::vector<double>& thresholds,
                       const std::vector<double>& levels, Realizations& used, ZoneTally& tally,
                       std::string& AMESSAGE);

}  // namespace zonestats
