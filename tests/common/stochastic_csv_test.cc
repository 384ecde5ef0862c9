#include "common/stochastic_csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Five vertices and the three active cells 2, 4 and 6 of a 3 x 2 grid.
suite::CaseData three_cells(char model_type) {
  suite::CaseData cd;
  cd.MODEL_TYPE = model_type;
  cd.NVERT = 5;
  cd.NCOL = 3;
  cd.NROW = 2;
  cd.NACTIVE = 3;
  cd.IDOMAIN = {0, 1, 0, 1, 0, 1};
  return cd;
}

// The rows every program counts on: FENTISK writes up to the closing rows, a
// run of the models adds the simulated flow and then the travel times.
TEST(StochasticCsvLayout, BlocksOfWellAndSpringFiles) {
  const struct {
    char type;
    int64_t fentisk, travel, completed;
  } rows[] = {{'w', 5 + 6 + 2, 5 + 6 + 3, 5 + 6 + 3 + 3},
              {'s', 5 + 6 + 1, 5 + 6 + 2, 5 + 6 + 2 + 3}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.type);
    const suite::StochasticCsvLayout l = suite::stochastic_csv_layout(three_cells(r.type));
    EXPECT_EQ(l.rows_before_conductivity(), 5);
    EXPECT_EQ(l.rows_before_porosity(), 8);
    EXPECT_EQ(l.rows_before_closing(), 11);
    EXPECT_EQ(l.fentisk_rows(), r.fentisk);
    EXPECT_EQ(l.rows_before_simulated_flow(), r.fentisk);
    EXPECT_EQ(l.rows_before_travel_times(), r.travel);
    EXPECT_EQ(l.completed_rows(), r.completed);
  }
  EXPECT_EQ(suite::active_cell_numbers(three_cells('w')), (std::vector<long long>{2, 4, 6}));
}

TEST(StochasticCsvLayout, RowsAsWritten) {
  std::string out(suite::csv_row_bound(10001) * 2, '\0');
  char* p = suite::put_csv_header(out.data(), 2);
  p = suite::put_csv_row_name(p, suite::kTravelTimeRow, 27);
  const double t[] = {12.5, 1.1e40, 3.0};
  p = suite::put_csv_values(p, t, 2, 2);
  p = suite::put_csv_row_name(p, suite::simulated_flow_row('s'));
  p = suite::put_csv_values(p, t + 2, 1, 1);
  EXPECT_EQ(std::string(out.data(), p),
            "Variable,1,2\ntcell27,12.5000000,3.00000000\nsim_sflow,3.00000000\n");

  // A row longer than one line goes on on the next, each value with its comma.
  const std::vector<double> many(10001, 0.25);
  p = suite::put_csv_values(out.data(), many.data(), 1, 10001);
  const std::string row(out.data(), p);
  EXPECT_EQ(row.size(), 10001 * std::string(",0.250000000").size() + 2);
  EXPECT_EQ(row.substr(10000 * 12, 14), "\n,0.250000000\n");
  EXPECT_LE(row.size(), suite::csv_row_bound(10001));
}

}  // namespace
