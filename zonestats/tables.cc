/*
 * Writes the two CSV tables through suite::OutputFile. Each function opens the file, writes a
 * header, writes one line per row, and returns what close reports. Every area is a cell count
 * times cell_area, written by gen9.
 */
#include "zonestats/tables.h"

#include "common/output_file.h"

namespace zonestats {

int write_summary(const std::string& file, const std::vector<SummaryRow>& rows,
                  const std::string& confidence, int32_t realizations, double cell_area,
                  std::string& AMESSAGE) {
  suite::OutputFile f;
  if (f.open(file, AMESSAGE) != 0) return 1;
  f.line(
      "threshold,level,confidence,realizations,cells,area,cells_lower,area_lower,cells_upper,"
      "area_upper");
  for (const SummaryRow& r : rows) {
    // Threshold, level and confidence are written as the text they were given.
    f.text(r.threshold).put(',').text(r.level).put(',').text(confidence).put(',');
    f.int_w(realizations, 0);
    for (int64_t cells : r.cells) {
      // cells holds estimate, lower and upper in turn, matching the header's pairs. For example,
      // 12 cells at cell_area 25 give 12,300.
      f.put(',').int_w(cells, 0).put(',').gen9(static_cast<double>(cells) * cell_area);
    }
    f.end_line();
  }
  return f.close(AMESSAGE);
}

int write_convergence(const std::string& file, const std::vector<std::string>& thresholds,
                      const std::vector<std::string>& levels, const std::vector<int32_t>& sizes,
                      const ConvergenceTracker& tracker, double cell_area, std::string& AMESSAGE) {
  suite::OutputFile f;
  if (f.open(file, AMESSAGE) != 0) return 1;
  f.text("threshold,realizations");
  // Each level adds one column, named after its text: level 0.5 gives area_0.5.
  for (const std::string& l : levels) f.text(",area_").text(l);
  f.line(",largest_change");
  // Rows run threshold by threshold, each through every checkpoint in order.
  for (std::size_t t = 0; t < thresholds.size(); ++t) {
    for (std::size_t k = 0; k < sizes.size(); ++k) {
      f.text(thresholds[t]).put(',').int_w(sizes[k], 0);
      for (std::size_t l = 0; l < levels.size(); ++l) {
        f.put(',').gen9(static_cast<double>(tracker.zone_cells(t, k, l)) * cell_area);
      }
      f.put(',');
      const double change = tracker.largest_change(t, k);
      // A negative change leaves the field empty after its comma, so every row keeps the header's
      // column count.
      if (change >= 0.0) f.gen9(change);
      f.end_line();
    }
  }
  return f.close(AMESSAGE);
}

}  // namespace zonestats
