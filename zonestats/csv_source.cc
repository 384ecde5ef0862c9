#include "zonestats/csv_source.h"

#include <cstddef>
#include <new>

#include "common/capture_probability.h"
#include "common/numfmt.h"
#include "common/stochastic_csv.h"
#include "mapping/csvreader.h"
#include "mapping/driver_steps.h"

namespace zonestats {

namespace {

std::string does_not_fit(const std::string& csvfile, const std::string& casefile, const char* how) {
  return "File " + csvfile + " does not fit case file " + casefile + ": it holds " + how +
         " rows than a completed file of that case.";
}

// The file ended cleanly where a row was wanted.
bool ended(const suite::CsvFile& csv) { return csv.at_eof && csv.pos == csv.end && !csv.failed; }

// The simulated flows, and from them the realizations to use.
int choose_realizations(suite::CsvFile& csv, const std::string& casefile, const FlowWindow& window,
                        Realizations& used, std::string& AMESSAGE) {
  std::vector<double> flow;
  if (!suite::allocate(flow, static_cast<uint64_t>(used.NDIM), 0.0)) {
    AMESSAGE = "Memory allocation error.";
    return 1;
  }
  // A file with FENTISK's rows alone ends here.
  if (!suite::CSV_MOREROWS(csv)) {
    AMESSAGE = "File " + std::string(suite::trim_right(csv.name)) +
               " holds no simulated flows and travel times: it is not completed (ensemble "
               "collect completes it for case file " +
               casefile + ").";
    return 1;
  }
  if (suite::CSV_READROW(csv, used.NDIM, flow.data(), suite::CsvRows::general, AMESSAGE) != 0) {
    return 1;
  }
  try {
    for (int32_t i = 0; i < used.NDIM; ++i) {
      // A flow that is not a number lies in no window.
      if (!window.given || (flow[i] >= window.min && flow[i] <= window.max)) {
        used.columns.push_back(i);
      }
    }
  } catch (const std::bad_alloc&) {
    AMESSAGE = "Memory allocation error.";
    return 1;
  }
  if (used.columns.empty()) {
    AMESSAGE = window.given
                   ? "None of the " + suite::int_text(used.NDIM) +
                         " realizations has a simulated flow from " + window.min_text + " to " +
                         window.max_text + "."
                   : "File " + std::string(suite::trim_right(csv.name)) + " holds no realizations.";
    return 1;
  }
  return 0;
}

// One row of travel times, all realizations in header order, as capture
// counts of each threshold at each checkpoint: at[t * ncheckpoints + k].
// The rule that counts them is MIRVOTH's own, applied to the realizations
// used, in order, a stretch between two checkpoints at a time.
void count_row(const double* row, const Realizations& used, const std::vector<double>& thresholds,
               const std::vector<int32_t>& sizes, std::vector<double>& gathered,
               std::vector<suite::CaptureCount>& at) {
  const double* t = row;
  if (used.columns.size() != static_cast<std::size_t>(used.NDIM)) {
    for (std::size_t i = 0; i < used.columns.size(); ++i) gathered[i] = row[used.columns[i]];
    t = gathered.data();
  }
  const std::size_t nk = sizes.size();
  for (std::size_t h = 0; h < thresholds.size(); ++h) {
    suite::CaptureCount c;
    int64_t from = 0;
    for (std::size_t k = 0; k < nk; ++k) {
      suite::count_captures(t + from, sizes[k] - from, thresholds[h], c);
      at[h * nk + k] = c;
      from = sizes[k];
    }
  }
}

}  // namespace

int read_completed_csv(suite::CsvFile& csv, const std::string& casefile, const suite::CaseData& cd,
                       const FlowWindow& window, const std::vector<double>& thresholds,
                       const std::vector<double>& levels, Realizations& used, ZoneTally& tally,
                       std::string& AMESSAGE) {
  const std::string csvfile(suite::trim_right(csv.name));
  if (suite::CSV_READHEADER(csv, used.NDIM, AMESSAGE) != 0) return 1;
  const suite::StochasticCsvLayout layout = suite::stochastic_csv_layout(cd);
  const int64_t before = layout.rows_before_simulated_flow();
  if (before > 0 && suite::CSV_SKIPROWS(csv, before, AMESSAGE) != 0) {
    if (ended(csv)) AMESSAGE = does_not_fit(csvfile, casefile, "fewer");
    return 1;
  }
  if (choose_realizations(csv, casefile, window, used, AMESSAGE) != 0) return 1;

  const std::vector<int32_t> sizes = checkpoints(static_cast<int32_t>(used.columns.size()));
  std::vector<double> row, gathered;
  std::vector<suite::CaptureCount> at;
  if (!tally.reset(cd.IDOMAIN.size(), thresholds, sizes, levels) ||
      !suite::allocate(row, static_cast<uint64_t>(used.NDIM), 0.0) ||
      !suite::allocate(gathered, used.columns.size(), 0.0) ||
      !suite::allocate(at, thresholds.size() * sizes.size(), suite::CaptureCount{})) {
    AMESSAGE = "Memory allocation error.";
    return 1;
  }
  // As in MIRVOTH, a cell without any computed time is reported only once
  // the whole file has read well: reading faults come first.
  bool computed = true;
  for (std::size_t cell = 0; cell < cd.IDOMAIN.size(); ++cell) {
    if (cd.IDOMAIN[cell] == 0) continue;
    if (suite::CSV_READROW(csv, used.NDIM, row.data(), suite::CsvRows::travel_times, AMESSAGE) !=
        0) {
      if (ended(csv)) AMESSAGE = does_not_fit(csvfile, casefile, "fewer");
      return 1;
    }
    count_row(row.data(), used, thresholds, sizes, gathered, at);
    computed = computed && at[sizes.size() - 1].NVALID > 0;
    for (std::size_t h = 0; h < thresholds.size(); ++h) {
      tally.add_cell(cell, h, &at[h * sizes.size()]);
    }
  }
  if (suite::CSV_MOREROWS(csv)) {
    AMESSAGE = csv.failed ? "Error reading file " + csvfile + "."
                          : does_not_fit(csvfile, casefile, "more");
    return 1;
  }
  suite::CSV_CLOSE(csv);
  if (!computed) {
    AMESSAGE = suite::kNoTravelTimesMessage;
    return 1;
  }
  return 0;
}

}  // namespace zonestats
