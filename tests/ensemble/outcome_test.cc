#include "ensemble/outcome.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "common/casefile.h"
#include "common/console.h"
#include "tests/e2e/harness.h"
#include "tests/selvirn/track_bytes.h"

namespace {

using selvirn_test::le32;
using selvirn_test::le64;

// A grid of two rows and three columns, all active, well in row 2, column 2
// (cell 5).
suite::CaseData small_case() {
  suite::CaseData cd;
  cd.MODEL_TYPE = 'w';
  suite::set_text(cd.MODEL_NAME, "wellmodel");
  cd.NROW = 2;
  cd.NCOL = 3;
  cd.NACTIVE = 6;
  cd.FEATURE_ROW = 2;
  cd.FEATURE_COL = 2;
  cd.IDOMAIN.assign(6, 1);
  return cd;
}

// One record with the fields the travel-time rules read.
std::string record(int32_t irpt, int32_t icell, int32_t istatus, int32_t ireason, double trelease,
                   double t) {
  std::string s = le32(1) + le32(1) + le32(2) + le32(1);
  s += le32(irpt) + le32(1) + le32(icell) + le32(0) + le32(istatus) + le32(ireason);
  s += le64(trelease) + le64(t) + le64(1.0) + le64(2.0) + le64(0.5);
  s += std::string(40, ' ');
  return s;
}

bool times_of(const std::string& bytes, std::vector<double>& times, int32_t& missing,
              std::string& reason) {
  return ensemble::travel_times_from_records(reinterpret_cast<const unsigned char*>(bytes.data()),
                                             bytes.size(), small_case(), times, missing,
                                             reason) == 0;
}

TEST(TravelTimes, RulesPerParticle) {
  // 1: exits two cells, terminates in the well with no exit face: captured.
  // 2: terminates in the well as a weak sink, released at t = 10: captured.
  // 3: terminates in another cell (a boundary weak sink): not captured.
  // 4: stopped in the well cell at the maximum travel time (MODFLOW 6 gives
  //    status 10), before reaching the sink: not captured.
  // 5: terminated on release into a dry cell: not computed.
  // 6: no termination record: not computed.
  const std::string bytes = record(1, 1, 1, 1, 0.0, 3.0) + record(1, 4, 1, 1, 0.0, 9.0) +
                            record(1, 5, 5, 3, 0.0, 12.5) + record(2, 5, 3, 3, 10.0, 30.0) +
                            record(3, 3, 3, 3, 0.0, 7.0) + record(4, 5, 10, 3, 0.0, 100.0) +
                            record(5, 6, 8, 3, 0.0, 0.0) + record(6, 6, 1, 1, 0.0, 4.0);
  std::vector<double> times;
  int32_t missing = -1;
  std::string reason;
  ASSERT_TRUE(times_of(bytes, times, missing, reason)) << reason;
  const std::vector<double> expected = {12.5, 20.0, 1.0e30, 1.0e30, 1.1e40, 1.1e40};
  EXPECT_EQ(times, expected);
  EXPECT_EQ(missing, 1);
}

// A record with every field given, for the fields the rules above do not
// read.
std::string full_record(int32_t kper, int32_t imdl, int32_t ilay, int32_t irpt, int32_t icell,
                        int32_t istatus, int32_t ireason, double trelease, double t, double x) {
  std::string s = le32(kper) + le32(1) + le32(imdl) + le32(1);
  s += le32(irpt) + le32(ilay) + le32(icell) + le32(0) + le32(istatus) + le32(ireason);
  s += le64(trelease) + le64(t) + le64(x) + le64(2.0) + le64(0.5);
  s += std::string(40, ' ');
  return s;
}

// Files that are not MODFLOW 6's track file of this model, or in which no
// particle ended: the run fails with the reason, however normally MODFLOW 6
// said it ended.
TEST(TravelTimes, DamagedFilesFail) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::string end = record(1, 5, 5, 3, 0.0, 1.0);
  const std::string prefix = "The track file is not one of this model: its record 2 ";
  struct Case {
    const char* name;
    std::string bytes;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"cut record", end.substr(0, 100), "The track file ends in a cut record."},
      {"release point beyond the active cells", end + record(7, 5, 5, 3, 0.0, 1.0),
       prefix + "names release point 7 of 6."},
      {"release point 0", end + record(0, 5, 5, 3, 0.0, 1.0),
       prefix + "names release point 0 of 6."},
      {"cell outside the grid", end + record(2, 7, 1, 1, 0.0, 1.0),
       prefix + "names cell 7 of a grid of 6."},
      {"second layer", end + full_record(1, 2, 2, 2, 5, 1, 1, 0.0, 1.0, 1.0),
       prefix + "names layer 2 of a model of one layer."},
      {"stress period 0", end + full_record(0, 2, 1, 2, 5, 1, 1, 0.0, 1.0, 1.0),
       prefix + "names stress period 0, time step 1, model 2 and release package 1."},
      {"unknown status", end + record(2, 5, 11, 3, 0.0, 1.0),
       prefix + "has status 11, which MODFLOW 6 does not write."},
      {"unused status", end + record(2, 5, 4, 1, 0.0, 1.0),
       prefix + "has status 4, which MODFLOW 6 does not write."},
      {"unknown reason", end + record(2, 5, 1, 6, 0.0, 1.0),
       prefix + "has reason 6, which MODFLOW 6 does not write."},
      {"termination of an active particle", end + record(2, 5, 1, 3, 0.0, 1.0),
       prefix + "ends a track with status 1, which ends none."},
      {"time not a number", end + record(2, 5, 5, 3, 0.0, nan),
       prefix + "has release time 0.00000000 and time NaN."},
      {"time before the release", end + record(2, 5, 5, 3, 10.0, 4.0),
       prefix + "has release time 10.0000000 and time 4.00000000."},
      {"negative release time", end + record(2, 5, 5, 3, -1.0, 4.0),
       prefix + "has release time -1.00000000 and time 4.00000000."},
      {"position not finite", end + full_record(1, 2, 1, 2, 5, 1, 1, 0.0, 1.0, nan),
       prefix + "has a position that is not finite."},
      {"no termination record", record(1, 1, 1, 1, 0.0, 3.0) + record(2, 4, 1, 1, 0.0, 9.0),
       "The track file holds no termination record: no particle of the 6 was tracked to its "
       "end."},
      {"empty", "",
       "The track file holds no termination record: no particle of the 6 was tracked to its "
       "end."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> times;
    int32_t missing = 0;
    std::string reason;
    EXPECT_FALSE(times_of(c.bytes, times, missing, reason));
    EXPECT_EQ(reason, c.reason);
  }
}

// The real track files of the shared sample runs: every particle has its
// termination record, and the captured ones are those MODFLOW 6 ended in the
// well or spring cell.
TEST(TravelTimes, SampleRunsOfModflow6) {
  const std::filesystem::path fixtures = e2e::mf6_fixtures();
  if (fixtures.empty()) GTEST_SKIP() << "no MODFLOW 6 sample runs beside the project";
  struct Case {
    const char* folder;
    int32_t particles;
    int32_t captured;
    double flow;
  };
  for (const Case& c :
       {Case{"well", 1284, 383, 1421.964954}, Case{"spring", 1519, 613, 1517.421005}}) {
    SCOPED_TRACE(c.folder);
    const std::string dir = (fixtures / c.folder).string();
    suite::CaseData cd;
    std::string AMESSAGE;
    suite::FilePtr f = suite::open_file(dir + "/case.bin", "rb");
    ASSERT_TRUE(f);
    ASSERT_EQ(suite::READCASE(f.get(), "case.bin", cd, AMESSAGE), 0) << AMESSAGE;
    std::vector<double> times;
    int32_t missing = -1;
    std::string reason;
    ASSERT_EQ(ensemble::read_travel_times(dir, cd, times, missing, reason), 0) << reason;
    ASSERT_EQ(static_cast<int32_t>(times.size()), c.particles);
    EXPECT_EQ(missing, 0);
    int32_t captured = 0;
    for (double t : times) {
      EXPECT_TRUE(t < 1.0e30 || t == 1.0e30);
      if (t < 1.0e30) {
        ++captured;
        EXPECT_GE(t, 0.0);
      }
    }
    EXPECT_EQ(captured, c.captured);
    double flow = 0.0;
    ASSERT_EQ(ensemble::read_flow(dir, cd, flow, reason), 0) << reason;
    EXPECT_EQ(flow, c.flow);
    EXPECT_EQ(ensemble::judge_run(dir, 0, reason), 0) << reason;
  }
}

TEST(JudgeRun, ReasonsOfFailure) {
  e2e::Workdir dir;
  const std::string folder = dir.path().string();
  struct Case {
    const char* name;
    int wait_status;
    const char* lst;  // nullptr: no mfsim.lst
    const char* reason;
  };
  const std::vector<Case> cases = {
      // The CONTINUE option is echoed in every listing; it is no failure.
      {"success", 0,
       "    SIMULATION WILL CONTINUE EVEN IF THERE IS NONCONVERGENCE.\n"
       " Normal termination of simulation.\n",
       ""},
      {"exit status", 2 << 8, " Normal termination of simulation.\n",
       "MODFLOW 6 stopped with exit status 2 (see its mfsim.lst)."},
      {"signal", SIGSEGV, nullptr, "MODFLOW 6 was ended by signal 11."},
      {"no listing", 0, nullptr, "MODFLOW 6 wrote no mfsim.lst."},
      {"no normal termination", 0, " Solving...\n",
       "mfsim.lst does not report normal termination."},
      {"convergence failure under CONTINUE", 0,
       "  1.  Simulation convergence failure occurred 1 time(s).\n"
       " Normal termination of simulation.\n",
       "The flow solution did not converge (mfsim.lst reports a convergence failure)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(dir.file("mfsim.lst").c_str());
    if (c.lst != nullptr) dir.write("mfsim.lst", c.lst);
    std::string reason;
    EXPECT_EQ(ensemble::judge_run(folder, c.wait_status, reason) == 0, *c.reason == '\0');
    EXPECT_EQ(reason, c.reason);
  }
}

}  // namespace
