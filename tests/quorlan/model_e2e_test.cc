// QUORLAN run whole on the control files of the MODFLOW 6 sample runs: the
// screen transcript, and every file it writes against the files MODFLOW 6
// was run on, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/quorlan/sample_runs.h"

namespace {

namespace fs = std::filesystem;

// Copies only control.txt into a fresh directory and runs the quorlan binary with control.txt and
// case.bin as arguments. The expected transcript is the banner, the two reading lines, then the
// part built by model_screen. control.txt is passed as an extra because quorlan_files leaves it
// out of the expected list.
void run_sample(const std::string& folder, const std::string& model_screen) {
  const fs::path fixtures = e2e::mf6_fixtures();
  // GTEST_SKIP returns from run_sample, so nothing after it runs and the calling test is reported
  // as skipped.
  if (fixtures.empty()) GTEST_SKIP() << "MODFLOW 6 sample runs not available";
  const fs::path sample = fixtures / folder;
  e2e::Workdir dir;
  dir.copy_in(sample / "control.txt");
  const e2e::RunResult r = dir.run("quorlan", {"control.txt", "case.bin"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            e2e::banner("QUORLAN") +
                e2e::screen({" - reading file control.txt...", " - file control.txt read ok."}) +
                model_screen);
  quorlan_test::expect_same_files(dir, sample, {"control.txt"});
}

TEST(QuorlanSampleRuns, WellModel) {
  run_sample("well", quorlan_test::model_screen(
                         "wellmodel",
                         {"   Number of rows         = 39", "   Number of columns      = 48",
                          "   Number of active cells = 1284"},
                         "_well.drn",
                         " See file wellmodel_well.drn.obs.csv for calculated well pumping rate."));
}

TEST(QuorlanSampleRuns, SpringModel) {
  run_sample("spring",
             quorlan_test::model_screen(
                 "springmodel",
                 {"   Number of rows         = 44", "   Number of columns      = 51",
                  "   Number of active cells = 1519"},
                 "_spring.chd", " See file springmodel_spring.chd.obs.csv for springflow."));
}

// Only the first occurrence is replaced. A missing search text fails the test through EXPECT_NE,
// but the text is still returned unchanged, so that case runs on the unmodified control file.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The well sample's control file with one piece of text replaced.
std::string well_control(const std::string& from, const std::string& to) {
  // The fixture is read afresh on each call; callers check for the fixtures first, as the test
  // below does before it builds its cases.
  return replaced(quorlan_test::read_file(e2e::mf6_fixtures() / "well" / "control.txt"), from, to);
}

TEST(QuorlanModelFaults, PolygonAndFeatureChecksInStageOrder) {
  if (e2e::mf6_fixtures().empty()) GTEST_SKIP() << "MODFLOW 6 sample runs not available";
  // These match the third and fourth vertex lines of the well control file exactly, leading spaces
  // and newline included, so replaced can find them.
  const std::string v3 = "    1300   100   55   53   57   0.8\n";
  const std::string v4 = "    1510   700   52   50   54   0.8\n";
  const std::string f1 =
      " The boundary polygon defined in the MODEL_BOUNDARY_HEADS block is not a \n"
      "   simple polygon. Two edges cross or an edge folds back over an adjacent \n"
      "   edge.\n";
  const std::string f2 =
      " Vertices (other than the first and the last) are duplicated in the boundary \n"
      "   polygon defined in the MODEL_BOUNDARY_HEADS block.\n";
  const std::string f3 =
      " The well defined in the WELL block is not located within the head boundary \n"
      "   polygon defined in the MODEL_BOUNDARY_HEADS block.\n";
  // Inserts a copy of vertex 2 (500, 10) after vertex 3, giving a duplicate that is neither the
  // first nor the last vertex.
  const std::string repeated = well_control(v3, v3 + "    500   10   60   58   62   1.0\n");
  // Every case expects status 1, the message right after the reading line, and no file but
  // control.txt. In "well on a vertex", (500, 10) is vertex 2, so a well on the boundary counts as
  // outside.
  const struct {
    const char* name;
    std::string control;
    std::string message;
  } cases[] = {
      {"vertices 3 and 4 swapped, edges cross", well_control(v3 + v4, v4 + v3), f1},
      {"vertex repeated", repeated, f2},
      // The polygon is checked before the well.
      {"vertex repeated and well outside", replaced(repeated, "WELL_X 820", "WELL_X 9820"), f2},
      {"well outside", well_control("WELL_X 820", "WELL_X 9820"), f3},
      {"well on a vertex", well_control("WELL_X 820\n  WELL_Y 610", "WELL_X 500\n  WELL_Y 10"), f3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::Workdir dir;
    dir.write("control.txt", c.control);
    const e2e::RunResult r = dir.run("quorlan", {"control.txt", "case.bin"});
    EXPECT_EQ(r.status, 1);
    // The "read ok" line never appears: these checks stop the run while the control file is being
    // read, before any grid summary.
    EXPECT_EQ(r.out, e2e::banner("QUORLAN") + " - reading file control.txt...\n\n" + c.message);
    EXPECT_EQ(dir.files(), std::vector<std::string>{"control.txt"});
  }
}

// Here the reading checks pass and the grid is built, so the summary matches the well sample. The
// well-to-edge check then stops the run after the two grid files and before mfsim.nam and
// case.bin.
TEST(QuorlanModelFaults, WellNextToTheBoundaryLeavesTheGridFilesAndNoCaseFile) {
  if (e2e::mf6_fixtures().empty()) GTEST_SKIP() << "MODFLOW 6 sample runs not available";
  e2e::Workdir dir;
  // Inside the polygon, one cell in from its eastern corner, vertex 4 (1510, 700).
  dir.write("control.txt", well_control("WELL_X 820\n  WELL_Y 610", "WELL_X 1480\n  WELL_Y 700"));
  const e2e::RunResult r = dir.run("quorlan", {"control.txt", "case.bin"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            e2e::banner("QUORLAN") +
                e2e::screen({
                    " - reading file control.txt...",
                    " - file control.txt read ok.",
                    "",
                    " Some model grid specifications:-",
                    "   Number of rows         = 39",
                    "   Number of columns      = 48",
                    "   Number of active cells = 1284",
                    "",
                    " - file wellmodel.spc written ok.",
                    " - file wellmodel_idomain.inf written ok.",
                    "",
                    " The well is located too close to the edge of the active part of the model ",
                    "   domain.",
                }));
  EXPECT_EQ(dir.files(),
            (std::vector<std::string>{"control.txt", "wellmodel.spc", "wellmodel_idomain.inf"}));
}

}  // namespace
