// The built-in flow solver: heads known by hand on a chain of cells, values
// taken as MODFLOW 6 reads them, what MODFLOW 6 refuses, the same bits
// whatever was solved before, and agreement with real MODFLOW 6 on the
// sample models at tight closure (skipped where MODFLOW 6 is missing).
#include "ensemble/flow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "common/casefile.h"
#include "common/console.h"
#include "common/model_inputs.h"
#include "common/model_names.h"
#include "common/numfmt.h"
#include "ensemble/flow_engine.h"
#include "ensemble/model_files.h"
#include "ensemble/outcome.h"
#include "ensemble/tracker.h"
#include "tests/e2e/harness.h"

namespace {

namespace fs = std::filesystem;

// Seven cells in a row (the middle row of a 3 x 7 grid; the rows above and
// below inactive): constant heads 10 and 4 at the ends (vertex heads 10, 4,
// 10, one vertex per boundary cell), the well or the spring in the middle
// cell. Layer 10 thick, so T = 10 K.
suite::CaseData chain_case(char type) {
  suite::CaseData cd;
  cd.MODEL_TYPE = type;
  cd.NROW = 3;
  cd.NCOL = 7;
  cd.IDOMAIN.assign(21, 0);
  for (int c = 7; c < 14; ++c) cd.IDOMAIN[static_cast<std::size_t>(c)] = 1;
  cd.NACTIVE = 7;
  cd.NVERT = 3;
  cd.NCHD = 2;
  cd.CHDROW = {2, 2};
  cd.CHDCOL = {1, 7};
  cd.CHDVERT = {1, 2};
  cd.BOUNDFAC1 = {1.0, 1.0};
  cd.BOUNDFAC2 = {0.0, 0.0};
  cd.TOP = 10.0;
  cd.BOTM = 0.0;
  cd.THICKNESS = 10.0;
  cd.GRID_CELL_WIDTH = 10.0;
  cd.FEATURE_ROW = 2;
  cd.FEATURE_COL = 4;
  cd.WELL_TOP_ELEV = 5.0;
  cd.WELL_DIAMETER = 0.2;
  cd.SPRING_ELEV = 6.0;
  return cd;
}

const std::vector<double> kVertexHeads = {10.0, 4.0, 10.0};
const std::vector<double> kChainK = {5.0, 20.0, 10.0, 10.0, 40.0, 8.0, 5.0};

// The chain solved by hand: the two halves are conductances in series
// between the end heads and the middle cell, whose balance gives its head.
struct HandChain {
  double h[7];
  double rate;  // of the drain or the spring, negative out of the aquifer
};

HandChain solve_by_hand(char type, double drain_elev, double drain_cond, bool drain_on) {
  double C[6];
  for (int i = 0; i < 6; ++i) {
    const double t1 = 10.0 * kChainK[static_cast<std::size_t>(i)];
    const double t2 = 10.0 * kChainK[static_cast<std::size_t>(i) + 1];
    C[i] = 2.0 * t1 * t2 / (t1 + t2);
  }
  const double RL = 1.0 / C[0] + 1.0 / C[1] + 1.0 / C[2];
  const double RR = 1.0 / C[3] + 1.0 / C[4] + 1.0 / C[5];
  HandChain s{};
  s.h[0] = 10.0;
  s.h[6] = 4.0;
  if (type == 's') {
    s.h[3] = 6.0;
  } else if (drain_on) {
    s.h[3] =
        (s.h[0] / RL + s.h[6] / RR + drain_cond * drain_elev) / (1.0 / RL + 1.0 / RR + drain_cond);
  } else {
    s.h[3] = (s.h[0] / RL + s.h[6] / RR) / (1.0 / RL + 1.0 / RR);
  }
  const double QL = (s.h[0] - s.h[3]) / RL;  // from the west end into the middle
  const double QR = (s.h[3] - s.h[6]) / RR;  // from the middle to the east end
  s.h[1] = s.h[0] - QL / C[0];
  s.h[2] = s.h[1] - QL / C[1];
  s.h[4] = s.h[3] - QR / C[3];
  s.h[5] = s.h[4] - QR / C[4];
  s.rate = type == 's' ? -(QL - QR) : drain_on ? drain_cond * (drain_elev - s.h[3]) : 0.0;
  return s;
}

// Whether v carries no more than the observation's digits.
bool as_observed(double v) {
  char text[suite::kGenBufferSize];
  const char* end = suite::fmt_gen(text, v, suite::kObservationDigits);
  double back = 0.0;
  return suite::DREALREAD(std::string_view(text, static_cast<std::size_t>(end - text)), back) ==
             0 &&
         back == v;
}

int solve(const suite::CaseData& cd, const std::vector<double>& k, double drawdown,
          ensemble::FlowModel& model, ensemble::FlowValues& values, ensemble::FlowSolution& s,
          std::string& msg) {
  if (ensemble::flow_values(cd, model, kVertexHeads, k, drawdown, values, msg) != 0) return 1;
  return ensemble::solve_flow(model, values, s, msg);
}

TEST(FlowSolver, ChainOfCellsAsSolvedByHand) {
  struct Row {
    const char* name;
    char type;
    double drawdown;  // drain elevation WELL_TOP_ELEV - drawdown
    bool drain_on;
    int factorizations;
  };
  const std::vector<Row> rows = {
      {"well, drain taking water", 'w', 3.0, true, 1},
      // Above the head the cell would have without it: the drain falls dry.
      {"well, drain dry", 'w', -4.5, false, 2},
      {"spring", 's', 0.0, false, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const suite::CaseData cd = chain_case(row.type);
    ensemble::FlowModel model;
    ensemble::FlowValues values;
    ensemble::FlowSolution s;
    std::string msg;
    ASSERT_EQ(ensemble::set_up_flow_model(cd, model, msg), 0) << msg;
    EXPECT_EQ(model.cell.size(), row.type == 's' ? 4u : 5u);
    ASSERT_EQ(solve(cd, kChainK, row.drawdown, model, values, s, msg), 0) << msg;
    if (row.type == 'w') {
      EXPECT_EQ(values.drain_elevation, 5.0 - row.drawdown);
      EXPECT_EQ(values.drain_conductance,
                ensemble::as_written(suite::drain_conductance(cd, kChainK[3])));
    }
    const HandChain hand =
        solve_by_hand(row.type, values.drain_elevation, values.drain_conductance, row.drain_on);
    EXPECT_EQ(s.drain_on, row.drain_on);
    EXPECT_EQ(s.factorizations, row.factorizations);
    for (int i = 0; i < 7; ++i) {
      EXPECT_NEAR(s.head[static_cast<std::size_t>(7 + i)], hand.h[i], 1e-12) << "cell " << i + 1;
      EXPECT_EQ(s.head[static_cast<std::size_t>(i)], 1e30);
    }
    // The observation carries MODFLOW 6's rate to its digits.
    EXPECT_TRUE(as_observed(s.observed)) << s.observed;
    EXPECT_NEAR(s.observed, hand.rate, 1e-9 * std::fabs(hand.rate) + 1e-12);
    // Face flows: what leaves one cell enters the next; the east end takes
    // what reaches it, the well what its drain takes.
    const std::vector<double>& q = s.faces.q;
    for (int c = 7; c < 13; ++c) {
      const std::size_t k = static_cast<std::size_t>(c);
      EXPECT_EQ(q[4 * k + suite::FACE_EAST], -q[4 * (k + 1) + suite::FACE_WEST]);
      EXPECT_EQ(q[4 * k + suite::FACE_NORTH], 0.0);
      EXPECT_EQ(q[4 * k + suite::FACE_SOUTH], 0.0);
    }
    const double into_east_end = q[4 * 13 + suite::FACE_WEST];
    EXPECT_EQ(s.sink[13], into_east_end > 0.0 ? -into_east_end : 0.0);
    EXPECT_EQ(s.sink[7], 0.0);  // the west end feeds the aquifer
    EXPECT_EQ(s.sink[10] != 0.0, row.drain_on || (row.type == 's' && s.observed < 0.0));
  }
}

// Values enter as the realization's files carry them: nine significant
// digits. A conductivity or vertex head that differs beyond them gives the
// same bits.
TEST(FlowSolver, ValuesAsModflowReadsThem) {
  const suite::CaseData cd = chain_case('w');
  ensemble::FlowModel model;
  std::string msg;
  ASSERT_EQ(ensemble::set_up_flow_model(cd, model, msg), 0) << msg;
  ensemble::FlowValues v1, v2;
  ensemble::FlowSolution s1, s2;
  ASSERT_EQ(solve(cd, kChainK, 3.0, model, v1, s1, msg), 0) << msg;
  std::vector<double> k = kChainK;
  k[1] = 20.0000000004;
  ASSERT_EQ(ensemble::flow_values(cd, model, std::vector<double>{10.0000000003, 4.0, 10.0}, k,
                                  3.0000000002, v2, msg),
            0);
  ASSERT_EQ(ensemble::solve_flow(model, v2, s2, msg), 0) << msg;
  EXPECT_EQ(std::memcmp(s1.head.data(), s2.head.data(), 8 * s1.head.size()), 0);
  EXPECT_EQ(s1.observed, s2.observed);
}

TEST(FlowSolver, RefusesWhatModflowRefuses) {
  struct Row {
    const char* name;
    double k;
    std::string message;
  };
  const std::vector<Row> rows = {
      {"negative", -5.0,
       "Hydraulic conductivity -5.00000000 of the cell in row 2, column 3 is not positive."},
      {"zero", 0.0,
       "Hydraulic conductivity 0.00000000 of the cell in row 2, column 3 is not positive."},
      {"not a number", std::numeric_limits<double>::quiet_NaN(),
       "Hydraulic conductivity NaN of the cell in row 2, column 3 is not positive."},
  };
  const suite::CaseData cd = chain_case('w');
  ensemble::FlowModel model;
  std::string msg;
  ASSERT_EQ(ensemble::set_up_flow_model(cd, model, msg), 0) << msg;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<double> k = kChainK;
    k[2] = row.k;
    ensemble::FlowValues v;
    EXPECT_EQ(ensemble::flow_values(cd, model, kVertexHeads, k, 3.0, v, msg), 1);
    EXPECT_EQ(msg, row.message);
  }

  // Cells that no constant head reaches: the east half cut off, the well
  // at its end falling dry.
  suite::CaseData cut = chain_case('w');
  cut.IDOMAIN[10] = 0;
  cut.NACTIVE = 6;
  cut.NCHD = 1;
  cut.FEATURE_COL = 6;
  ASSERT_EQ(ensemble::set_up_flow_model(cut, model, msg), 0) << msg;
  ensemble::FlowValues v;
  ensemble::FlowSolution s;
  const std::vector<double> even(6, 5.0);
  ASSERT_EQ(ensemble::flow_values(cut, model, kVertexHeads, even, 3.0, v, msg), 0);
  EXPECT_EQ(ensemble::solve_flow(model, v, s, msg), 1);
  EXPECT_EQ(msg.rfind("The flow equations have no unique solution", 0), 0u) << msg;

  suite::CaseData outside = chain_case('w');
  outside.FEATURE_ROW = 1;
  EXPECT_EQ(ensemble::set_up_flow_model(outside, model, msg), 1);
  EXPECT_EQ(msg, "The well does not lie in an active cell.");
}

// A rectangle of nrow x ncol cells, its ring of boundary cells at heads
// interpolated between three vertex heads, the well in the middle, and a
// conductivity field of some contrast: a matrix large enough for the
// factorization's dense blocks.
suite::CaseData box_case(int nrow, int ncol) {
  suite::CaseData cd = chain_case('w');
  cd.NROW = nrow;
  cd.NCOL = ncol;
  cd.IDOMAIN.assign(static_cast<std::size_t>(nrow * ncol), 1);
  cd.NACTIVE = nrow * ncol;
  cd.CHDROW.clear();
  cd.CHDCOL.clear();
  cd.CHDVERT.clear();
  cd.BOUNDFAC1.clear();
  cd.BOUNDFAC2.clear();
  for (int r = 1; r <= nrow; ++r) {
    for (int c = 1; c <= ncol; ++c) {
      if (r != 1 && r != nrow && c != 1 && c != ncol) continue;
      cd.CHDROW.push_back(r);
      cd.CHDCOL.push_back(c);
      const double t = static_cast<double>(c - 1) / (ncol - 1);
      cd.CHDVERT.push_back(r <= nrow / 2 ? 1 : 2);
      cd.BOUNDFAC1.push_back(1.0 - t);
      cd.BOUNDFAC2.push_back(t);
    }
  }
  cd.NCHD = static_cast<int32_t>(cd.CHDROW.size());
  cd.FEATURE_ROW = nrow / 2;
  cd.FEATURE_COL = ncol / 2;
  return cd;
}

std::vector<double> box_k(int n, uint32_t seed) {
  std::vector<double> k(static_cast<std::size_t>(n));
  for (double& v : k) {
    seed = seed * 1664525u + 1013904223u;
    v = 1.0 + static_cast<double>(seed >> 8) / (1u << 24) * 99.0;
  }
  return k;
}

// A realization's bits do not depend on what the solver did before: a fresh
// model and one that has solved another realization give the same heads,
// face flows and flow.
TEST(FlowSolver, SameBitsWhateverWasSolvedBefore) {
  const suite::CaseData cd = box_case(60, 80);
  const std::vector<double> ka = box_k(cd.NACTIVE, 1), kb = box_k(cd.NACTIVE, 2);
  std::string msg;
  ensemble::FlowModel fresh, used;
  ASSERT_EQ(ensemble::set_up_flow_model(cd, fresh, msg), 0) << msg;
  ASSERT_EQ(ensemble::set_up_flow_model(cd, used, msg), 0) << msg;
  ensemble::FlowValues v;
  ensemble::FlowSolution a, b, again;
  ASSERT_EQ(solve(cd, ka, 1.0, fresh, v, a, msg), 0) << msg;
  ASSERT_EQ(solve(cd, kb, -50.0, used, v, b, msg), 0) << msg;  // the drain falls dry
  EXPECT_EQ(b.factorizations, 2);
  ASSERT_EQ(solve(cd, ka, 1.0, used, v, again, msg), 0) << msg;
  EXPECT_TRUE(a.drain_on);
  EXPECT_EQ(std::memcmp(a.head.data(), again.head.data(), 8 * a.head.size()), 0);
  EXPECT_EQ(std::memcmp(a.faces.q.data(), again.faces.q.data(), 8 * a.faces.q.size()), 0);
  EXPECT_EQ(a.observed, again.observed);
  // What enters the aquifer leaves it: the constant heads and the drain
  // balance to rounding.
  double net = 0.0, scale = 0.0;
  for (std::size_t c = 0; c < a.sink.size(); ++c) {
    const double* f = &a.faces.q[4 * c];
    if (static_cast<int32_t>(c) == fresh.feature) continue;
    if (fresh.unknown[c] < 0) {
      net += f[0] + f[1] + f[2] + f[3];
      scale += std::fabs(f[0]) + std::fabs(f[1]) + std::fabs(f[2]) + std::fabs(f[3]);
    }
  }
  EXPECT_NEAR(net, a.observed, 1e-9 * scale);
}

// The sample models, built by QUORLAN with tight closure and run by real
// MODFLOW 6 (flow and particle tracking), against the built-in engine on the
// same mean values: flow and travel times within 1e-6, every particle in
// the same class.
TEST(FlowAgreement, SampleModelsAgainstModflow6) {
  const std::string mf6 = e2e::mf6_path();
  const fs::path fixtures = e2e::mf6_fixtures();
  if (mf6.empty()) GTEST_SKIP() << "no MODFLOW 6 (mf6) on PATH or beside the project";
  if (fixtures.empty()) GTEST_SKIP() << "no MODFLOW 6 sample runs beside the project";
  for (const std::string name : {"well", "spring"}) {
    SCOPED_TRACE(name);
    e2e::Workdir dir;
    dir.copy_in(fixtures / name / "control.txt");
    std::string control = dir.read("control.txt");
    const std::size_t at = control.find("START CONTROL\n");
    ASSERT_NE(at, std::string::npos);
    control.insert(at + 14,
                   "  OUTER_DVCLOSE 1E-9\n  INNER_DVCLOSE 1E-10\n  INNER_RCLOSE 1E-6\n"
                   "  INNER_MAXIMUM 1000\n");
    dir.write("control.txt", control);
    ASSERT_EQ(dir.run("quorlan", {"control.txt", "case.bin"}).status, 0);
    dir.write("mfsim.nam", dir.read("mfsim.nam.part"));
    const e2e::RunResult run = dir.run_tool(mf6, {});
    ASSERT_EQ(run.status, 0) << run.out;

    suite::CaseData cd;
    std::string msg;
    ASSERT_EQ(suite::read_case_file(dir.file("case.bin").string(), cd, msg), 0) << msg;
    double theirs = 0.0;
    std::vector<double> their_times;
    int32_t missing = 0;
    ASSERT_EQ(ensemble::read_flow(dir.path().string(), cd, theirs, msg), 0) << msg;
    ASSERT_EQ(ensemble::read_travel_times(dir.path().string(), cd, their_times, missing, msg), 0)
        << msg;
    EXPECT_EQ(missing, 0);

    ensemble::Manifest m;
    m.model_type = cd.MODEL_TYPE;
    m.NVERT = cd.NVERT;
    m.NACTIVE = cd.NACTIVE;
    ensemble::InProcessEngine e;
    ASSERT_EQ(ensemble::set_up_in_process(cd, m, e, msg), 0) << msg;
    ensemble::RealizationResult ours;
    ASSERT_EQ(ensemble::compute_in_process(e, 1, ensemble::mean_inputs(cd, m), ours, msg), 0)
        << msg;
    EXPECT_NEAR(ours.flow, theirs, 1e-6 * std::fabs(theirs));
    ASSERT_EQ(ours.times.size(), their_times.size());
    int captured = 0;
    for (std::size_t p = 0; p < their_times.size(); ++p) {
      const bool a = ours.times[p] < 1e29, b = their_times[p] < 1e29;
      EXPECT_EQ(a, b) << "particle " << p + 1;
      if (a && b) {
        ++captured;
        EXPECT_NEAR(ours.times[p], their_times[p], 1e-6 * their_times[p]) << "particle " << p + 1;
      }
    }
    EXPECT_GT(captured, 100);
  }
}

}  // namespace
