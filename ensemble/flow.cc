#include "ensemble/flow.h"

#include <suitesparse/cholmod.h>

#include <cmath>
#include <cstdio>

#include "common/console.h"
#include "common/model_inputs.h"
#include "common/numfmt.h"
#include "common/simulation_files.h"
#include "ensemble/tracker.h"

#ifdef SUITE_FLOW_SUPERNODAL
// CHOLMOD runs loops of its supernodal factorization in OpenMP teams of a
// size fixed when it was built, whatever OMP_NUM_THREADS says. With no active
// parallel level every region runs on the calling thread alone: the pool
// already computes one realization per core. (Declared here rather than
// through <omp.h>, which not every compiler ships.)
extern "C" void omp_set_max_active_levels(int max_levels);
#endif

namespace ensemble {

struct SparseCholesky {
  cholmod_common common{};
  bool started = false;
  cholmod_sparse* A = nullptr;  // upper triangle, columns sorted; values per realization
  cholmod_factor* L = nullptr;
  cholmod_dense* B = nullptr;
  ~SparseCholesky() {
    if (!started) return;
    if (L != nullptr) cholmod_free_factor(&L, &common);
    if (A != nullptr) cholmod_free_sparse(&A, &common);
    if (B != nullptr) cholmod_free_dense(&B, &common);
    cholmod_finish(&common);
  }
};

void SparseCholeskyDeleter::operator()(SparseCholesky* s) const { delete s; }

namespace {

constexpr double kInactiveHead = 1.0e30;  // MODFLOW's HNOFLO in inactive cells

std::string cell_text(const FlowModel& m, std::size_t c) {
  return "row " + std::to_string(c / static_cast<std::size_t>(m.NCOL) + 1) + ", column " +
         std::to_string(c % static_cast<std::size_t>(m.NCOL) + 1);
}

int solver_failure(const SparseCholesky& s, const char* step, std::string& AMESSAGE) {
  if (s.common.status == CHOLMOD_OUT_OF_MEMORY || s.common.status == CHOLMOD_TOO_LARGE) {
    AMESSAGE = "The flow solver ran out of memory (" + std::string(step) + ").";
  } else {
    AMESSAGE = "The flow solver failed (" + std::string(step) + ", CHOLMOD status " +
               std::to_string(s.common.status) + ").";
  }
  return 1;
}

// The choices that keep every realization's bits the same on every machine
// and run: the mode fixed (CHOLMOD would choose by the matrix), nested
// dissection as the one ordering tried (the default tries AMD first and keeps
// it on these grids, at a third more fill), and nothing printed.
void start_solver(SparseCholesky& s) {
#ifdef SUITE_FLOW_SUPERNODAL
  omp_set_max_active_levels(0);
#endif
  cholmod_start(&s.common);
  s.started = true;
  s.common.print = 0;
#ifdef SUITE_FLOW_SUPERNODAL
  s.common.supernodal = CHOLMOD_SUPERNODAL;
#else
  s.common.supernodal = CHOLMOD_SIMPLICIAL;
#endif
  s.common.nmethods = 1;
  s.common.method[0].ordering = CHOLMOD_NESDIS;
}

bool active(const FlowModel& m, std::size_t c) { return m.IDOMAIN[c] != 0; }

// The pattern of the matrix's upper triangle: column j holds its north and
// its west neighbour where they are unknowns (both numbered below j), then
// the diagonal.
int analyse(FlowModel& m, std::string& AMESSAGE) {
  SparseCholesky& s = *m.solver;
  const std::size_t n = m.cell.size();
  const std::size_t ncol = static_cast<std::size_t>(m.NCOL);
  std::size_t nz = n;
  for (std::size_t j = 0; j < n; ++j) {
    const std::size_t c = static_cast<std::size_t>(m.cell[j]);
    if (c >= ncol && m.unknown[c - ncol] >= 0) ++nz;
    if (c % ncol > 0 && m.unknown[c - 1] >= 0) ++nz;
  }
  s.A = cholmod_allocate_sparse(n, n, nz, 1, 1, 1, CHOLMOD_REAL, &s.common);
  if (s.A == nullptr) return solver_failure(s, "matrix", AMESSAGE);
  int* p = static_cast<int*>(s.A->p);
  int* i = static_cast<int*>(s.A->i);
  double* x = static_cast<double*>(s.A->x);
  int at = 0;
  for (std::size_t j = 0; j < n; ++j) {
    const std::size_t c = static_cast<std::size_t>(m.cell[j]);
    p[j] = at;
    if (c >= ncol && m.unknown[c - ncol] >= 0) i[at++] = m.unknown[c - ncol];
    if (c % ncol > 0 && m.unknown[c - 1] >= 0) i[at++] = m.unknown[c - 1];
    i[at++] = static_cast<int>(j);
  }
  p[n] = at;
  // The analysis reads the pattern only; any values will do.
  for (int k = 0; k < at; ++k) x[k] = 1.0;
  s.L = cholmod_analyze(s.A, &s.common);
  if (s.L == nullptr) return solver_failure(s, "analysis", AMESSAGE);
  s.B = cholmod_zeros(n, 1, CHOLMOD_REAL, &s.common);
  if (s.B == nullptr) return solver_failure(s, "right-hand side", AMESSAGE);
  return 0;
}

// Conductances of every cell's east and south faces (0 where either side is
// inactive or outside the grid): each face's value is computed once and
// serves both of its cells.
void face_conductances(const FlowModel& m, const FlowValues& v, std::vector<double>& east,
                       std::vector<double>& south) {
  const std::size_t ncol = static_cast<std::size_t>(m.NCOL);
  const std::size_t ncell = m.IDOMAIN.size();
  east.assign(ncell, 0.0);
  south.assign(ncell, 0.0);
  auto conductance = [&](std::size_t a, std::size_t b) {
    const double t1 = v.K[a] * m.thickness;
    const double t2 = v.K[b] * m.thickness;
    return 2.0 * t1 * t2 / (t1 + t2);
  };
  for (std::size_t c = 0; c < ncell; ++c) {
    if (!active(m, c)) continue;
    if (c % ncol + 1 < ncol && active(m, c + 1)) east[c] = conductance(c, c + 1);
    if (c + ncol < ncell && active(m, c + ncol)) south[c] = conductance(c, c + ncol);
  }
}

// Fills the matrix's values and the right-hand side, with the drain on or
// off. The entries of each column come in the order of the pattern.
void assemble(FlowModel& m, const FlowValues& v, const std::vector<double>& east,
              const std::vector<double>& south, bool drain_on) {
  SparseCholesky& s = *m.solver;
  double* x = static_cast<double*>(s.A->x);
  double* b = static_cast<double*>(s.B->x);
  const std::size_t ncol = static_cast<std::size_t>(m.NCOL);
  const std::size_t ncell = m.IDOMAIN.size();
  int at = 0;
  for (std::size_t j = 0; j < m.cell.size(); ++j) {
    const std::size_t c = static_cast<std::size_t>(m.cell[j]);
    double diag = 0.0;
    double rhs = 0.0;
    // A neighbour across a face of conductance C: an unknown below j is an
    // entry of this column; a constant head moves C h to the right.
    auto neighbour = [&](std::size_t nb, double C, bool in_column) {
      if (!active(m, nb)) return;
      diag += C;
      if (m.unknown[nb] < 0) {
        rhs += C * v.head[nb];
      } else if (in_column) {
        x[at++] = -C;
      }
    };
    if (c >= ncol) neighbour(c - ncol, south[c - ncol], true);
    if (c % ncol > 0) neighbour(c - 1, east[c - 1], true);
    if (c % ncol + 1 < ncol) neighbour(c + 1, east[c], false);
    if (c + ncol < ncell) neighbour(c + ncol, south[c], false);
    if (drain_on && c == static_cast<std::size_t>(m.feature)) {
      diag += v.drain_conductance;
      rhs += v.drain_conductance * v.drain_elevation;
    }
    x[at++] = diag;
    b[j] = rhs;
  }
}

// Factorizes and solves; the heads of every grid cell into head.
int factorize_and_solve(FlowModel& m, const FlowValues& v, std::vector<double>& head,
                        std::string& AMESSAGE) {
  SparseCholesky& s = *m.solver;
  const std::size_t ncell = m.IDOMAIN.size();
  head.assign(ncell, kInactiveHead);
  for (std::size_t c = 0; c < ncell; ++c) {
    if (active(m, c) && m.unknown[c] < 0) head[c] = v.head[c];
  }
  if (m.cell.empty()) return 0;
  if (!cholmod_factorize(s.A, s.L, &s.common)) return solver_failure(s, "factorization", AMESSAGE);
  if (s.common.status == CHOLMOD_NOT_POSDEF) {
    const int* perm = static_cast<const int*>(s.L->Perm);
    const std::size_t k = static_cast<std::size_t>(s.L->minor);
    const std::size_t j =
        perm != nullptr && k < m.cell.size() ? static_cast<std::size_t>(perm[k]) : 0;
    AMESSAGE =
        "The flow equations have no unique solution: the matrix is not positive definite "
        "at the cell in " +
        cell_text(m, static_cast<std::size_t>(m.cell[j])) +
        " (is every cell connected to a constant head?).";
    return 1;
  }
  if (s.common.status != CHOLMOD_OK) return solver_failure(s, "factorization", AMESSAGE);
  cholmod_dense* X = cholmod_solve(CHOLMOD_A, s.L, s.B, &s.common);
  if (X == nullptr) return solver_failure(s, "solve", AMESSAGE);
  const double* h = static_cast<const double*>(X->x);
  for (std::size_t j = 0; j < m.cell.size(); ++j) head[static_cast<std::size_t>(m.cell[j])] = h[j];
  cholmod_free_dense(&X, &s.common);
  return 0;
}

// A value as MODFLOW 6's observation file carries it: rounded to the
// observation's significant digits, read back as the run's reader reads it.
double as_observed(double v) {
  char text[suite::kGenBufferSize];
  const char* end = suite::fmt_gen(text, v, suite::kObservationDigits);
  double read = v;
  suite::DREALREAD(std::string_view(text, static_cast<std::size_t>(end - text)), read);
  return read;
}

// The face flows from the heads, and what every constant-head cell and the
// drain take out of the aquifer.
void budget(const FlowModel& m, const FlowValues& v, const std::vector<double>& east,
            const std::vector<double>& south, FlowSolution& s) {
  const std::size_t ncol = static_cast<std::size_t>(m.NCOL);
  const std::size_t ncell = m.IDOMAIN.size();
  const std::vector<double>& h = s.head;
  std::vector<double>& q = s.faces.q;
  q.assign(4 * ncell, 0.0);
  s.sink.assign(ncell, 0.0);
  for (std::size_t c = 0; c < ncell; ++c) {
    if (!active(m, c)) continue;
    if (c % ncol + 1 < ncol && active(m, c + 1)) {
      const double f = east[c] * (h[c + 1] - h[c]);
      q[4 * c + suite::FACE_EAST] = f;
      q[4 * (c + 1) + suite::FACE_WEST] = -f;
    }
    if (c + ncol < ncell && active(m, c + ncol)) {
      const double f = south[c] * (h[c + ncol] - h[c]);
      q[4 * c + suite::FACE_SOUTH] = f;
      q[4 * (c + ncol) + suite::FACE_NORTH] = -f;
    }
  }
  // A constant-head cell's rate is what its neighbours do not send in,
  // summed in MODFLOW's order of the connections (north, west, east, south).
  auto chd_rate = [&](std::size_t c) {
    const double* f = &q[4 * c];
    double rate = 0.0;
    for (int face : {suite::FACE_NORTH, suite::FACE_WEST, suite::FACE_EAST, suite::FACE_SOUTH}) {
      rate = rate - f[face];
    }
    return rate;
  };
  for (std::size_t c = 0; c < ncell; ++c) {
    if (!active(m, c) || m.unknown[c] >= 0) continue;
    const double rate = chd_rate(c);
    if (rate < 0.0) s.sink[c] += rate;
  }
  const std::size_t f = static_cast<std::size_t>(m.feature);
  double rate = 0.0;
  if (m.MODEL_TYPE == 's') {
    rate = chd_rate(f);
  } else if (s.drain_on) {
    rate = v.drain_conductance * (v.drain_elevation - h[f]);
    if (rate < 0.0) s.sink[f] += rate;
  }
  s.observed = as_observed(rate);
}

}  // namespace

int set_up_flow_model(const suite::CaseData& cd, FlowModel& model, std::string& AMESSAGE) {
  model = FlowModel{};
  const std::size_t ncell = static_cast<std::size_t>(cd.NROW) * static_cast<std::size_t>(cd.NCOL);
  if (cd.NROW < 1 || cd.NCOL < 1 || cd.IDOMAIN.size() != ncell || cd.NCHD < 0 ||
      cd.CHDROW.size() < static_cast<std::size_t>(cd.NCHD) ||
      cd.CHDCOL.size() < static_cast<std::size_t>(cd.NCHD)) {
    AMESSAGE = "The case data do not describe a grid the flow solver can take.";
    return 1;
  }
  model.NROW = cd.NROW;
  model.NCOL = cd.NCOL;
  model.IDOMAIN = cd.IDOMAIN;
  model.MODEL_TYPE = cd.MODEL_TYPE == 's' ? 's' : 'w';
  model.thickness = as_written(cd.TOP) - as_written(cd.BOTM);
  if (model.MODEL_TYPE == 's') model.spring_head = as_written(cd.SPRING_ELEV);
  auto in_grid = [&](int32_t col, int32_t row) {
    return col >= 1 && col <= cd.NCOL && row >= 1 && row <= cd.NROW &&
           cd.IDOMAIN[suite::cell_index(cd, col, row)] != 0;
  };
  if (!in_grid(cd.FEATURE_COL, cd.FEATURE_ROW)) {
    AMESSAGE = std::string(model.MODEL_TYPE == 's' ? "The spring" : "The well") +
               " does not lie in an active cell.";
    return 1;
  }
  model.feature = static_cast<int32_t>(suite::cell_index(cd, cd.FEATURE_COL, cd.FEATURE_ROW));
  model.unknown.assign(ncell, 0);
  for (std::size_t c = 0; c < ncell; ++c) {
    if (!active(model, c)) model.unknown[c] = -1;
  }
  for (int32_t k = 0; k < cd.NCHD; ++k) {
    const std::size_t b = static_cast<std::size_t>(k);
    if (!in_grid(cd.CHDCOL[b], cd.CHDROW[b])) {
      AMESSAGE = "Boundary cell " + std::to_string(k + 1) + " does not lie in an active cell.";
      return 1;
    }
    const std::size_t c = suite::cell_index(cd, cd.CHDCOL[b], cd.CHDROW[b]);
    model.chd_cell.push_back(static_cast<int32_t>(c));
    model.unknown[c] = -1;
  }
  if (model.MODEL_TYPE == 's') model.unknown[static_cast<std::size_t>(model.feature)] = -1;
  for (std::size_t c = 0; c < ncell; ++c) {
    if (model.unknown[c] < 0) continue;
    model.unknown[c] = static_cast<int32_t>(model.cell.size());
    model.cell.push_back(static_cast<int32_t>(c));
  }
  if (!(model.thickness > 0.0) || !std::isfinite(model.thickness)) {
    AMESSAGE = "The layer's thickness (TOP - BOTM) is not positive.";
    return 1;
  }
  model.solver.reset(new SparseCholesky);
  start_solver(*model.solver);
  if (model.cell.empty()) return 0;
  return analyse(model, AMESSAGE);
}

int flow_values(const suite::CaseData& cd, const FlowModel& model, std::span<const double> heads,
                std::span<const double> k, double drawdown, FlowValues& values,
                std::string& AMESSAGE) {
  const std::size_t ncell = model.IDOMAIN.size();
  if (heads.size() != static_cast<std::size_t>(cd.NVERT) ||
      k.size() != static_cast<std::size_t>(cd.NACTIVE)) {
    AMESSAGE = "The realization's values do not fit the case.";
    return 1;
  }
  values.K.assign(ncell, 0.0);
  values.head.assign(ncell, 0.0);
  const std::size_t f = static_cast<std::size_t>(model.feature);
  std::size_t a = 0;
  std::size_t well = 0;  // the well cell's number among the active cells
  for (std::size_t c = 0; c < ncell; ++c) {
    if (!active(model, c)) continue;
    if (a >= k.size()) {
      AMESSAGE = "The realization's values do not fit the case.";
      return 1;
    }
    if (c == f) well = a;
    const double K = as_written(k[a++]);
    // MODFLOW 6 refuses such a cell before it solves anything.
    if (!(K > 0.0) || !std::isfinite(K)) {
      AMESSAGE = "Hydraulic conductivity " + suite::gen9(K) + " of the cell in " +
                 cell_text(model, c) + " is not positive.";
      return 1;
    }
    values.K[c] = K;
  }
  for (std::size_t b = 0; b < model.chd_cell.size(); ++b) {
    const double h = as_written(suite::boundary_head(cd, heads, static_cast<int>(b)));
    if (!std::isfinite(h)) {
      AMESSAGE = "The head of boundary cell " + std::to_string(b + 1) + " is not a number.";
      return 1;
    }
    values.head[static_cast<std::size_t>(model.chd_cell[b])] = h;
  }
  if (model.MODEL_TYPE == 's') {
    values.head[f] = model.spring_head;
    values.drain_elevation = values.drain_conductance = 0.0;
    return 0;
  }
  values.drain_elevation = as_written(suite::drain_elevation(cd, drawdown));
  // The drain's conductance follows the conductivity of the well's cell as
  // drawn, as its writer computes it (ensemble/model_files.cc).
  values.drain_conductance = as_written(suite::drain_conductance(cd, k[well]));
  if (!std::isfinite(values.drain_elevation) || !(values.drain_conductance > 0.0) ||
      !std::isfinite(values.drain_conductance)) {
    AMESSAGE = "The well's drain has no finite elevation and positive conductance.";
    return 1;
  }
  return 0;
}

int solve_flow(FlowModel& model, const FlowValues& values, FlowSolution& solution,
               std::string& AMESSAGE) {
  std::vector<double> east, south;
  face_conductances(model, values, east, south);
  solution.factorizations = 0;
  const std::size_t f = static_cast<std::size_t>(model.feature);
  const bool well = model.MODEL_TYPE == 'w';
  // The drain takes water only while the well cell's head is above its
  // elevation. Solved with the drain on, that head lies above the elevation
  // exactly when it would without the drain (the drain only scales the
  // difference down), so one switch settles it; the check after each solve
  // bounds the states tried to two and fails should rounding make neither
  // consistent.
  bool on = well;
  bool tried[2] = {false, false};
  double tried_head[2] = {0.0, 0.0};
  for (;;) {
    assemble(model, values, east, south, on && model.unknown[f] >= 0);
    if (factorize_and_solve(model, values, solution.head, AMESSAGE) != 0) return 1;
    ++solution.factorizations;
    if (!well) break;
    const double h = solution.head[f];
    const bool consistent = on ? h > values.drain_elevation : !(h > values.drain_elevation);
    if (consistent) break;
    tried[on ? 1 : 0] = true;
    tried_head[on ? 1 : 0] = h;
    on = !on;
    if (tried[on ? 1 : 0]) {
      AMESSAGE =
          "The well's drain settles neither on nor off: with it on the head of the well's "
          "cell is " +
          suite::gen9(tried_head[1]) + ", with it off " + suite::gen9(tried_head[0]) +
          ", against its elevation " + suite::gen9(values.drain_elevation) + ".";
      return 1;
    }
  }
  solution.drain_on = well && on;
  budget(model, values, east, south, solution);
  return 0;
}

}  // namespace ensemble
