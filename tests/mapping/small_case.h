// The small case of the mapping tests, shared with the fuzz targets (which
// build without the test harness): a grid of three columns and two rows with
// its western edge at x = 1000, its northern edge at y = 5000 and cells 10
// wide. Cells (1,1) and (3,2) are inactive, so the active cells are, in grid
// order, the global cells 2, 3, 4 and 5. Five polygon vertices; a well model
// unless model_type says 's'.
#pragma once

#include "common/casefile.h"

namespace mapfix {

inline suite::CaseData small_case(char model_type = 'w') {
  suite::CaseData cd;
  cd.MODEL_TYPE = model_type;
  suite::set_text(cd.MODEL_NAME, model_type == 's' ? "springmodel" : "wellmodel");
  cd.NVERT = 5;
  cd.NCHD = 0;
  cd.NROW = 2;
  cd.NCOL = 3;
  cd.NACTIVE = 4;
  cd.FEATURE_COL = 2;
  cd.FEATURE_ROW = 1;
  cd.GRID_CELL_WIDTH = 10.0;
  cd.GRID_XLEFT = 1000.0;
  cd.GRID_YTOP = 5000.0;
  cd.XORIGIN = 1000.0;
  cd.YORIGIN = 4980.0;
  cd.IDOMAIN = {0, 1, 1, 1, 1, 0};
  cd.IVERTARRAY = {0, 0, 0, 0, 0, 0};
  cd.XC = {1005.0, 1015.0, 1025.0};
  cd.YC = {4995.0, 4985.0};
  cd.XVERT = {1000, 1030, 1030, 1000, 1000};
  cd.YVERT = {4980, 4980, 5000, 5000, 4980};
  cd.HEADMEAN = {10, 11, 12, 13, 10};
  cd.HEADMIN = {9, 10, 11, 12, 9};
  cd.HEADMAX = {11, 12, 13, 14, 11};
  cd.HEADSTDEV = {0.5, 0.5, 0.5, 0.5, 0.5};
  return cd;
}

}  // namespace mapfix
