#include "ensemble/tracker.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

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

// Face velocities smaller than this do not move a particle; an exit velocity
// smaller than this fraction of the particle's own is never reached.
constexpr double kNoMotion = 1.0e-15;
constexpr double kNoExitRatio = 1.0e-10;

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
// How calculate_dt treats a direction, from the face velocities alone: the
// tests of the list above that do not depend on the particle's place.
int direction_kind(double v1, double v2) {
  const double v2a = std::fabs(v2);
  const double v1a = std::fabs(v1);
  const double dva = std::fabs(v2 - v1);
  if (v2a < kNoMotion && v1a < kNoMotion) return DT_ZERO;
  double vv = v1a;
  if (v2a > vv) vv = v2a;
  if (dva / vv < 1.0e-4) return DT_UNIFORM;
  if (!(v1 < 0.0) && !(v2 > 0.0)) return DT_NO_OUTFLOW;
  return DT_EXIT;
}

int calculate_dt(double v1, double v2, double dx, double xl, double& v, double& dvdx, double& dt) {
  dt = kNoExitInDirection;
  const int kind = direction_kind(v1, v2);
  if (kind == DT_ZERO) {
    v = 0.0;
    dvdx = 0.0;
    return DT_ZERO;
  }
  if (kind == DT_UNIFORM) {
    v = v1;
    const double x = xl * dx;
    if (v1 > kNoMotion) dt = (dx - x) / v1;
    if (v1 < -kNoMotion) dt = -x / v1;
    dvdx = 0.0;
    return DT_UNIFORM;
  }
  dvdx = (v2 - v1) / dx;
  v = (1.0 - xl) * v1 + xl * v2;
  if (kind == DT_NO_OUTFLOW) return DT_NO_OUTFLOW;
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
  if (std::fabs(vr) < kNoExitRatio) {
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

// The two directions of the grid, x (west to east) and y (south to north),
// as indices; the faces at either end of each (suite::Face: a face's
// direction is its number & 1, and the face opposite is its number ^ 2);
// and the move across each face to the neighbour there (rows count from the
// north).
constexpr int kX = 0, kY = 1;
constexpr int kFaceAt[2][2] = {{suite::FACE_WEST, suite::FACE_EAST},
                               {suite::FACE_SOUTH, suite::FACE_NORTH}};
constexpr int32_t kRowStep[4] = {0, -1, 0, 1};
constexpr int32_t kColStep[4] = {-1, 0, 1, 0};

// What every particle entering a cell needs, formed once per cell: the face
// velocities (retardation 1), whether the cell ends the particle at once,
// the neighbours a particle can move on to, and what the closed form of a
// visit (closed_form_visits) reads.
struct alignas(32) CellState {
  // Per direction: the velocity at the west (south) face, at the east
  // (north) face, and the gradient (v2 - v1) / width as calculate_dt forms
  // it.
  double v1[2] = {0.0, 0.0}, v2[2] = {0.0, 0.0}, g[2] = {0.0, 0.0};
  // A particle that enters through the face where water enters in a
  // direction stands on that face at the same place to the bit as every
  // other particle that enters there: the time it needs to the opposite
  // face is the same for all of them, and so is, when it leaves by that
  // face, the exponential new_x takes in the other direction.
  double in_dt[2] = {0.0, 0.0};
  double in_exp[2] = {0.0, 0.0};
  int32_t end = 0;   // 0, END_NO_EXIT or END_WEAK_SINK
  uint8_t open = 0;  // bit f set: the neighbour across face f is an active cell
  // For a particle that came in by face f (kReleased: released in the
  // cell), the direction whose in_dt and in_exp hold for it, or 2 for
  // neither.
  int8_t known[5] = {2, 2, 2, 2, 2};
  // Every visit from any place takes the common case of calculate_dt in
  // both directions: an exit computed from a logarithm, and water passing
  // through (both face velocities of one sign, so the particle's own
  // velocity has that sign too and picks the exit face alone).
  bool closed = false;
};

bool passes_through(double v1, double v2) {
  return direction_kind(v1, v2) == DT_EXIT && v1 * v2 > 0.0;
}

// calculate_dt's logarithmic branch in one direction of a cell through which
// water passes, from the scaled place i: the particle's velocity v and the
// ratio r whose logarithm over the gradient is the exit time. False where
// that branch does not apply (v is zero, or r too small to reach the face).
bool closed_direction(double i, double v1, double v2, double& v, double& r) {
  v = (1.0 - i) * v1 + i * v2;
  r = (v > 0.0 ? v2 : v1) / v;
  return ((v > 0.0) | (v < 0.0)) & !(std::fabs(r) < kNoExitRatio);
}

std::vector<CellState> cell_states(const FlowField& f) {
  const std::size_t ncell = f.IDOMAIN.size();
  const std::size_t ncol = static_cast<std::size_t>(f.NCOL);
  // A confined cell counts as saturated over its whole thickness. The
  // thickness is taken as MODFLOW takes it, from the saturated top back down
  // to the bottom, which need not equal top - botm to the last bit.
  const double saturated_top = f.botm + (f.top - f.botm);
  const double dz = saturated_top - f.botm;
  auto active = [&](std::size_t c) { return f.IDOMAIN[c] > 0; };
  std::vector<CellState> cells(ncell);
  for (std::size_t cu = 0; cu < ncell; ++cu) {
    if (!active(cu)) continue;
    const double* q = &f.faces.q[4 * cu];
    CellState& cs = cells[cu];
    if (!(q[suite::FACE_WEST] < 0.0 || q[suite::FACE_NORTH] < 0.0 || q[suite::FACE_EAST] < 0.0 ||
          q[suite::FACE_SOUTH] < 0.0)) {
      cs.end = END_NO_EXIT;
    } else if (f.sink[cu] != 0.0) {
      cs.end = END_WEAK_SINK;
    }
    const double term = 1.0 / f.porosity[cu] / (f.width * dz);
    cs.v1[kX] = q[suite::FACE_WEST] * term;
    cs.v2[kX] = -q[suite::FACE_EAST] * term;
    cs.v1[kY] = q[suite::FACE_SOUTH] * term;
    cs.v2[kY] = -q[suite::FACE_NORTH] * term;
    for (int a : {kX, kY}) cs.g[a] = (cs.v2[a] - cs.v1[a]) / f.width;
    const std::size_t col = cu % ncol;
    const bool open[4] = {col > 0 && active(cu - 1), cu >= ncol && active(cu - ncol),
                          col + 1 < ncol && active(cu + 1), cu + ncol < ncell && active(cu + ncol)};
    for (int face = 0; face < 4; ++face) cs.open |= static_cast<uint8_t>(open[face] << face);
    cs.closed =
        cs.end == 0 && passes_through(cs.v1[kX], cs.v2[kX]) && passes_through(cs.v1[kY], cs.v2[kY]);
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
  const int sx = calculate_dt(cs.v1[kX], cs.v2[kX], w, ix, vx, dvxdx, dtx);
  const int sy = calculate_dt(cs.v1[kY], cs.v2[kY], w, iy, vy, dvydy, dty);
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
    e.ny = new_x(vy, dvydy, cs.v1[kY], e.dt, iy, w, sy == DT_UNIFORM);
  } else if (e.face != kNoFace) {
    e.nx = new_x(vx, dvxdx, cs.v1[kX], e.dt, ix, w, sx == DT_UNIFORM);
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

  const CellState& cell(int32_t row, int32_t col) const {
    return cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(f.NCOL) +
                 static_cast<std::size_t>(col)];
  }
};

// The exit times and exponentials of CellState for the faces by which water
// enters the cells it passes through, with the operations of
// closed_form_visits, from the place on the face where the move out of the
// neighbour leaves a particle: the neighbour's corner plus the width times
// the scaled position of the face (1 or 0).
void entry_times(Tracking& k) {
  const double w = k.f.width;
  const auto ncol = static_cast<std::size_t>(k.f.NCOL);
  for (std::size_t cu = 0; cu < k.cells.size(); ++cu) {
    CellState& c = k.cells[cu];
    if (!c.closed) continue;
    const std::size_t row = cu / ncol, col = cu % ncol;
    for (const int a : {kX, kY}) {
      // Water moving towards the east (north) enters by the west (south).
      const bool from_low = c.v1[a] > 0.0;
      const int face = kFaceAt[a][from_low ? 0 : 1];
      if (!(c.open >> face & 1)) continue;
      double place = 0.0, corner = 0.0;
      if (a == kX) {
        place = from_low ? 1.0 * w + k.xo[col - 1] : 0.0 * w + k.xo[col + 1];
        corner = k.xo[col];
      } else {
        place = from_low ? 1.0 * w + k.yo[row + 1] : 0.0 * w + k.yo[row - 1];
        corner = k.yo[row];
      }
      double v = 0.0, r = 0.0;
      if (!closed_direction((place - corner) / w, c.v1[a], c.v2[a], v, r)) continue;
      c.in_dt[a] = std::log(r) / c.g[a];
      double dt = c.in_dt[a];
      if (kNoExitInDirection < dt) dt = kNoExitInDirection;
      c.in_exp[a] = std::exp(c.g[1 - a] * dt);
      c.known[face] = static_cast<int8_t>(a);
    }
  }
}

// A particle on its way: its cell, its place in grid coordinates (x, y), its
// time, how many cells it has been in and the face of its cell it came in
// by (kReleased in the cell where it was released).
constexpr int kReleased = 4;
struct Particle {
  int32_t row = 0, col = 0;
  double pos[2] = {0.0, 0.0};
  double t = 0.0;
  std::size_t visits = 0;
  int entered = kReleased;
};

Particle released(const FlowField& f, const ReleasePoint& r) {
  return {r.cell / f.NCOL, r.cell % f.NCOL, {r.x, r.y}, 0.0, 0, kReleased};
}

// Moves the particle across a face of its cell into the neighbour there,
// which must be active.
void cross(Particle& p, int face) {
  p.row += kRowStep[face];
  p.col += kColStep[face];
  p.entered = face ^ 2;
}

// One visit of a particle to its cell by MODFLOW's rules in full (see the
// header): returns true when the particle ends in this visit, with its end
// in e, and otherwise moves it into the next cell.
bool general_visit(const Tracking& k, Particle& p, ParticleEnd& e) {
  const double w = k.f.width;
  const CellState& cs = k.cell(p.row, p.col);
  e.cell = p.row * k.f.NCOL + p.col;
  e.t = p.t;
  if (cs.end != 0) {
    e.status = cs.end;
    return true;
  }
  const double x0 = k.xo[static_cast<std::size_t>(p.col)];
  const double y0 = k.yo[static_cast<std::size_t>(p.row)];
  const CellExit out = exit_of_cell(cs, w, (p.pos[kX] - x0) / w, (p.pos[kY] - y0) / w);
  const double texit = p.t + out.dt;
  if (texit > k.tmax) {
    e.status = END_STOP_TIME;
    e.t = k.tmax;
    return true;
  }
  if (out.face == kNoFace) {
    // MODFLOW 6 has no exit face to use here and stops the whole
    // simulation; the particle is ended where it stands instead.
    e.status = END_STAGNANT;
    return true;
  }
  p.t = texit;
  p.pos[kX] = out.nx * w + x0;
  p.pos[kY] = out.ny * w + y0;
  if (!(cs.open >> out.face & 1)) {
    e.t = p.t;
    e.status = END_BOUNDARY;
    return true;
  }
  cross(p, out.face);
  return false;
}

std::string cycling_message(std::size_t p) {
  return "Particle " + std::to_string(p + 1) +
         " passes more cells than the grid holds: the face flows are not those of a solved "
         "head field.";
}

// Particles cannot cycle (see the header); a path longer than the active
// cells allow is refused.
bool too_long(const Tracking& k, const Particle& p) { return p.visits > k.nactive; }

// Follows one particle from cell to cell until it ends, each visit by the
// general method. Returns 0, or 1 when its path is too long.
int track_one(const Tracking& k, const ReleasePoint& r, ParticleEnd& e) {
  Particle p = released(k.f, r);
  for (;;) {
    if (too_long(k, p)) return 1;
    ++p.visits;
    if (general_visit(k, p, e)) return 0;
  }
}

// The tracking is a chain of dependent steps per particle (a division, a
// logarithm, an exponential, another division, each waiting for the last),
// so one particle at a time leaves the processor idle most of the time.
// Several particles are tracked side by side in lanes instead, each phase of
// a visit done for all lanes before the next phase, so that the processor
// overlaps the lanes' chains. Each particle still goes through exactly its
// own operations, in its own order, so its end is the same to the bit as by
// track_one. Lanes refill from the release points in order as their
// particles end.
constexpr int kLanes = 8;
constexpr std::size_t kIdle = std::numeric_limits<std::size_t>::max();

struct Lanes {
  const Tracking& k;
  std::span<const ReleasePoint> releases;
  std::span<ParticleEnd> ends;
  std::size_t next = 0;   // the next release point to start
  std::size_t limit = 0;  // release points from here on are not tracked
  std::size_t failed = kIdle;
  std::size_t id[kLanes];  // release point of the lane's particle, or kIdle
  Particle p[kLanes];
  bool general[kLanes];  // its next visit goes by the general method
  // The lane needs ready_lane before its next visit: its particle ended or
  // is in a cell or at a place the closed form does not take.
  bool attend[kLanes];
};

// A particle whose path is too long stops the tracking the way one particle
// at a time would: the first such particle in release order is reported,
// so the particles after it no longer count, but the earlier ones in other
// lanes go on.
void refuse(Lanes& s, int l) {
  s.failed = s.id[l];
  s.limit = s.id[l];
  for (int m = 0; m < kLanes; ++m)
    if (s.id[m] != kIdle && s.id[m] >= s.limit) s.id[m] = kIdle;
}

// Brings lane l to a visit the closed form takes, or leaves it idle when no
// particle is left: ends the particles whose visit ends them, takes the
// visits the closed form does not cover by the general method, and starts the
// next release point when the lane's particle has ended.
void ready_lane(Lanes& s, int l) {
  const Tracking& k = s.k;
  for (;;) {
    if (s.id[l] == kIdle) {
      if (s.next >= s.limit) return;
      s.id[l] = s.next;
      s.p[l] = released(k.f, s.releases[s.next]);
      s.general[l] = false;
      ++s.next;
    }
    Particle& p = s.p[l];
    if (too_long(k, p)) {
      refuse(s, l);
      continue;
    }
    if (k.cell(p.row, p.col).closed && !s.general[l]) {
      s.attend[l] = false;
      return;
    }
    s.general[l] = false;
    ++p.visits;
    if (general_visit(k, p, s.ends[s.id[l]])) s.id[l] = kIdle;
  }
}

// One visit of every busy lane in the common case: exactly the operations
// of calculate_dt's logarithmic branch in x and y (or the exit time the
// cell holds for the face the particle came in by), the choice of exit face
// of exit_of_cell, new_x in the other direction (or the exponential the
// cell holds) and the move of general_visit, phase by phase across the
// lanes. The lanes go different ways from visit to visit, and a mispredicted
// branch would stall them all: per-lane choices are made by indexing with
// the direction, and the calls a lane may skip are listed, not branched to.
// A lane whose particle turns out to need a branch that the closed form
// leaves out (a particle velocity of zero, an exit velocity too small to
// reach) is left where it was, for the general method to take the same
// visit. Round holds what the phases hand on, per lane.
struct Round {
  const CellState* cs[kLanes];
  // Per direction: the cell's corner, the particle's scaled place and
  // velocity, and the ratio whose logarithm over the gradient is the exit
  // time.
  double corner[kLanes][2], i[kLanes][2], v[kLanes][2], r[kLanes][2];
  bool ok[kLanes];  // the closed form holds for this visit
  // The direction whose exit time the cell holds for the face the particle
  // came in by, or 2 for neither.
  int known[kLanes];
  // The logarithm of the ratio of the direction the cell does not know (x
  // where it knows neither), and of y where it knows neither.
  double log_first[kLanes], log_second[kLanes] = {};
  int second_log[kLanes], nsecond = 0;  // the lanes that need the second
  int out[kLanes];                      // the direction the particle leaves by
  double dt[kLanes];
  // The exponential new_x takes in the other direction: the one the cell
  // holds, or that of arg for the lanes listed in exps.
  double e[kLanes], arg[kLanes];
  int exps[kLanes], nexps = 0;
};

// calculate_dt in each direction up to its logarithm, from the scaled place
// in the cell. An idle lane computes on what it last held (always a cell of
// the grid), and its results are dropped.
void begin_visits(const Lanes& s, Round& d) {
  const Tracking& k = s.k;
  const double w = k.f.width;
  for (int l = 0; l < kLanes; ++l) {
    const Particle& p = s.p[l];
    const CellState& c = k.cell(p.row, p.col);
    d.cs[l] = &c;
    d.corner[l][kX] = k.xo[static_cast<std::size_t>(p.col)];
    d.corner[l][kY] = k.yo[static_cast<std::size_t>(p.row)];
    d.i[l][kX] = (p.pos[kX] - d.corner[l][kX]) / w;
    d.i[l][kY] = (p.pos[kY] - d.corner[l][kY]) / w;
    d.ok[l] = closed_direction(d.i[l][kX], c.v1[kX], c.v2[kX], d.v[l][kX], d.r[l][kX]) &
              closed_direction(d.i[l][kY], c.v1[kY], c.v2[kY], d.v[l][kY], d.r[l][kY]);
    if (!d.ok[l]) d.r[l][kX] = d.r[l][kY] = 1.0;
    d.known[l] = c.known[p.entered];
    d.second_log[d.nsecond] = l;
    d.nsecond += d.known[l] == 2;
  }
}

// The exit times, and exit_of_cell's choice: the earlier exit wins, x
// before y on a tie. new_x in the other direction needs an exponential
// unless the particle leaves by the face opposite the one it came in by.
// Choices between values go through small arrays indexed by the choice,
// which the compiler cannot turn into branches.
void choose_exits(Round& d) {
  for (int l = 0; l < kLanes; ++l) d.log_first[l] = std::log(d.r[l][d.known[l] == kX ? kY : kX]);
  for (int j = 0; j < d.nsecond; ++j)
    d.log_second[d.second_log[j]] = std::log(d.r[d.second_log[j]][kY]);
  for (int l = 0; l < kLanes; ++l) {
    const CellState& c = *d.cs[l];
    const int known = d.known[l];
    const double from_first = d.log_first[l] / c.g[known == kX ? kY : kX];
    const double x_choices[3] = {c.in_dt[kX], from_first, from_first};
    const double y_second = d.log_second[l] / c.g[kY];
    const double y_choices[3] = {from_first, c.in_dt[kY], y_second};
    const double times[2] = {x_choices[known], y_choices[known]};
    const int a = times[kY] < times[kX] ? kY : kX;
    d.out[l] = a;
    d.dt[l] = times[a];
    if (kNoExitInDirection < d.dt[l]) d.dt[l] = kNoExitInDirection;
    d.e[l] = c.in_exp[a];
    d.arg[l] = c.g[1 - a] * d.dt[l];
    d.exps[d.nexps] = l;
    d.nexps += known != a;
  }
  for (int j = 0; j < d.nexps; ++j) d.e[d.exps[j]] = std::exp(d.arg[d.exps[j]]);
}

// new_x in the other direction, then the move of general_visit.
void end_visits(Lanes& s, const Round& d) {
  const Tracking& k = s.k;
  const double w = k.f.width;
  for (int l = 0; l < kLanes; ++l) {
    if (s.id[l] == kIdle) continue;
    if (!d.ok[l]) {
      s.general[l] = true;
      s.attend[l] = true;
      continue;
    }
    const CellState& c = *d.cs[l];
    const int a = d.out[l], o = 1 - a;
    double n = d.i[l][o] + d.v[l][o] * (d.e[l] - 1.0) / c.g[o] / w;
    if (n < 0.0) n = 0.0;
    if (n > 1.0) n = 1.0;
    const bool up = d.v[l][a] > 0.0;
    const double scaled[2] = {static_cast<double>(up), n};  // on the exit face, along it
    const int face = kFaceAt[a][up];
    Particle& p = s.p[l];
    ++p.visits;
    const double texit = p.t + d.dt[l];
    if (texit > k.tmax) {
      s.ends[s.id[l]] = {p.row * k.f.NCOL + p.col, END_STOP_TIME, k.tmax};
      s.id[l] = kIdle;
      s.attend[l] = true;
      continue;
    }
    p.t = texit;
    p.pos[kX] = scaled[a] * w + d.corner[l][kX];
    p.pos[kY] = scaled[o] * w + d.corner[l][kY];
    if (!(c.open >> face & 1)) {
      s.ends[s.id[l]] = {p.row * k.f.NCOL + p.col, END_BOUNDARY, p.t};
      s.id[l] = kIdle;
      s.attend[l] = true;
      continue;
    }
    cross(p, face);
    s.attend[l] = !k.cell(p.row, p.col).closed | too_long(k, p);
  }
}

void closed_form_visits(Lanes& s) {
  Round d;
  begin_visits(s, d);
  choose_exits(d);
  end_visits(s, d);
}

// Tracks the release points before limit in lanes. Returns 0, or 1 with
// the first particle whose path is too long in failed.
int track_in_lanes(const Tracking& k, std::span<const ReleasePoint> releases, std::size_t limit,
                   std::span<ParticleEnd> ends, std::size_t& failed) {
  Lanes s{k, releases, ends, 0, limit, kIdle, {}, {}, {}, {}};
  for (int l = 0; l < kLanes; ++l) {
    s.id[l] = kIdle;
    s.attend[l] = true;
  }
  for (;;) {
    bool busy = false;
    for (int l = 0; l < kLanes; ++l) {
      if (s.attend[l]) ready_lane(s, l);
      busy |= s.id[l] != kIdle;
    }
    if (!busy) break;
    closed_form_visits(s);
  }
  failed = s.failed;
  return failed == kIdle ? 0 : 1;
}

// The checks and the set-up both ways of tracking share. Returns 0, or 1
// with the reason in AMESSAGE; leaves in first_bad the first release point
// that is not in an active cell (releases.size() when none is).
int begin_tracking(const FlowField& f, std::span<const ReleasePoint> releases,
                   const TrackOptions& options, Tracking& k, std::size_t& first_bad,
                   std::string& AMESSAGE) {
  const std::size_t ncell = static_cast<std::size_t>(f.NROW) * static_cast<std::size_t>(f.NCOL);
  if (f.NROW < 1 || f.NCOL < 1 || f.IDOMAIN.size() != ncell || f.porosity.size() != ncell ||
      f.faces.q.size() != 4 * ncell || f.sink.size() != ncell) {
    AMESSAGE = "The flow field does not match its grid.";
    return 1;
  }
  k.cells = cell_states(f);
  for (int32_t d : f.IDOMAIN) k.nactive += d > 0;
  cell_corners(f, k.xo, k.yo);
  entry_times(k);
  k.tmax = options.stop_time > 0.0 ? options.stop_time : std::numeric_limits<double>::max();
  first_bad = releases.size();
  for (std::size_t p = 0; p < releases.size() && first_bad == releases.size(); ++p) {
    const ReleasePoint& r = releases[p];
    if (r.cell < 0 || static_cast<std::size_t>(r.cell) >= ncell ||
        f.IDOMAIN[static_cast<std::size_t>(r.cell)] <= 0)
      first_bad = p;
  }
  return 0;
}

std::string bad_release_message(std::size_t p) {
  return "Release point " + std::to_string(p + 1) + " is not in an active cell.";
}

}  // namespace

int track_particles(const FlowField& f, std::span<const ReleasePoint> releases,
                    const TrackOptions& options, std::vector<ParticleEnd>& ends,
                    std::string& AMESSAGE) {
  Tracking k{f, {}, {}, {}, 0, 0.0};
  std::size_t first_bad = 0;
  if (begin_tracking(f, releases, options, k, first_bad, AMESSAGE) != 0) return 1;
  ends.assign(releases.size(), ParticleEnd{});
  // Particles are tracked in release order up to the first release point
  // outside the grid's active cells, which is refused after them.
  std::size_t failed = 0;
  if (track_in_lanes(k, releases, first_bad, ends, failed) != 0) {
    AMESSAGE = cycling_message(failed);
    return 1;
  }
  if (first_bad < releases.size()) {
    AMESSAGE = bad_release_message(first_bad);
    return 1;
  }
  return 0;
}

int track_particles_reference(const FlowField& f, std::span<const ReleasePoint> releases,
                              const TrackOptions& options, std::vector<ParticleEnd>& ends,
                              std::string& AMESSAGE) {
  Tracking k{f, {}, {}, {}, 0, 0.0};
  std::size_t first_bad = 0;
  if (begin_tracking(f, releases, options, k, first_bad, AMESSAGE) != 0) return 1;
  ends.assign(releases.size(), ParticleEnd{});
  for (std::size_t p = 0; p < releases.size(); ++p) {
    if (p == first_bad) {
      AMESSAGE = bad_release_message(p);
      return 1;
    }
    if (track_one(k, releases[p], ends[p]) != 0) {
      AMESSAGE = cycling_message(p);
      return 1;
    }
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
