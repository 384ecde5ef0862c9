// The built-in steady flow solver: a realization's flow model solved in
// process, as MODFLOW 6 solves the files ENSEMBLE writes for it, without
// those files.
//
// The model class is narrow and fixed by QUORLAN: one confined layer of
// square cells, steady state, a constant head in every boundary cell, and
// either one drain in the well's cell or one constant head in the spring's
// cell. Its discretization is MODFLOW 6's for these files:
//   - between two edge neighbours of transmissivities T1 = K1 x b and
//     T2 = K2 x b (b = TOP - BOTM) the conductance is 2 T1 T2 / (T1 + T2):
//     with square cells the face width and the distance between the centres
//     cancel;
//   - constant-head cells keep their head;
//   - the drain takes Cd (h - elev) out of the well's cell while the cell's
//     head h is above elev, and nothing otherwise.
// Every value enters as MODFLOW 6 reads it from the realization's files
// (flow_values): the computation of each value is the writers' own
// (common/model_inputs.h), rounded as the general layout writes it.
//
// The unknowns are the active cells without a constant head, numbered in grid
// order. Their balance, A h = b, has a symmetric positive definite matrix: the
// conductances to unknown neighbours off the diagonal, their sum (plus the
// drain's Cd while it is on) on it, the constant-head neighbours' C h (and
// Cd elev) on the right. It is solved exactly, up to rounding, by sparse
// Cholesky factorization (SuiteSparse's CHOLMOD): the fill-reducing ordering
// and symbolic analysis depend on the case alone and are done once
// (set_up_flow_model); each realization pays one numeric factorization and
// two triangular solves, plus a second factorization in the rare realization
// whose drain falls dry.
//
// The results do not depend on the machine: the factorization runs on one
// thread, and the dense kernels it calls are the reference BLAS and LAPACK
// linked into the program (see ensemble/CMakeLists.txt), never the BLAS a
// node happens to have installed, whose bits follow the CPU.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/casefile.h"
#include "common/mf6_budget.h"

namespace ensemble {

// The factorization and its workspace (flow.cc).
struct SparseCholesky;
struct SparseCholeskyDeleter {
  void operator()(SparseCholesky* s) const;
};

// What every realization of a case shares: the grid, which cells hold a
// constant head, the unknowns and the symbolic factorization of their
// matrix. One per process that solves realizations.
struct FlowModel {
  int32_t NROW = 0;
  int32_t NCOL = 0;
  std::vector<int32_t> IDOMAIN;   // grid order
  char MODEL_TYPE = 'w';          // 'w' well (a drain), 's' spring (a constant head)
  int32_t feature = 0;            // grid index of the well's or the spring's cell
  double thickness = 0.0;         // TOP - BOTM, as MODFLOW 6 reads them
  double spring_head = 0.0;       // SPRING_ELEV as the spring's package holds it
  std::vector<int32_t> chd_cell;  // grid index of boundary cell k (the order of NCHD)
  std::vector<int32_t> unknown;   // grid index -> unknown number, -1 for none
  std::vector<int32_t> cell;      // unknown number -> grid index
  std::unique_ptr<SparseCholesky, SparseCholeskyDeleter> solver;
};

// Builds the model of the case and analyses its matrix. Returns 0, or 1 with
// the reason in AMESSAGE (a case whose cells do not fit its grid, a matrix
// the solver cannot take).
int set_up_flow_model(const suite::CaseData& cd, FlowModel& model, std::string& AMESSAGE);

// A realization's values as MODFLOW 6 reads them from its files.
struct FlowValues {
  std::vector<double> K;         // per grid cell; 0 in inactive cells
  std::vector<double> head;      // per grid cell: the head of a constant-head cell
  double drain_elevation = 0.0;  // the well's drain
  double drain_conductance = 0.0;
};

// The values of a realization from its drawn inputs: the NVERT vertex heads,
// the NACTIVE conductivities (grid order) and the well's drawdown. Returns 0,
// or 1 with the reason in AMESSAGE for a value MODFLOW 6 refuses (a
// conductivity that is not positive) or that is not a number.
int flow_values(const suite::CaseData& cd, const FlowModel& model, std::span<const double> heads,
                std::span<const double> k, double drawdown, FlowValues& values,
                std::string& AMESSAGE);

// A solved realization, laid out as the built-in tracker reads it.
struct FlowSolution {
  std::vector<double> head;  // per grid cell; 1E+30 in inactive cells, as MODFLOW writes them
  suite::FaceFlows faces;    // flow into every cell across each face
  // Per grid cell, the sum of its outflows to the boundary packages
  // (constant heads, drain), negative as the budget file signs them.
  std::vector<double> sink;
  // The flow of the well or spring as its observation file reports it:
  // MODFLOW 6's rate (negative out of the aquifer), rounded to the
  // observation's digits.
  double observed = 0.0;
  bool drain_on = false;   // whether the well's drain takes water
  int factorizations = 0;  // 1, or 2 when the drain fell dry
};

// Solves the realization. Returns 0, or 1 with the reason in AMESSAGE: a
// matrix the factorization finds not positive definite, or a drain that
// settles neither on nor off.
int solve_flow(FlowModel& model, const FlowValues& values, FlowSolution& solution,
               std::string& AMESSAGE);

}  // namespace ensemble
