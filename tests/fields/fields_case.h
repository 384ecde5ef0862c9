// Case records for the tests of the random fields and of FENTISK, filled the
// way QUORLAN fills them: a regular grid whose corner cells are inactive, a
// closed five-vertex polygon and no heterogeneity. Every statistic has an
// empty range, so nothing is random until a test widens a range.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "common/casefile.h"

namespace fields_test {

inline suite::CaseData make_case(int nrow, int ncol, double width, char model_type) {
  suite::CaseData cd;
  cd.MODEL_TYPE = model_type;
  suite::set_text(cd.MODEL_NAME, model_type == 'w' ? "wellmodel" : "springmodel");
  cd.NVERT = 5;
  cd.NROW = nrow;
  cd.NCOL = ncol;
  cd.FEATURE_COL = (ncol + 1) / 2;
  cd.FEATURE_ROW = (nrow + 1) / 2;
  cd.GRID_CELL_WIDTH = width;
  cd.GRID_XLEFT = 100.0;
  cd.GRID_YTOP = 900.0;
  cd.XORIGIN = cd.GRID_XLEFT;
  cd.YORIGIN = cd.GRID_YTOP - nrow * width;
  cd.IDOMAIN.assign(static_cast<std::size_t>(nrow) * ncol, 1);
  cd.IVERTARRAY.assign(static_cast<std::size_t>(nrow) * ncol, 0);
  if (nrow * ncol > 1) {
    cd.IDOMAIN.front() = 0;
    cd.IDOMAIN.back() = 0;
  }
  cd.NACTIVE = 0;
  for (int v : cd.IDOMAIN) cd.NACTIVE += v;
  for (int j = 1; j <= ncol; ++j) cd.XC.push_back(cd.GRID_XLEFT + (j - 0.5) * width);
  for (int i = 1; i <= nrow; ++i) cd.YC.push_back(cd.GRID_YTOP - (i - 0.5) * width);
  cd.XVERT = {100, 400, 400, 100, 100};
  cd.YVERT = {600, 600, 900, 900, 600};
  cd.HEADMEAN = {50, 51, 52, 53, 50};
  cd.HEADMIN = cd.HEADMEAN;
  cd.HEADMAX = cd.HEADMEAN;
  cd.HEADSTDEV = {1, 1, 1, 1, 1};
  cd.K_BACK_MEAN = cd.K_BACK_MIN = cd.K_BACK_MAX = 1e-4;
  cd.K_BACK_LOGSTDEV = 0.3;
  cd.POR_BACK_MEAN = cd.POR_BACK_MIN = cd.POR_BACK_MAX = 0.25;
  cd.POR_BACK_STDEV = 0.05;
  cd.THICKNESS = 20.0;
  if (model_type == 'w') {
    cd.WELL_RATE = 800.0;
    cd.DRAWDOWN_MIN = cd.DRAWDOWN_MAX = 2.0;
  } else {
    cd.FLOW_MEAN = cd.FLOW_MIN = cd.FLOW_MAX = 120.0;
    cd.FLOW_STDEV = 10.0;
  }
  return cd;
}

// Gives every scalar statistic a range, so that every scalar draw consumes
// random numbers: heads, the spring flow or well drawdown, the background
// conductivity and porosity.
inline void draw_every_statistic(suite::CaseData& cd) {
  cd.HEADMIN = {48, 49, 50, 51, 48};
  cd.HEADMAX = {52, 53, 54, 55, 52};
  cd.FLOW_MIN = 100.0;
  cd.FLOW_MAX = 140.0;
  cd.DRAWDOWN_MIN = 1.0;
  cd.DRAWDOWN_MAX = 3.0;
  cd.K_BACK_MIN = 1e-5;
  cd.K_BACK_MAX = 1e-3;
  cd.POR_BACK_MIN = 0.15;
  cd.POR_BACK_MAX = 0.35;
}

// Turns on both heterogeneities with the given correlation parameters (each
// fixed by an empty uniform range).
inline void add_heterogeneity(suite::CaseData& cd, double ahmax, double hanis, double bearing) {
  cd.K_MUL_LOGSTDEV = 0.5;
  cd.K_MIN = 1e-6;
  cd.K_MAX = 1e-2;
  cd.POR_ADD_STDEV = 0.03;
  cd.POR_MIN = 0.05;
  cd.POR_MAX = 0.45;
  cd.AHMAX_MEAN = cd.AHMAX_MIN = cd.AHMAX_MAX = ahmax;
  cd.HANIS_MEAN = cd.HANIS_MIN = cd.HANIS_MAX = hanis;
  cd.BEARING_MEAN = cd.BEARING_MIN = cd.BEARING_MAX = bearing;
  cd.AHMAX_DIST = cd.HANIS_DIST = cd.BEARING_DIST = 0;
}

inline bool write_case(const suite::CaseData& cd, const std::filesystem::path& path) {
  return suite::write_case_file(path.string(), cd) == 0;
}

}  // namespace fields_test
