// The grid and writer stages on the sample problems, filled by hand, against
// the MODFLOW 6 input files of the sample runs, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/numfmt.h"
#include "tests/e2e/harness.h"
#include "tests/quorlan/hand_states.h"
#include "tests/quorlan/sample_runs.h"

namespace {

namespace fs = std::filesystem;
using quorlan::QuorlanState;

// The stages from the grid on, with the state the reader would have left.
void check_sample(QuorlanState st, const std::string& folder, const std::string& screen) {
  // The state is taken by value, so run_stages sets the folder on a copy. ASSERT_EQ stops before
  // the screen and file comparisons and prints AMESSAGE. No extras are passed, so the run
  // directory must hold exactly the fixture's QUORLAN files.
  const fs::path fixtures = e2e::mf6_fixtures();
  if (fixtures.empty()) GTEST_SKIP() << "MODFLOW 6 sample runs not available";
  quorlan_test::StageRun run;
  quorlan_test::run_stages(st, quorlan_test::Stages::all, run);
  ASSERT_EQ(run.status, 0) << run.AMESSAGE;
  EXPECT_EQ(run.screen, screen);
  quorlan_test::expect_same_files(run.dir, fixtures / folder);
}

TEST(SampleModels, WellModelMatchesTheSampleRunInputs) {
  check_sample(
      quorlan_test::sample_well(), "well",
      quorlan_test::model_screen(
          "wellmodel",
          {"   Number of rows         = 39", "   Number of columns      = 48",
           "   Number of active cells = 1284"},
          "_well.drn", " See file wellmodel_well.drn.obs.csv for calculated well pumping rate."));
}

TEST(SampleModels, SpringModelMatchesTheSampleRunInputs) {
  check_sample(quorlan_test::sample_spring(), "spring",
               quorlan_test::model_screen(
                   "springmodel",
                   {"   Number of rows         = 44", "   Number of columns      = 51",
                    "   Number of active cells = 1519"},
                   "_spring.chd", " See file springmodel_spring.chd.obs.csv for springflow."));
}

// A spring in the middle of a rectangle, all stages run.
void spring_model(double x1, double y1, double width, quorlan_test::Stages stages,
                  quorlan_test::StageRun& run) {
  // The spring is at the rectangle's centre with elevation 55, and all four vertices carry the
  // same heads. EXPECT_EQ rather than ASSERT_EQ lets the caller go on to inspect whatever files
  // were written.
  QuorlanState st = quorlan_test::spring_state(x1 / 2, y1 / 2, 55);
  quorlan_test::set_polygon(st, {{0, 0, 60, 58, 62, 1},
                                 {x1, 0, 60, 58, 62, 1},
                                 {x1, y1, 60, 58, 62, 1},
                                 {0, y1, 60, 58, 62, 1}});
  st.cd.GRID_CELL_WIDTH = width;
  quorlan_test::run_stages(st, stages, run);
  EXPECT_EQ(run.status, 0) << run.AMESSAGE;
}

TEST(ArrayLayouts, IdomainRowsLongerThan200ValuesContinueOnTheNextLine) {
  // 250 columns by 11 rows.
  quorlan_test::StageRun run;
  // 2490/10 is 249 and 100/10 is 10, yet the grid has 250 columns and 11 rows: one cell more than
  // the extent divided by the width in each direction.
  spring_model(2490, 100, 10, quorlan_test::Stages::grid, run);
  const std::vector<std::string> lines = e2e::lines_of(run.dir.read("springmodel_idomain.inf"));
  // Each of the 11 rows takes two lines, 200 values and then the remaining 50, giving 22 lines.
  ASSERT_EQ(lines.size(), 22u);
  for (std::size_t n = 0; n < lines.size(); n += 2) {
    // Every value takes three characters: 200 × 3 = 600 and 50 × 3 = 150.
    EXPECT_EQ(lines[n].size(), 600u);
    EXPECT_EQ(lines[n + 1].size(), 150u);
  }
  // Row 1 lies on the northern edge; row 2 is active from column 2 to 249.
  std::string zeros;
  for (int n = 0; n < 200; ++n) zeros += "  0";
  EXPECT_EQ(lines[0], zeros);
  EXPECT_EQ(lines[2].substr(0, 9), "  0  1  1");
  // lines[3] holds row 2's columns 201 to 250; substr(141) is its last 9 characters, the values of
  // columns 248, 249 and 250.
  EXPECT_EQ(lines[3].substr(141), "  1  1  0");
}

TEST(FixedFields, ValuesTooWideAreWrittenWholeAndTheRestKeepTheirLayout) {
  // Cells of 1e8 on a square of 4e9: XORIGIN -5e7 needs 13 columns of the
  // 12, release coordinates of 3.95e9 need 14 of the 13.
  quorlan_test::StageRun run;
  // 4e9/1e8 is 40, so the grid is 41 by 41 cells.
  spring_model(4.0e9, 4.0e9, 1.0e8, quorlan_test::Stages::all, run);
  const std::vector<std::string> dis = e2e::lines_of(run.dir.read("springmodel.dis"));
  EXPECT_EQ(dis[2], "    XORIGIN  -50000000.000");
  EXPECT_EQ(dis[3], "    YORIGIN  -50000000.000");
  // ANGROT fits its field and shows the layout that the two wider values overrun.
  EXPECT_EQ(dis[4], "    ANGROT          0.000");
  const std::vector<std::string> spc = e2e::lines_of(run.dir.read("springmodel.spc"));
  // The top edge is YORIGIN plus 41 rows of 1e8: -5e7 + 4.1e9 = 4.05e9.
  EXPECT_EQ(spc[1], " -50000000.0000  4050000000.0000         0.000");
  const std::vector<std::string> prp = e2e::lines_of(run.dir.read("springmodel.prp"));
  // Row 2, column 2 is the first active cell, row 2, column 40 the 39th.
  EXPECT_EQ(prp[11],
            "       1       1       2       2  150000000.000  3950000000.000  "
            "        0.500");
  EXPECT_EQ(prp[11 + 38],
            "      39       1       2      40  3950000000.000  3950000000.000  "
            "        0.500");
}

TEST(FixedFields, NumbersFillingTheirFieldStaySeparate) {
  // 21 rows by 10001 columns: NCOL fills its five columns.
  quorlan_test::StageRun run;
  spring_model(10000, 20, 1, quorlan_test::Stages::grid, run);
  // 20/1 and 10000/1 give 21 rows and 10001 columns; the five-digit NCOL still gets a space before
  // it.
  EXPECT_EQ(e2e::lines_of(run.dir.read("springmodel.spc"))[0], "   21 10001");
  char buf[32];
  // The return value is the count of characters written and gives the string length. With width 8,
  // eight digits get one leading space (9 characters), seven digits are padded to 8, and 27 in
  // width 5 is padded to "   27".
  EXPECT_EQ(std::string(buf, suite::fmt_int_after_number(buf, 12345678, 8)), " 12345678");
  EXPECT_EQ(std::string(buf, suite::fmt_int_after_number(buf, 1234567, 8)), " 1234567");
  EXPECT_EQ(std::string(buf, suite::fmt_int_after_number(buf, 27, 5)), "   27");
}

TEST(WritingFaults, AFileThatCannotBeCreatedStopsTheRun) {
  QuorlanState st = quorlan_test::sample_well();
  quorlan_test::StageRun run;
  // A directory at the .tdis path makes that file impossible to open for writing. It stays in the
  // listing below because the directory itself exists.
  std::filesystem::create_directory(run.dir.file("wellmodel.tdis"));
  quorlan_test::run_stages(st, quorlan_test::Stages::all, run);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.AMESSAGE, "Cannot write to file wellmodel.tdis.");
  const std::vector<std::string> screen = e2e::lines_of(run.screen);
  // Files are written in model_screen's order, so .exg is the last one finished before .tdis.
  EXPECT_EQ(screen.back(), " - file wellmodel.exg written ok.");
  EXPECT_EQ(run.dir.files(), (std::vector<std::string>{
                                 "mfsim.nam", "mfsim.nam.nopart", "mfsim.nam.part", "wellmodel.exg",
                                 "wellmodel.spc", "wellmodel.tdis", "wellmodel_idomain.inf"}));
}

TEST(WritingFaults, ACaseFileThatCannotBeCreatedComesAfterEveryModelFile) {
  QuorlanState st = quorlan_test::sample_well();
  // The directory nodir does not exist inside the run directory, so only the case file fails.
  st.casefile = "nodir/case.bin";
  quorlan_test::StageRun run;
  quorlan_test::run_stages(st, quorlan_test::Stages::all, run);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.AMESSAGE, "Cannot write to file nodir/case.bin.");
  // .prp is the last model file in model_screen's order.
  EXPECT_EQ(e2e::lines_of(run.screen).back(), " - file wellmodel.prp written ok.");
  // 24 = .spc and _idomain.inf, three mfsim files, nine model files, the feature file and its
  // .obs, and eight more model files.
  EXPECT_EQ(run.dir.files().size(), 24u);
}

}  // namespace
