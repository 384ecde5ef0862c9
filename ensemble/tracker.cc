#include "ensemble/tracker.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "common/numfmt.h"
#include "common/stochastic_csv.h"
#include "common/track_file.h"

namespace ensemble {
namespace {

// Sentinels of the exit-time computation. They are MODFLOW's own: a
// direction without an exit has the time 1.0E+20, and a cell without any
// exit 1.0E+30; matching them keeps the choice of exit face the same in the
// rare cells where one of them takes part in the comparison.
constexpr double kNoExitInDirection = 1.0e20;
constexpr double kNoExitAtAll = 1.0e30;

enum DtStatus { DT_EXIT = 0, DT_UNIFORM = 1, DT_ZERO = 2, DT_NO_OUTFLOW = 3 };

// Time for a particle at scaled position xl (0..1) across a cell of length dx
// to reach the face it moves towards, with the velocity varying linearly from
// v1 at xl = 0 to v2 at xl = 1. Also gives the velocity v at the particle and
// its gradient dvdx. The tolerances and the order of the tests are those of
// MODFLOW's rectangular-cell method, so the same flows give the same exits:
//  - both face velocities below 1.0E-15 in size: no motion in this direction;
//  - face velocities within 1.0E-4 of each other (relative): uniform motion;
//  - inflow on both faces: no outflow in this direction (the particle tends
//    to a stagnation line inside the cell);
//  - a particle exactly on a flow divide is moved off it by 1.0E-20;
//  - the ratio of exit velocity to particle velocity below 1.0E-10: no exit
//    in this direction (the particle would need infinite time).
int calculate_dt(double v1, double v2, double dx, double xl, double& v, double& dvdx, double& dt) {
  dt = kNoExitInDirection;
  const double v2a = std::fabs(v2);
  const double v1a = std::fabs(v1);
  const double dv = v2 - v1;
  const double dva = std::fabs(dv);
  constexpr double tol = 1.0e-15;
  if (v2a < tol && v1a < tol) {
    v = 0.0;
    dvdx = 0.0;
    return DT_ZERO;
  }
  double vv = v1a;
  if (v2a > vv) vv = v2a;
  if (dva / vv < 1.0e-4) {
    v = v1;
    const double x = xl * dx;
    if (v1 > tol) dt = (dx - x) / v1;
    if (v1 < -tol) dt = -x / v1;
    dvdx = 0.0;
    return DT_UNIFORM;
  }
  dvdx = dv / dx;
  v = (1.0 - xl) * v1 + xl * v2;
  if (!(v1 < 0.0) && !(v2 > 0.0)) return DT_NO_OUTFLOW;
  if (v1 <= 0.0 && v2 >= 0.0 && std::fabs(v) <= 0.0) {
    v = 1.0e-20;
    if (v2 <= 0.0) v = -v;
  }
  const double vr1 = v1 / v;
  const double vr2 = v2 / v;
  double vr = vr1;
  if (vr <= 0.0) vr = vr2;
  if (v1 * v2 > 0.0) {
    if (v > 0.0) vr = vr2;
    if (v < 0.0) vr = vr1;
  }
  if (std::fabs(vr) < 1.0e-10) {
    v = 0.0;
    dvdx = 0.0;
    return DT_ZERO;
  }
  dt = std::log(vr) / dvdx;
  return DT_EXIT;
}

// Scaled position after time dt, kept inside the cell.
double new_x(double v, double dvdx, double v1, double dt, double xl, double dx, bool uniform) {
  double x = xl;
  if (uniform)
    x = xl + v1 * dt / dx;
  else if (v != 0.0)
    x = xl + v * (std::exp(dvdx * dt) - 1.0) / dvdx / dx;
  if (x < 0.0) x = 0.0;
  if (x > 1.0) x = 1.0;
  return x;
}

}  // namespace

namespace {

// Where a particle leaves its cell: one of suite::Face, or none.
constexpr int kNoFace = -1;

// Cell corners as MODFLOW places them: each centre is the previous one plus
// two half widths, accumulated from the west and from the south, and the
// corner half a width back. The sums are kept in that order: a multiple of
// the width would round differently in the last bit on wide grids.
void cell_corners(const FlowField& f, std::vector<double>& xo, std::vector<double>& yo) {
  const double w = f.width;
  xo.resize(static_cast<std::size_t>(f.NCOL));
  yo.resize(static_cast<std::size_t>(f.NROW));
  double c = 0.5 * w;
  for (int32_t j = 0; j < f.NCOL; ++j) {
    if (j > 0) c = c + 0.5 * w + 0.5 * w;
    xo[static_cast<std::size_t>(j)] = c - 0.5 * w;
  }
  c = 0.5 * w;
  for (int32_t i = f.NROW - 1; i >= 0; --i) {
    if (i < f.NROW - 1) c = c + 0.5 * w + 0.5 * w;
    yo[static_cast<std::size_t>(i)] = c - 0.5 * w;
  }
}

// What every particle entering a cell needs, formed once per cell: the face
// velocities (retardation 1), and whether the cell ends the particle at once.
struct CellState {
  double vx1 = 0.0, vx2 = 0.0, vy1 = 0.0, vy2 = 0.0;
  int32_t end = 0;  // 0, END_NO_EXIT or END_WEAK_SINK
};

std::vector<CellState> cell_states(const FlowField& f) {
  const std::size_t ncell = f.IDOMAIN.size();
  // A confined cell counts as saturated over its whole thickness. The
  // thickness is taken as MODFLOW takes it, from the saturated top back down
  // to the bottom, which need not equal top - botm to the last bit.
  const double saturated_top = f.botm + (f.top - f.botm);
  const double dz = saturated_top - f.botm;
  std::vector<CellState> cells(ncell);
  for (std::size_t cu = 0; cu < ncell; ++cu) {
    if (f.IDOMAIN[cu] <= 0) continue;
    const double* q = &f.faces.q[4 * cu];
    CellState& cs = cells[cu];
    if (!(q[suite::FACE_WEST] < 0.0 || q[suite::FACE_NORTH] < 0.0 || q[suite::FACE_EAST] < 0.0 ||
          q[suite::FACE_SOUTH] < 0.0)) {
      cs.end = END_NO_EXIT;
    } else if (f.sink[cu] != 0.0) {
      cs.end = END_WEAK_SINK;
    }
    const double term = 1.0 / f.porosity[cu] / (f.width * dz);
    cs.vx1 = q[suite::FACE_WEST] * term;
    cs.vx2 = -q[suite::FACE_EAST] * term;
    cs.vy1 = q[suite::FACE_SOUTH] * term;
    cs.vy2 = -q[suite::FACE_NORTH] * term;
  }
  return cells;
}

// The particle's way out of its cell from scaled position (ix, iy): the face
// and the time to reach it (kNoFace when it has none), and its scaled
// position on that face.
struct CellExit {
  int face = kNoFace;
  double dt = kNoExitAtAll;
  double nx = 0.0, ny = 0.0;
};

CellExit exit_of_cell(const CellState& cs, double w, double ix, double iy) {
  double vx = 0.0, dvxdx = 0.0, dtx = 0.0;
  double vy = 0.0, dvydy = 0.0, dty = 0.0;
  const int sx = calculate_dt(cs.vx1, cs.vx2, w, ix, vx, dvxdx, dtx);
  const int sy = calculate_dt(cs.vy1, cs.vy2, w, iy, vy, dvydy, dty);
  CellExit e;
  // No vertical flow in one layer: the third direction never has an exit
  // and takes part only through its "no exit" time. The earlier exit wins,
  // x before y on a tie.
  if (sx < DT_ZERO || sy < DT_ZERO) {
    e.dt = dtx;
    if (vx < 0.0)
      e.face = suite::FACE_WEST;
    else if (vx > 0.0)
      e.face = suite::FACE_EAST;
    if (dty < e.dt) {
      e.dt = dty;
      if (vy < 0.0)
        e.face = suite::FACE_SOUTH;
      else if (vy > 0.0)
        e.face = suite::FACE_NORTH;
    }
    // The vertical direction's "no exit" time can still be the smallest;
    // it changes the time but, with no vertical velocity, not the face.
    if (kNoExitInDirection < e.dt) e.dt = kNoExitInDirection;
  }
  if (e.face == suite::FACE_WEST || e.face == suite::FACE_EAST) {
    e.nx = e.face == suite::FACE_EAST ? 1.0 : 0.0;
    e.ny = new_x(vy, dvydy, cs.vy1, e.dt, iy, w, sy == DT_UNIFORM);
  } else if (e.face != kNoFace) {
    e.nx = new_x(vx, dvxdx, cs.vx1, e.dt, ix, w, sx == DT_UNIFORM);
    e.ny = e.face == suite::FACE_NORTH ? 1.0 : 0.0;
  }
  return e;
}

// Everything fixed while the particles of one field are tracked.
struct Tracking {
  const FlowField& f;
  std::vector<CellState> cells;
  std::vector<double> xo, yo;  // south-west corner of each column and row
  std::size_t nactive = 0;
  double tmax = 0.0;
};

// Follows the particle released at r from cell to cell until it ends.
// Returns 0, or 1 with the reason in AMESSAGE when its path is longer than
// the active cells allow.
int track_one(const Tracking& k, const ReleasePoint& r, std::size_t p, ParticleEnd& e,
              std::string& AMESSAGE) {
  const FlowField& f = k.f;
  const double w = f.width;
  int32_t row = r.cell / f.NCOL;
  int32_t col = r.cell % f.NCOL;
  double x = r.x;
  double y = r.y;
  double t = 0.0;
  for (std::size_t steps = 0;; ++steps) {
    if (steps > k.nactive) {
      AMESSAGE = "Particle " + std::to_string(p + 1) +
                 " passes more cells than the grid holds: the face flows are not those of a "
                 "solved head field.";
      return 1;
    }
    const int32_t cell = row * f.NCOL + col;
    const CellState& cs = k.cells[static_cast<std::size_t>(cell)];
    e.cell = cell;
    e.t = t;
    if (cs.end != 0) {
      e.status = cs.end;
      return 0;
    }
    const double x0 = k.xo[static_cast<std::size_t>(col)];
    const double y0 = k.yo[static_cast<std::size_t>(row)];
    const CellExit out = exit_of_cell(cs, w, (x - x0) / w, (y - y0) / w);
    const double texit = t + out.dt;
    if (texit > k.tmax) {
      e.status = END_STOP_TIME;
      e.t = k.tmax;
      return 0;
    }
    if (out.face == kNoFace) {
      // MODFLOW 6 has no exit face to use here and stops the whole
      // simulation; the particle is ended where it stands instead.
      e.status = END_STAGNANT;
      return 0;
    }
    t = texit;
    x = out.nx * w + x0;
    y = out.ny * w + y0;
    if (out.face == suite::FACE_WEST) --col;
    if (out.face == suite::FACE_EAST) ++col;
    if (out.face == suite::FACE_SOUTH) ++row;
    if (out.face == suite::FACE_NORTH) --row;
    if (row < 0 || row >= f.NROW || col < 0 || col >= f.NCOL ||
        f.IDOMAIN[static_cast<std::size_t>(row) * static_cast<std::size_t>(f.NCOL) +
                  static_cast<std::size_t>(col)] <= 0) {
      e.t = t;
      e.status = END_BOUNDARY;
      return 0;
    }
  }
}

}  // namespace

int track_particles(const FlowField& f, std::span<const ReleasePoint> releases,
                    const TrackOptions& options, std::vector<ParticleEnd>& ends,
                    std::string& AMESSAGE) {
  const std::size_t ncell = static_cast<std::size_t>(f.NROW) * static_cast<std::size_t>(f.NCOL);
  if (f.NROW < 1 || f.NCOL < 1 || f.IDOMAIN.size() != ncell || f.porosity.size() != ncell ||
      f.faces.q.size() != 4 * ncell || f.sink.size() != ncell) {
    AMESSAGE = "The flow field does not match its grid.";
    return 1;
  }
  Tracking k{f, cell_states(f), {}, {}, 0, 0.0};
  for (int32_t d : f.IDOMAIN) k.nactive += d > 0;
  cell_corners(f, k.xo, k.yo);
  k.tmax = options.stop_time > 0.0 ? options.stop_time : std::numeric_limits<double>::max();

  ends.assign(releases.size(), ParticleEnd{});
  for (std::size_t p = 0; p < releases.size(); ++p) {
    const ReleasePoint& r = releases[p];
    if (r.cell < 0 || static_cast<std::size_t>(r.cell) >= ncell ||
        f.IDOMAIN[static_cast<std::size_t>(r.cell)] <= 0) {
      AMESSAGE = "Release point " + std::to_string(p + 1) + " is not in an active cell.";
      return 1;
    }
    if (track_one(k, r, p, ends[p], AMESSAGE) != 0) return 1;
  }
  return 0;
}

double as_written(double v) { return std::strtod(suite::gen9(v).c_str(), nullptr); }

std::vector<double> travel_times(std::span<const ParticleEnd> ends, int32_t feature) {
  std::vector<double> out(ends.size(), suite::kNotCaptured);
  for (std::size_t p = 0; p < ends.size(); ++p) {
    const ParticleEnd& e = ends[p];
    if (suite::is_captured(e.status, e.cell, feature)) out[p] = e.t;
  }
  return out;
}

std::vector<ReleasePoint> release_points(const suite::CaseData& cd) {
  std::vector<ReleasePoint> out;
  out.reserve(static_cast<std::size_t>(cd.NACTIVE > 0 ? cd.NACTIVE : 0));
  for (int32_t i = 0; i < cd.NROW; ++i) {
    // The release file carries three decimals; MODFLOW starts from those.
    const double y = std::strtod(
        suite::fix_w(cd.YC[static_cast<std::size_t>(i)] - cd.YORIGIN, 13, 3).c_str(), nullptr);
    for (int32_t j = 0; j < cd.NCOL; ++j) {
      const std::size_t k = static_cast<std::size_t>(i) * static_cast<std::size_t>(cd.NCOL) +
                            static_cast<std::size_t>(j);
      if (cd.IDOMAIN[k] == 0) continue;
      ReleasePoint r;
      r.cell = static_cast<int32_t>(k);
      r.x = std::strtod(
          suite::fix_w(cd.XC[static_cast<std::size_t>(j)] - cd.XORIGIN, 13, 3).c_str(), nullptr);
      r.y = y;
      out.push_back(r);
    }
  }
  return out;
}

int build_flow_field(const suite::CaseData& cd, std::span<const double> porosity,
                     const std::vector<suite::BudgetRecord>& budget, FlowField& field,
                     std::string& AMESSAGE) {
  const std::size_t ncell = static_cast<std::size_t>(cd.NROW) * static_cast<std::size_t>(cd.NCOL);
  if (porosity.size() != ncell) {
    AMESSAGE = "The porosity array does not match the grid.";
    return 1;
  }
  field.NROW = cd.NROW;
  field.NCOL = cd.NCOL;
  field.IDOMAIN.assign(cd.IDOMAIN.begin(), cd.IDOMAIN.end());
  if (field.IDOMAIN.size() != ncell) {
    AMESSAGE = "The case data's IDOMAIN does not match its grid.";
    return 1;
  }
  field.width = as_written(cd.GRID_CELL_WIDTH);
  field.top = as_written(cd.TOP);
  field.botm = as_written(cd.BOTM);
  field.porosity.resize(ncell);
  for (std::size_t k = 0; k < ncell; ++k) {
    const double por = as_written(porosity[k]);
    if (field.IDOMAIN[k] > 0 && !(por > 0.0)) {
      AMESSAGE = "Porosity of cell " + std::to_string(k + 1) + " is not positive.";
      return 1;
    }
    field.porosity[k] = por;
  }
  const suite::BudgetRecord* flowja = suite::find_budget_record(budget, "FLOW-JA-FACE");
  if (flowja == nullptr || flowja->IMETH != 1) {
    AMESSAGE = "The budget file holds no FLOW-JA-FACE record.";
    return 1;
  }
  if (suite::face_flows_from_flowja(*flowja, cd.NROW, cd.NCOL, field.IDOMAIN, field.faces,
                                    AMESSAGE) != 0)
    return 1;
  // Boundary packages take water out of a cell (a weak or strong sink) where
  // their flow is negative. Only the last time step's records count: the
  // model is steady and tracking uses that step's flows.
  field.sink.assign(ncell, 0.0);
  for (const auto& r : budget) {
    if (r.IMETH != 6 || r.TEXT == "FLOW-JA-FACE" || r.TEXT.rfind("DATA-", 0) == 0) continue;
    if (r.KSTP != flowja->KSTP || r.KPER != flowja->KPER) continue;
    for (std::size_t i = 0; i < r.ID1.size(); ++i) {
      const int32_t node = r.ID1[i];
      if (node < 1 || static_cast<std::size_t>(node) > ncell) {
        AMESSAGE = "Budget record " + r.TEXT + " names cell " + std::to_string(node) +
                   ", outside the grid.";
        return 1;
      }
      const double v = r.DATA2D[i * static_cast<std::size_t>(r.NDAT)];
      if (v < 0.0) field.sink[static_cast<std::size_t>(node - 1)] += v;
    }
  }
  return 0;
}

}  // namespace ensemble
