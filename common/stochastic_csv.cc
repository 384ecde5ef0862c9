/*
 * Writes the stochastic CSV a row at a time into a buffer the caller sizes with csv_row_bound:
 * put_csv_header, a row name from put_csv_row_name or put_fentisk_row_name, then put_csv_values
 * each append text at p and return the new end, so a row is built by chaining their results. The
 * cell rows' names take their global numbers from active_cell_numbers, whose order is the order of
 * the layout's cell blocks.
 */
#include "common/stochastic_csv.h"

#include <cstring>

#include "common/numfmt.h"

namespace suite {

namespace {

// Longest row name: a word and a global cell number of a grid of any size.
constexpr std::size_t kLabelBytes = 32;

// Copies the bytes alone, with no terminating NUL; the room comes from the caller's csv_row_bound.
char* put_text(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

}  // namespace

StochasticCsvLayout stochastic_csv_layout(const CaseData& cd) {
  return {cd.NVERT, cd.NACTIVE, cd.MODEL_TYPE};
}

std::vector<long long> active_cell_numbers(const CaseData& cd) {
  std::vector<long long> numbers;
  numbers.reserve(cd.NACTIVE > 0 ? static_cast<std::size_t>(cd.NACTIVE) : 0);
  // Rows outer and columns inner, so the numbers come out ascending: with NCOL 5, active cells at
  // (column 2, row 1) and (column 1, row 2) give 2 then 6.
  for (int row = 1; row <= cd.NROW; ++row) {
    for (int col = 1; col <= cd.NCOL; ++col) {
      if (cd.IDOMAIN[cell_index(cd, col, row)] != 0) {
        // The product is taken in long long so a large grid's number does not overflow int.
        numbers.push_back(static_cast<long long>(row - 1) * cd.NCOL + col);
      }
    }
  }
  return numbers;
}

std::size_t csv_row_bound(std::size_t nvalues) {
  // The name, then per value a comma and at most kGenBufferSize characters, one line feed per full
  // kCsvValuesPerLine values, and the final line feed; 25000 values take 32 + 25000 x (1 +
  // kGenBufferSize) + 2 + 1 bytes.
  return kLabelBytes + nvalues * (1 + kGenBufferSize) + nvalues / kCsvValuesPerLine + 1;
}

char* put_csv_header(char* p, int nreal) {
  p = put_text(p, kCsvHeaderLabel);
  for (int r = 0; r < nreal; ++r) {
    // The break goes before the value, so value 10001 starts a new line as ",10001" and every line
    // after the first opens with a comma.
    if (r > 0 && r % kCsvValuesPerLine == 0) *p++ = '\n';
    *p++ = ',';
    p = fmt_int(p, r + 1, 0);
  }
  *p++ = '\n';
  return p;
}

char* put_csv_row_name(char* p, std::string_view name, long long number) {
  p = put_text(p, name);
  // Number 0 means the bare name, which is why head rows pass row + 1 and are named from head1.
  return number == 0 ? p : fmt_int(p, number, 0);
}

char* put_fentisk_row_name(char* p, const StochasticCsvLayout& layout,
                           const std::vector<long long>& cells, int64_t row) {
  // With NVERT 4 and NACTIVE 3, rows 0 to 3 are head1..head4, 4 to 6 kcell, 7 to 9 pcell, row 10
  // drawdown for a well, and row 11 obs_wflow; a spring model names row 10 obs_sflow.
  if (row < layout.rows_before_conductivity()) return put_csv_row_name(p, kHeadRow, row + 1);
  if (row < layout.rows_before_porosity()) {
    return put_csv_row_name(
        p, kConductivityRow,
        cells[static_cast<std::size_t>(row - layout.rows_before_conductivity())]);
  }
  if (row < layout.rows_before_closing()) {
    return put_csv_row_name(p, kPorosityRow,
                            cells[static_cast<std::size_t>(row - layout.rows_before_porosity())]);
  }
  // Only the first closing row of a well is the drawdown; every later row, and a spring's first
  // closing row, gets the observed-flow name.
  if (layout.MODEL_TYPE == 'w' && row == layout.rows_before_closing()) {
    return put_csv_row_name(p, kDrawdownRow);
  }
  return put_csv_row_name(p, observed_flow_row(layout.MODEL_TYPE));
}

char* put_csv_values(char* p, const double* first, std::size_t stride, int count) {
  for (int r = 0; r < count; ++r) {
    if (r > 0 && r % kCsvValuesPerLine == 0) *p++ = '\n';
    *p++ = ',';
    // Value r is read at first[r x stride], so a row can be taken from a matrix laid out by
    // realization; 9 gives the nine significant digits of the file.
    p = fmt_gen(p, first[static_cast<std::size_t>(r) * stride], 9);
  }
  *p++ = '\n';
  return p;
}

}  // namespace suite
