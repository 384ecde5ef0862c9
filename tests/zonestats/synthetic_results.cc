// Fills a prepared work folder with result files of made-up travel times,
// for measuring the steps after the runs (collect, ZONESTATS) on grids and
// counts of realizations too large to run here. Realization r captures the
// cells within a radius of the well or spring that grows and shrinks with r,
// each with a time that grows with its distance; the others are not
// captured. Not a model of anything: only the sizes and the capture share
// are those of a real study (about a third of the cells captured).
//
//   synthetic_results workdir
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "common/casefile.h"
#include "common/console.h"
#include "common/result_file.h"
#include "common/stochastic_csv.h"
#include "common/work_folder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: synthetic_results workdir\n");
    return 2;
  }
  const std::string workdir = argv[1];
  suite::Manifest m;
  suite::CaseData cd;
  std::string msg;
  if (suite::open_workdir(workdir, m, cd, msg) != 0) {
    std::fprintf(stderr, "%s\n", msg.c_str());
    return 1;
  }
  std::error_code ec;
  std::filesystem::create_directories(suite::in_workdir(workdir, suite::kResultsDir), ec);
  const double xw = cd.XC[static_cast<std::size_t>(cd.FEATURE_COL - 1)];
  const double yw = cd.YC[static_cast<std::size_t>(cd.FEATURE_ROW - 1)];
  double far = 0.0;
  for (double x : cd.XC) far = std::fmax(far, std::fabs(x - xw));
  for (double y : cd.YC) far = std::fmax(far, std::fabs(y - yw));
  suite::RealizationResult res;
  res.tracker = suite::Tracker::builtin;
  for (int32_t r = 1; r <= m.NREAL; ++r) {
    res.realization = r;
    res.flow = 800.0 + std::fmod(r * 37.0, 80.0);
    res.times.clear();
    const double radius = far * (0.45 + 0.15 * std::sin(0.7 * r));
    for (int row = 1; row <= cd.NROW; ++row) {
      for (int col = 1; col <= cd.NCOL; ++col) {
        if (cd.IDOMAIN[suite::cell_index(cd, col, row)] == 0) continue;
        const double d = std::hypot(cd.XC[static_cast<std::size_t>(col - 1)] - xw,
                                    cd.YC[static_cast<std::size_t>(row - 1)] - yw);
        res.times.push_back(d < radius ? 40.0 * d * d / (radius * 1.3) + 0.25 * r
                                       : suite::kNotCaptured);
      }
    }
    if (suite::write_result(workdir, m, res, msg) != 0) {
      std::fprintf(stderr, "%s\n", msg.c_str());
      return 1;
    }
  }
  return 0;
}
