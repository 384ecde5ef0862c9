// The stochastic CSV file: one column per realization, one row per quantity.
//
//   Variable,1,2,...             header: the realization numbers
//   head{v},...                  one row per polygon vertex, v = 1 .. NVERT
//   kcell{n},...                 conductivity of each active cell
//   pcell{n},...                 porosity of each active cell
//   drawdown,... obs_wflow,...   well model; obs_sflow,... for a spring model
//   --- the rows above are FENTISK's; a run of the models completes the file:
//   sim_wflow,...                simulated flow (sim_sflow for a spring model)
//   tcell{n},...                 particle travel time from each active cell
//
// n is a cell's global number, (row - 1) x NCOL + column, and cell rows come
// in grid order: grid rows from the north, columns from the west. Values are
// in the general layout with nine significant digits; a line holds at most
// 10000 of them and a longer row goes on on the next line, each value still
// preceded by its comma. Lines end with a line feed.
//
// Readers find rows by position alone, never by name: the counts below are
// what every writer and reader of the file goes by.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/casefile.h"

namespace suite {

inline constexpr std::string_view kCsvHeaderLabel = "Variable";
inline constexpr std::string_view kHeadRow = "head";
inline constexpr std::string_view kConductivityRow = "kcell";
inline constexpr std::string_view kPorosityRow = "pcell";
inline constexpr std::string_view kDrawdownRow = "drawdown";
inline constexpr std::string_view kTravelTimeRow = "tcell";

// The flow drawn by FENTISK and the flow the model simulated.
inline std::string_view observed_flow_row(char MODEL_TYPE) {
  return MODEL_TYPE == 'w' ? "obs_wflow" : "obs_sflow";
}
inline std::string_view simulated_flow_row(char MODEL_TYPE) {
  return MODEL_TYPE == 'w' ? "sim_wflow" : "sim_sflow";
}

// The two travel times that are not times. A particle that was tracked but
// not captured (it ended outside the well or spring cell, or was stopped at
// the maximum travel time) gets kNotCaptured: above any sensible threshold,
// below the not-computed limit. A travel time that was not computed (a
// failed run, a particle without a termination record) gets kNotComputed,
// and so does every value at or above it: MIRVOTH leaves such cells out.
inline constexpr double kNotCaptured = 1.0e30;
inline constexpr double kNotComputed = 1.1e40;

// Most values on one line of the file.
inline constexpr int kCsvValuesPerLine = 10000;

// Where each block starts, counted in rows after the header line.
struct StochasticCsvLayout {
  int64_t NVERT = 0;
  int64_t NACTIVE = 0;
  char MODEL_TYPE = ' ';

  int64_t rows_before_conductivity() const { return NVERT; }
  int64_t rows_before_porosity() const { return NVERT + NACTIVE; }
  int64_t rows_before_closing() const { return NVERT + 2 * NACTIVE; }
  // FENTISK's closing rows: drawdown and observed flow for a well, the
  // observed flow alone for a spring.
  int64_t closing_rows() const { return MODEL_TYPE == 'w' ? 2 : (MODEL_TYPE == 's' ? 1 : 0); }
  // Every row FENTISK writes; the simulated-flow row follows them.
  int64_t fentisk_rows() const { return rows_before_closing() + closing_rows(); }
  int64_t rows_before_simulated_flow() const { return fentisk_rows(); }
  // A completed file has the drawdown row (well only), the observed and the
  // simulated flow rows between the porosity block and the travel times.
  int64_t rows_before_travel_times() const {
    return rows_before_closing() + (MODEL_TYPE == 'w' ? 3 : 2);
  }
  int64_t completed_rows() const { return rows_before_travel_times() + NACTIVE; }
};

// The layout for a case; cell blocks are NACTIVE rows long.
StochasticCsvLayout stochastic_csv_layout(const CaseData& cd);

// Global cell numbers of the active cells (IDOMAIN not 0) in grid order: the
// numbers in the names of the kcell, pcell and tcell rows.
std::vector<long long> active_cell_numbers(const CaseData& cd);

// ---- writing -------------------------------------------------------------
// The routines append to a caller-owned buffer and return the end of what
// they wrote; csv_row_bound says how much room one line of a row needs.

// Bytes a header or value row of nvalues values can take at most, line ends
// included.
std::size_t csv_row_bound(std::size_t nvalues);

// "Variable,1,2,...,nreal" and its line end(s).
char* put_csv_header(char* p, int nreal);

// A row name: the name alone (number 0) or the name followed directly by
// the number ("head3", "kcell27").
char* put_csv_row_name(char* p, std::string_view name, long long number = 0);

// The name of FENTISK's row `row` (from 0, the first after the header):
// head{v}, kcell{n}, pcell{n}, drawdown (well only), then obs_wflow or
// obs_sflow; cells are the case's active_cell_numbers.
char* put_fentisk_row_name(char* p, const StochasticCsvLayout& layout,
                           const std::vector<long long>& cells, int64_t row);

// The values of one row after its name: count values, stride apart, each
// preceded by a comma, the row broken after every kCsvValuesPerLine values,
// then the line end.
char* put_csv_values(char* p, const double* first, std::size_t stride, int count);

}  // namespace suite
