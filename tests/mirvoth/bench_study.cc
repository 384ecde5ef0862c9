// Writes a large capture-probability study for timing MIRVOTH: a case file
// whose grid holds the given number of active cells (a square-ish block
// inside a ring of inactive cells) and the completed stochastic CSV file with
// the given number of realizations, every block at full size in the
// generator's number layout.
//
//   mirvoth_bench_study DIR [NACTIVE [NREAL]]      (defaults 30000 and 1000)
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/casefile.h"
#include "common/numfmt.h"
#include "common/stochastic_csv.h"

namespace {

unsigned long long state = 20240305;
double uniform() {
  state = state * 6364136223846793005ULL + 1442695040888963407ULL;
  return static_cast<double>(state >> 11) * 0x1.0p-53;
}

void write_row(std::FILE* f, std::string_view name, int nreal, double (*value)()) {
  std::string line(name);
  char buf[suite::kGenBufferSize];
  for (int r = 0; r < nreal; ++r) {
    line += ',';
    line.append(buf, suite::fmt_gen(buf, value(), 9));
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), f);
}

void write_rows(std::FILE* f, std::string_view prefix, const std::vector<int>& ids, int nreal,
                double (*value)()) {
  for (int id : ids) write_row(f, std::string(prefix) + std::to_string(id), nreal, value);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [NACTIVE [NREAL]]\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const int nactive = argc > 2 ? std::atoi(argv[2]) : 30000;
  const int nreal = argc > 3 ? std::atoi(argv[3]) : 1000;

  // Active block of ncol_in x nrow_in cells, trimmed to nactive in its last row.
  const int ncol_in = static_cast<int>(std::ceil(std::sqrt(nactive * 4.0 / 3.0)));
  const int nrow_in = (nactive + ncol_in - 1) / ncol_in;
  suite::CaseData cd;
  cd.MODEL_TYPE = 'w';
  suite::set_text(cd.MODEL_NAME, "wellmodel");
  cd.NVERT = 5;
  cd.NCHD = 0;
  cd.NCOL = ncol_in + 2;
  cd.NROW = nrow_in + 2;
  cd.NACTIVE = nactive;
  cd.FEATURE_COL = 2;
  cd.FEATURE_ROW = 2;
  cd.GRID_CELL_WIDTH = 25.0;
  cd.GRID_XLEFT = 500000.0;
  cd.GRID_YTOP = 6000000.0;
  cd.IDOMAIN.assign(static_cast<std::size_t>(cd.NCOL) * cd.NROW, 0);
  cd.IVERTARRAY = cd.IDOMAIN;
  std::vector<int> cells;
  for (int row = 2; row < cd.NROW && static_cast<int>(cells.size()) < nactive; ++row) {
    for (int col = 2; col < cd.NCOL && static_cast<int>(cells.size()) < nactive; ++col) {
      cd.IDOMAIN[suite::cell_index(cd, col, row)] = 1;
      cells.push_back((row - 1) * cd.NCOL + col);
    }
  }
  for (int j = 1; j <= cd.NCOL; ++j)
    cd.XC.push_back(cd.GRID_XLEFT + (j - 0.5) * cd.GRID_CELL_WIDTH);
  for (int i = 1; i <= cd.NROW; ++i) cd.YC.push_back(cd.GRID_YTOP - (i - 0.5) * cd.GRID_CELL_WIDTH);
  for (auto* v : {&cd.XVERT, &cd.YVERT, &cd.HEADMEAN, &cd.HEADMIN, &cd.HEADMAX, &cd.HEADSTDEV}) {
    v->assign(5, 1.0);
  }
  if (suite::write_case_file(dir + "/case.bin", cd) != 0) return 1;

  std::FILE* f = std::fopen((dir + "/tt.csv").c_str(), "wb");
  if (f == nullptr) return 1;
  std::string header(suite::kCsvHeaderLabel);
  for (int r = 1; r <= nreal; ++r) header.append(1, ',').append(std::to_string(r));
  header += '\n';
  std::fwrite(header.data(), 1, header.size(), f);
  write_rows(f, suite::kHeadRow, {1, 2, 3, 4, 5}, nreal, [] { return 40.0 + uniform(); });
  write_rows(f, suite::kConductivityRow, cells, nreal,
             [] { return std::pow(10.0, -5.0 + 3.0 * uniform()); });
  write_rows(f, suite::kPorosityRow, cells, nreal, [] { return 0.15 + 0.2 * uniform(); });
  write_row(f, suite::kDrawdownRow, nreal, [] { return 2.0 * uniform(); });
  write_row(f, suite::observed_flow_row('w'), nreal, [] { return 500.0; });
  write_row(f, suite::simulated_flow_row('w'), nreal, [] { return 45.0 + uniform(); });
  // Travel times over four decades; one in twenty not computed.
  write_rows(f, suite::kTravelTimeRow, cells, nreal,
             [] { return uniform() < 0.05 ? 1.1e40 : std::pow(10.0, 4.0 * uniform()); });
  std::fclose(f);
  std::printf("%d active cells in %d x %d, %d realizations\n", nactive, cd.NCOL, cd.NROW, nreal);
  return 0;
}
