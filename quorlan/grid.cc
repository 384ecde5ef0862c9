#include "quorlan/grid.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

#include "common/console.h"
#include "common/model_inputs.h"
#include "common/model_names.h"
#include "common/numfmt.h"
#include "quorlan/flow_writer.h"
#include "quorlan/polygon.h"

namespace quorlan {

namespace {

constexpr double kHuge = 1.0e300;
// The largest grid QUORLAN lays out: release points are numbered in eight
// columns, and a grid of a hundred million cells is already far beyond what
// Monte Carlo runs of MODFLOW 6 can use. A mistyped GRID_CELL_WIDTH is told
// apart here, before tens of gigabytes are asked for.
constexpr int kMaxCells = 99999999;

int fail(std::string& AMESSAGE, std::string text) {
  AMESSAGE = std::move(text);
  return 1;
}

double distance(double x, double y, double x1, double y1) {
  return std::sqrt((x - x1) * (x - x1) + (y - y1) * (y - y1));
}

std::string feature_name(const suite::CaseData& cd) {
  return cd.MODEL_TYPE == 's' ? "spring" : "well";
}

// Extent of the distinct vertices; ties keep the first vertex met.
void find_extent(suite::CaseData& cd) {
  cd.XMAX = -kHuge;
  cd.YMAX = -kHuge;
  cd.XMIN = kHuge;
  cd.YMIN = kHuge;
  for (int k = 1; k <= cd.NVERT - 1; ++k) {
    const double x = cd.XVERT[k - 1];
    const double y = cd.YVERT[k - 1];
    if (x > cd.XMAX) {
      cd.XMAX = x;
      cd.IVERT_XMAX = k;
    }
    if (x < cd.XMIN) {
      cd.XMIN = x;
      cd.IVERT_XMIN = k;
    }
    if (y > cd.YMAX) {
      cd.YMAX = y;
      cd.IVERT_YMAX = k;
    }
    if (y < cd.YMIN) {
      cd.YMIN = y;
      cd.IVERT_YMIN = k;
    }
  }
}

// Without a supplied width the grid gets at least 50 whole-unit cells across
// the narrower extent. A polygon narrower than 50 units would give width 0.
int settle_cell_width(suite::CaseData& cd, std::string& AMESSAGE) {
  if (suite::supplied(cd.GRID_CELL_WIDTH)) return 0;
  cd.GRID_CELL_WIDTH = std::floor(std::min((cd.XMAX - cd.XMIN) / 50.0, (cd.YMAX - cd.YMIN) / 50.0));
  if (cd.GRID_CELL_WIDTH >= 1.0) return 0;
  return fail(AMESSAGE,
              "A grid cell width cannot be derived from the boundary polygon defined in the "
              "MODEL_BOUNDARY_HEADS block, as the polygon spans less than 50 units in x or in y. "
              "Supply GRID_CELL_WIDTH in a CONTROL block.");
}

// The grid is one cell wider than the extent needs, even for an exact
// multiple, with the spare width shared equally on both sides.
int size_grid(suite::CaseData& cd, std::string& AMESSAGE) {
  const double w = cd.GRID_CELL_WIDTH;
  const double ncol = std::trunc((cd.XMAX - cd.XMIN) / w) + 1.0;
  const double nrow = std::trunc((cd.YMAX - cd.YMIN) / w) + 1.0;
  // Checked before any conversion: a tiny width against a wide polygon must
  // not wrap NCOL or NROW round, nor ask for an absurd allocation.
  if (!(ncol * nrow <= kMaxCells)) {
    return fail(AMESSAGE,
                "GRID_CELL_WIDTH is too small for the extent of the boundary polygon defined in "
                "the MODEL_BOUNDARY_HEADS block: the grid would have more than " +
                    suite::int_text(kMaxCells) + " cells.");
  }
  cd.NCOL = static_cast<int>(ncol);
  cd.NROW = static_cast<int>(nrow);
  cd.GRID_XLEFT = cd.XMIN - 0.5 * (w * cd.NCOL - (cd.XMAX - cd.XMIN));
  cd.GRID_YTOP = cd.YMAX + 0.5 * (w * cd.NROW - (cd.YMAX - cd.YMIN));
  return 0;
}

void allocate_grid(suite::CaseData& cd) {
  const std::size_t cells = static_cast<std::size_t>(cd.NCOL) * static_cast<std::size_t>(cd.NROW);
  cd.XC.assign(static_cast<std::size_t>(cd.NCOL), 0.0);
  cd.YC.assign(static_cast<std::size_t>(cd.NROW), 0.0);
  cd.IDOMAIN.assign(cells, 0);
  cd.IVERTARRAY.assign(cells, 0);
}

void place_cell_centres(suite::CaseData& cd) {
  const double w = cd.GRID_CELL_WIDTH;
  for (int j = 1; j <= cd.NCOL; ++j) cd.XC[j - 1] = (j * w - w * 0.5) + cd.GRID_XLEFT;
  for (int i = 1; i <= cd.NROW; ++i) cd.YC[i - 1] = cd.GRID_YTOP - (i * w - w * 0.5);
}

// Which centres of one grid row can be classified without the angle sum.
//
// LOCPT sums atan2 over every vertex, which for a million cells is most of the
// time QUORLAN spends. Its answer differs from the plain crossing-number test
// only for a centre on the boundary or within its angle tolerance of an edge,
// a band about 1.3e-9 times the polygon's extent wide. So each row keeps the
// x where the edges cross it (for the crossing count) and the x intervals
// within a margin of 1e-6 times the extent of any edge (where LOCPT still
// decides). The polygon is simple, so an odd count means inside.
struct RowScan {
  std::vector<double> crossings;                // sorted
  std::vector<std::pair<double, double>> near;  // sorted, disjoint
};

void scan_row(const suite::CaseData& cd, double y, double margin, RowScan& row) {
  row.crossings.clear();
  row.near.clear();
  const double lo = y - margin;
  const double hi = y + margin;
  for (int k = 1; k <= cd.NVERT - 1; ++k) {
    const double x1 = cd.XVERT[k - 1];
    const double y1 = cd.YVERT[k - 1];
    const double x2 = cd.XVERT[k];
    const double y2 = cd.YVERT[k];
    if ((y1 > y) != (y2 > y)) row.crossings.push_back(x1 + (y - y1) * (x2 - x1) / (y2 - y1));
    if (std::max(y1, y2) < lo || std::min(y1, y2) > hi) continue;
    // x range of the part of the edge inside the band; every point of the
    // row within the margin of the edge lies within the margin of that range.
    double a = x1;
    double b = x2;
    if (y1 != y2) {
      const double t_lo = std::clamp((lo - y1) / (y2 - y1), 0.0, 1.0);
      const double t_hi = std::clamp((hi - y1) / (y2 - y1), 0.0, 1.0);
      a = x1 + t_lo * (x2 - x1);
      b = x1 + t_hi * (x2 - x1);
    }
    row.near.emplace_back(std::min(a, b) - margin, std::max(a, b) + margin);
  }
  std::sort(row.crossings.begin(), row.crossings.end());
  std::sort(row.near.begin(), row.near.end());
  std::size_t merged = 0;
  for (const auto& iv : row.near) {
    if (merged > 0 && iv.first <= row.near[merged - 1].second) {
      row.near[merged - 1].second = std::max(row.near[merged - 1].second, iv.second);
    } else {
      row.near[merged++] = iv;
    }
  }
  row.near.resize(merged);
}

// A cell is active when its centre lies strictly inside the polygon; a centre
// on an edge leaves it inactive. A centre outside the polygon's extent cannot
// be inside; one well clear of every edge is inside exactly when the
// crossing count says so; the rest go through LOCPT.
void mark_active_cells(suite::CaseData& cd) {
  cd.NACTIVE = 0;
  const double* X = cd.XVERT.data();
  const double* Y = cd.YVERT.data();
  double magnitude = 0.0;
  for (int k = 1; k <= cd.NVERT - 1; ++k) {
    magnitude = std::max({magnitude, std::fabs(X[k - 1]), std::fabs(Y[k - 1])});
  }
  // Wide enough to cover the angle tolerance of LOCPT many times over and
  // the rounding of the crossing positions, which grows with the coordinates.
  const double margin = 1.0e-6 * ((cd.XMAX - cd.XMIN) + (cd.YMAX - cd.YMIN) + magnitude);

  RowScan row;
  row.crossings.reserve(static_cast<std::size_t>(cd.NVERT));
  row.near.reserve(static_cast<std::size_t>(cd.NVERT));
  std::size_t n = 0;
  for (int i = 1; i <= cd.NROW; ++i) {
    const double y = cd.YC[i - 1];
    if (y < cd.YMIN || y > cd.YMAX) {
      n += static_cast<std::size_t>(cd.NCOL);
      continue;
    }
    scan_row(cd, y, margin, row);
    std::size_t left = 0;  // crossings left of the centre
    std::size_t next_near = 0;
    for (int j = 1; j <= cd.NCOL; ++j, ++n) {
      const double x = cd.XC[j - 1];
      while (left < row.crossings.size() && row.crossings[left] < x) ++left;
      while (next_near < row.near.size() && row.near[next_near].second < x) ++next_near;
      if (x < cd.XMIN || x > cd.XMAX) continue;
      bool inside = false;
      if (next_near < row.near.size() && row.near[next_near].first <= x) {
        int L = 0;
        int M = 0;
        LOCPT(x, y, X, Y, cd.NVERT, L, M);
        inside = L == 1;
      } else {
        inside = left % 2 == 1;
      }
      if (inside) {
        cd.IDOMAIN[n] = 1;
        ++cd.NACTIVE;
      }
    }
  }
}

bool active(const suite::CaseData& cd, int col, int row) {
  if (col < 1 || col > cd.NCOL || row < 1 || row > cd.NROW) return false;
  return cd.IDOMAIN[suite::cell_index(cd, col, row)] == 1;
}

// Boundary cells are active cells with an inactive edge neighbour (outside
// the grid counts as inactive); each gets the number of its nearest edge,
// ties going to the lower edge number.
void find_boundary_cells(suite::CaseData& cd) {
  cd.NCHD = 0;
  for (int i = 1; i <= cd.NROW; ++i) {
    for (int j = 1; j <= cd.NCOL; ++j) {
      if (!active(cd, j, i)) continue;
      if (active(cd, j - 1, i) && active(cd, j + 1, i) && active(cd, j, i - 1) &&
          active(cd, j, i + 1)) {
        continue;
      }
      const double x = cd.XC[j - 1];
      const double y = cd.YC[i - 1];
      double best = kHuge;
      int edge = 0;
      for (int k = 1; k <= cd.NVERT - 1; ++k) {
        const double d =
            DIST_TO_LINE(x, y, cd.XVERT[k - 1], cd.YVERT[k - 1], cd.XVERT[k], cd.YVERT[k]);
        if (d < best) {
          best = d;
          edge = k;
        }
      }
      cd.IVERTARRAY[suite::cell_index(cd, j, i)] = edge;
      ++cd.NCHD;
    }
  }
}

// The head of a boundary cell is interpolated between the two ends of its
// edge, each weighted by the cell's distance to the other end.
void set_boundary_heads(suite::CaseData& cd) {
  const std::size_t n = static_cast<std::size_t>(cd.NCHD);
  cd.BOUNDFAC1.assign(n, 0.0);
  cd.BOUNDFAC2.assign(n, 0.0);
  cd.CHD.assign(n, 0.0);
  cd.CHDROW.assign(n, 0);
  cd.CHDCOL.assign(n, 0);
  cd.CHDVERT.assign(n, 0);
  std::size_t b = 0;
  for (int i = 1; i <= cd.NROW; ++i) {
    for (int j = 1; j <= cd.NCOL; ++j) {
      const int k = cd.IVERTARRAY[suite::cell_index(cd, j, i)];
      if (k < 1) continue;
      const double x = cd.XC[j - 1];
      const double y = cd.YC[i - 1];
      const double d1 = distance(x, y, cd.XVERT[k - 1], cd.YVERT[k - 1]);
      const double d2 = distance(x, y, cd.XVERT[k], cd.YVERT[k]);
      cd.BOUNDFAC1[b] = d2 / (d1 + d2);
      cd.BOUNDFAC2[b] = d1 / (d1 + d2);
      cd.CHDCOL[b] = j;
      cd.CHDROW[b] = i;
      cd.CHDVERT[b] = k;
      cd.CHD[b] = suite::boundary_head(cd, cd.HEADMEAN, static_cast<int>(b));
      ++b;
    }
  }
}

bool boundary_cell(const suite::CaseData& cd, int col, int row) {
  if (col < 1 || col > cd.NCOL || row < 1 || row > cd.NROW) return false;
  return cd.IVERTARRAY[suite::cell_index(cd, col, row)] != 0;
}

// The well or spring goes into the active cell with the nearest centre (the
// first met on a tie) and needs a ring of interior active cells around it.
int place_feature(suite::CaseData& cd, std::string& AMESSAGE) {
  const bool spring = cd.MODEL_TYPE == 's';
  const double fx = spring ? cd.SPRING_X : cd.WELL_X;
  const double fy = spring ? cd.SPRING_Y : cd.WELL_Y;
  double best = kHuge;
  for (int i = 1; i <= cd.NROW; ++i) {
    for (int j = 1; j <= cd.NCOL; ++j) {
      if (!active(cd, j, i)) continue;
      const double dx = cd.XC[j - 1] - fx;
      const double dy = cd.YC[i - 1] - fy;
      const double d = dx * dx + dy * dy;
      if (d < best) {
        best = d;
        cd.FEATURE_COL = j;
        cd.FEATURE_ROW = i;
      }
    }
  }
  const int c = cd.FEATURE_COL;
  const int r = cd.FEATURE_ROW;
  const std::string feature = feature_name(cd);
  if (boundary_cell(cd, c, r)) {
    return fail(AMESSAGE,
                "The " + feature + " is located in a boundary cell. This is not allowed.");
  }
  if (c == 1 || c == cd.NCOL || r == 1 || r == cd.NROW || boundary_cell(cd, c - 1, r) ||
      boundary_cell(cd, c + 1, r) || boundary_cell(cd, c, r - 1) || boundary_cell(cd, c, r + 1)) {
    return fail(AMESSAGE, "The " + feature +
                              " is located too close to the edge of the active part of the model "
                              "domain.");
  }
  return 0;
}

// The layer lies wholly below the lowest head the problem allows and is
// always THICKNESS thick.
void set_layer_geometry(suite::CaseData& cd) {
  double top = kHuge;
  for (int k = 1; k <= cd.NVERT - 1; ++k) {
    if (cd.HEADMIN[k - 1] < top) top = cd.HEADMIN[k - 1];
  }
  const double feature_low =
      cd.MODEL_TYPE == 's' ? cd.SPRING_ELEV : cd.WELL_TOP_ELEV - cd.DRAWDOWN_MAX;
  if (feature_low < top) top = feature_low;
  cd.TOP = top;
  cd.BOTM = cd.TOP - cd.THICKNESS;
  cd.XORIGIN = cd.GRID_XLEFT;
  cd.YORIGIN = cd.GRID_YTOP - cd.NROW * cd.GRID_CELL_WIDTH;
}

}  // namespace

int check_elevations(const QuorlanState& st, std::string& AMESSAGE) {
  const suite::CaseData& cd = st.cd;
  const bool spring = cd.MODEL_TYPE == 's';
  const double level = spring ? cd.SPRING_ELEV : cd.WELL_TOP_ELEV - cd.DRAWDOWN_MIN;
  for (int k = 1; k <= cd.NVERT; ++k) {
    if (level < cd.HEADMEAN[k - 1]) return 0;
  }
  if (spring) {
    return fail(AMESSAGE,
                "The elevation of the spring must be less than at least one mean boundary vertex "
                "head.");
  }
  return fail(AMESSAGE,
              "The elevation of the well minus the mininum well drawdown must be less than at "
              "least one mean boundary vertex head.");
}

int build_grid(QuorlanState& st, std::string& AMESSAGE) {
  suite::CaseData& cd = st.cd;
  find_extent(cd);
  if (settle_cell_width(cd, AMESSAGE) != 0) return 1;
  if (cd.MODEL_TYPE != 's' && suite::check_drain_fits(cd, AMESSAGE) != 0) return 1;
  if (size_grid(cd, AMESSAGE) != 0) return 1;

  suite::say();
  suite::say(" Some model grid specifications:-");
  suite::say("   Number of rows         = " + suite::int_text(cd.NROW));
  suite::say("   Number of columns      = " + suite::int_text(cd.NCOL));

  try {
    allocate_grid(cd);
    place_cell_centres(cd);
    mark_active_cells(cd);
  } catch (const std::bad_alloc&) {
    return fail(AMESSAGE, "Error in allocating memory.");
  }

  suite::say("   Number of active cells = " + suite::int_text(cd.NACTIVE));
  suite::say();
  if (cd.NACTIVE == 0) {
    // Nothing to model and nowhere to put the well or spring.
    return fail(AMESSAGE,
                "No grid cell centre lies inside the boundary polygon defined in the "
                "MODEL_BOUNDARY_HEADS block. Supply a smaller GRID_CELL_WIDTH.");
  }

  st.model = suite::model_name_for(cd.MODEL_TYPE);
  suite::set_text(cd.MODEL_NAME, st.model);
  st.PRT_MODEL_NAME = suite::particle_model_name(st.model);
  if (write_grid_files(st, AMESSAGE) != 0) return 1;

  find_boundary_cells(cd);
  try {
    set_boundary_heads(cd);
  } catch (const std::bad_alloc&) {
    return fail(AMESSAGE, "Error in allocating memory.");
  }
  if (place_feature(cd, AMESSAGE) != 0) return 1;
  set_layer_geometry(cd);
  return 0;
}

}  // namespace quorlan
