/*
 * Runs the fentisk program end to end, each case in a fresh e2e::Workdir, and compares exit
 * status, screen text and CSV bytes. Small well and spring cases check values traced from seed 1.
 * Lists of argument sets check which command lines are refused, with the usage text, no file and
 * status 0, and which spellings give the same file as a reference run. Further cases check
 * failures that stop a run with status 1, replacement of an existing file, rows continued past
 * 10000 values, and byte-identical reruns of shared sample cases.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/fields/fields_case.h"

namespace {

// Refused command lines print this text right after the banner.
const std::string kUsage = e2e::screen({
    " FENTISK is run using the command: ",
    " FENTISK casefile csvfile delfile nreal [iseed]",
    "",
    " where",
    "",
    "    casefile is a case file written by QUORLAN,",
    "    csvfile  is a stochastic CSV file written by this program,",
    "    delfile  is \"delcsv\" or \"nodelcsv\",",
    "    nreal    is the number of realizations to generate, and",
    "    iseed    is an optional integer random number seed.",
});

std::string banner() { return e2e::banner("FENTISK"); }

// The screen of a run that reads case.bin and writes out.csv.
std::string run_screen(std::initializer_list<std::string_view> progress) {
  std::string s =
      banner() + e2e::screen({" - reading file case.bin...", " - file case.bin read ok.", "",
                              " - generating stochastic fields..."});
  s += e2e::screen(progress);
  s += e2e::screen({"", " - writing file out.csv...", " - file out.csv written ok."});
  return s;
}

// 2 x 3 grid, corner cells (global numbers 1 and 6) inactive; only the
// drawdown is random (uniform between 1 and 3).
suite::CaseData well_case() {
  suite::CaseData cd = fields_test::make_case(2, 3, 10.0, 'w');
  cd.DRAWDOWN_MIN = 1.0;
  cd.DRAWDOWN_MAX = 3.0;
  return cd;
}

// A fatal failure inside this void helper ends only the helper; the calling test still runs the
// program.
void put_case(const e2e::Workdir& dir, const suite::CaseData& cd) {
  ASSERT_TRUE(fields_test::write_case(cd, dir.file("case.bin")));
}

// Seed 1 starts the stream with 0.9999996838159714 and 0.9745196331451482:
// drawdowns 1 + 2u are 2.99999937 and 2.94903927.
TEST(FentiskRun, WellFileWithoutHeterogeneity) {
  e2e::Workdir dir;
  put_case(dir, well_case());
  const auto r = dir.run("fentisk", {"case.bin", "out.csv", "nodelcsv", "2", "1"});
  EXPECT_EQ(r.status, 0);
  // With two realizations only the progress line for #1 appears.
  EXPECT_EQ(r.out, run_screen({" - working on K and porosity fields #1"}));
  // Without heterogeneity every realization has K 1e-4 and porosity 0.25. There are kcell and
  // pcell rows only for active cells 2 to 5, and head5 repeats head1.
  EXPECT_EQ(dir.read("out.csv"),
            "Variable,1,2\n"
            "head1,50.0000000,50.0000000\n"
            "head2,51.0000000,51.0000000\n"
            "head3,52.0000000,52.0000000\n"
            "head4,53.0000000,53.0000000\n"
            "head5,50.0000000,50.0000000\n"
            "kcell2,1.000000000E-04,1.000000000E-04\n"
            "kcell3,1.000000000E-04,1.000000000E-04\n"
            "kcell4,1.000000000E-04,1.000000000E-04\n"
            "kcell5,1.000000000E-04,1.000000000E-04\n"
            "pcell2,0.250000000,0.250000000\n"
            "pcell3,0.250000000,0.250000000\n"
            "pcell4,0.250000000,0.250000000\n"
            "pcell5,0.250000000,0.250000000\n"
            "drawdown,2.99999937,2.94903927\n"
            "obs_wflow,800.000000,800.000000\n");
}

// The spring flow is a truncated normal draw: with seed 1,
// sqrt(-2 ln u1) * 10 * cos(2pi u2) + 120 = 120.007850.
TEST(FentiskRun, SpringFileOfOneRealization) {
  e2e::Workdir dir;
  // A 1 x 3 spring case has no drawdown row and closes with obs_sflow; only cell 2 gets kcell and
  // pcell rows.
  suite::CaseData cd = fields_test::make_case(1, 3, 10.0, 's');
  cd.FLOW_MIN = 100.0;
  // The draw 120.007850 lies inside [100, 140], so it is kept as drawn.
  cd.FLOW_MAX = 140.0;
  put_case(dir, cd);
  const auto r = dir.run("fentisk", {"case.bin", "out.csv", "delcsv", "1", "1"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(
      dir.read("out.csv"),
      "Variable,1\n"
      "head1,50.0000000\nhead2,51.0000000\nhead3,52.0000000\nhead4,53.0000000\nhead5,50.0000000\n"
      "kcell2,1.000000000E-04\n"
      "pcell2,0.250000000\n"
      "obs_sflow,120.007850\n");
}

TEST(FentiskRun, UnacceptableCommandLinesPrintTheUsage) {
  // The list holds wrong argument counts (0, 3 and 6), an unknown delete word, counts that are not
  // plain integers or are too large, non-integer seeds, fields of 21 characters and file names of
  // 257 characters. Some shorter forms of these same values are accepted in the next test.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"case.bin", "out.csv", "delcsv"},
      {"case.bin", "out.csv", "delcsv", "2", "1", "extra"},
      {"case.bin", "out.csv", "delete", "2"},
      {"case.bin", "out.csv", "delcsv", "abc"},
      {"case.bin", "out.csv", "delcsv", "2.5"},
      {"case.bin", "out.csv", "delcsv", ""},
      {"case.bin", "out.csv", "delcsv", "99999999999"},
      {"case.bin", "out.csv", "delcsv", "2", "seed"},
      {"case.bin", "out.csv", "delcsv", "2", "1e3"},
      {"case.bin", "out.csv", "delcsv", std::string(20, ' ') + "2"},
      {"case.bin", "out.csv", "delcsv", "2", std::string(21, '1')},
      {"case.bin", "out.csv", " delcsv", "2"},
      {"case.bin", "out.csv", "nodelcsvnodelcsvnodel", "2"},
      {std::string(257, 'c'), "out.csv", "delcsv", "2"},
      {"case.bin", std::string(257, 'o'), "delcsv", "2"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(testing::Message() << args.size() << " arguments"
                                    << (args.size() > 3 ? ", '" + args[3] + "'" : std::string()));
    e2e::Workdir dir;
    put_case(dir, well_case());
    const auto r = dir.run("fentisk", args);
    // A refused command line still exits with 0 and leaves only case.bin in the directory.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner() + kUsage);
    EXPECT_EQ(dir.files(), std::vector<std::string>{"case.bin"});
  }
}

// Every accepted spelling of the same request writes the same file.
TEST(FentiskRun, AcceptedSpellingsOfTheSameRun) {
  e2e::Workdir base;
  put_case(base, well_case());
  // The reference run has 3 realizations and no seed; out.csv is absent, so the delete word does
  // not matter.
  ASSERT_EQ(base.run("fentisk", {"case.bin", "out.csv", "delcsv", "3"}).status, 0);
  const std::string expected = base.read("out.csv");

  // The delete word is matched without regard to case, and NoDelFile and delfile are also
  // accepted. The count is read up to a comma, slash or space, and leading blanks and a plus sign
  // are allowed. Seeds 1111, -1111, empty, blank and " 1111,7" all match the run with no seed.
  const std::vector<std::vector<std::string>> same = {
      {"DELCSV", "3"},
      {"NoDelFile", "3"},
      {"delfile", "3"},
      {"nodelcsv", " 3"},
      {"nodelcsv", "3,"},
      {"nodelcsv", "3/"},
      {"nodelcsv", "3 2"},
      {"nodelcsv", "+3"},
      {"nodelcsv", "3", "1111"},
      {"nodelcsv", "3", "-1111"},
      {"nodelcsv", "3", ""},
      {"nodelcsv", "3", "   "},
      {"nodelcsv", "3", " 1111,7"},
  };
  for (const auto& tail : same) {
    SCOPED_TRACE(testing::Message() << tail[0] << " '" << tail[1] << "'"
                                    << (tail.size() > 2 ? " '" + tail[2] + "'" : std::string()));
    e2e::Workdir dir;
    put_case(dir, well_case());
    std::vector<std::string> args = {"case.bin", "out.csv"};
    args.insert(args.end(), tail.begin(), tail.end());
    const auto r = dir.run("fentisk", args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.read("out.csv"), expected);
  }

  e2e::Workdir other;
  put_case(other, well_case());
  // Seed 1112 gives a different file, so the matches above do not come from the seed being
  // ignored.
  ASSERT_EQ(other.run("fentisk", {"case.bin", "out.csv", "delcsv", "3", "1112"}).status, 0);
  EXPECT_NE(other.read("out.csv"), expected);
}

TEST(FentiskRun, FailuresBeforeGeneration) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    bool with_case;
    bool csv_exists;
    std::string screen;
  };
  const std::string reading = " - reading file case.bin...";
  // A bad count is rejected before the case file is read, since no reading line appears. A missing
  // case file fails after the reading line.
  const std::vector<Row> rows = {
      {"no realizations",
       {"case.bin", "out.csv", "delcsv", "0"},
       true,
       false,
       e2e::screen({"", " NREAL supplied on the command line must be 1 or greater."})},
      {"negative count",
       {"case.bin", "out.csv", "delcsv", "-4"},
       true,
       false,
       e2e::screen({"", " NREAL supplied on the command line must be 1 or greater."})},
      // The existing file is found before the (missing) case file is opened.
      {"existing csv file",
       {"case.bin", "out.csv", "nodelcsv", "2"},
       false,
       true,
       e2e::screen({"", " Cannot proceed with execution. File out.csv aready exists."})},
      {"missing case file",
       {"case.bin", "out.csv", "delcsv", "2"},
       false,
       false,
       e2e::screen({reading, "", " Cannot open file case.bin."})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    e2e::Workdir dir;
    if (row.with_case) put_case(dir, well_case());
    if (row.csv_exists) dir.write("out.csv", "keep me\n");
    const auto r = dir.run("fentisk", row.args);
    // Each failure exits with 1. out.csv exists only where the row created it, and its contents
    // are left unchanged.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner() + row.screen);
    EXPECT_EQ(dir.exists("out.csv"), row.csv_exists);
    if (row.csv_exists) {
      EXPECT_EQ(dir.read("out.csv"), "keep me\n");
    }
  }
}

TEST(FentiskRun, CaseFileOfAnotherVersionAndUnwritableCsvFile) {
  {
    e2e::Workdir dir;
    put_case(dir, well_case());
    std::string bytes = dir.read("case.bin");
    // The expected message shows that overwriting the first four bytes of the case file trips the
    // version check.
    bytes.replace(0, 4, "2.01");
    dir.write("case.bin", bytes);
    const auto r = dir.run("fentisk", {"case.bin", "out.csv", "delcsv", "2"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner() + e2e::screen({" - reading file case.bin...", "",
                                             " Version number for QUORLAN that wrote case file "
                                             "case.bin differs from that ",
                                             "   of this program."}));
  }
  {
    e2e::Workdir dir;
    put_case(dir, well_case());
    // With delcsv an existing path is allowed, so the run reads the case and fails only when it
    // opens the directory for writing.
    std::filesystem::create_directory(dir.file("out.csv"));
    const auto r = dir.run("fentisk", {"case.bin", "out.csv", "delcsv", "2"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              banner() + e2e::screen({" - reading file case.bin...", " - file case.bin read ok.",
                                      "", " Cannot write to file out.csv."}));
  }
}

// Centres off the grid used to send the run silently to direct sums, 800
// times slower on 200 x 200 cells, for fields that LOBRADE then draws on
// another geometry; such a file is damaged and refused.
TEST(FentiskRun, CaseFileWithCentresOffTheGridIsRefused) {
  e2e::Workdir dir;
  suite::CaseData cd = well_case();
  // Moving one column centre a quarter cell off the grid makes reading fail before any CSV file is
  // created.
  cd.XC[1] += 0.25 * cd.GRID_CELL_WIDTH;
  put_case(dir, cd);
  const auto r = dir.run("fentisk", {"case.bin", "out.csv", "delcsv", "2"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, banner() + e2e::screen({" - reading file case.bin...", "",
                                           " Error reading case data from file case.bin."}));
  EXPECT_FALSE(dir.exists("out.csv"));
}

TEST(FentiskRun, ReplacesAnExistingFileWhenAllowed) {
  e2e::Workdir dir;
  put_case(dir, well_case());
  // The old content is longer than the new file, so finding no 'x' shows the file is truncated,
  // not overwritten in place. DelCsv in mixed case is accepted.
  dir.write("out.csv", std::string(100000, 'x'));
  const auto r = dir.run("fentisk", {"case.bin", "out.csv", "DelCsv", "2", "1"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(e2e::lines_of(dir.read("out.csv")).back(), "obs_wflow,800.000000,800.000000");
  EXPECT_EQ(dir.read("out.csv").find('x'), std::string::npos);
}

// Cells 1e-90 wide: the squared cell area underflows and no cell gets any
// weight. The run stops in the first realization; the file stays empty.
TEST(FentiskRun, IntegrationWithoutWeightStopsTheRun) {
  e2e::Workdir dir;
  suite::CaseData cd = fields_test::make_case(3, 4, 1e-90, 'w');
  cd.GRID_XLEFT = cd.GRID_YTOP = 0.0;
  cd.XC = {0.5e-90, 1.5e-90, 2.5e-90, 3.5e-90};
  cd.YC = {-0.5e-90, -1.5e-90, -2.5e-90};
  // Following the bench case's use of this helper, this sets a correlation length of three cells,
  // anisotropy 1 and bearing 0.
  fields_test::add_heterogeneity(cd, 3e-90, 1.0, 0.0);
  put_case(dir, cd);
  const auto r = dir.run("fentisk", {"case.bin", "out.csv", "delcsv", "12"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      r.out,
      banner() + e2e::screen({
                     " - reading file case.bin...",
                     " - file case.bin read ok.",
                     "",
                     " - generating stochastic fields...",
                     " - working on K and porosity fields #1",
                     "",
                     " AHMAX is too small and/or HANIS is too high. Spatial integration that is ",
                     "   necessary for construction of random field cannot take place.",
                 }));
  // The CSV file is created before generation and stays empty once the run stops.
  EXPECT_TRUE(dir.exists("out.csv"));
  EXPECT_EQ(dir.read("out.csv"), "");
}

// Past 10000 values a row goes on in the next line, each value still after
// its comma; the header follows the same rule.
TEST(FentiskRun, RowsLongerThanTenThousandValuesContinue) {
  e2e::Workdir dir;
  // One active cell and 10001 realizations give one value past the 10000 limit in every row.
  put_case(dir, fields_test::make_case(1, 1, 10.0, 'w'));
  const auto r = dir.run("fentisk", {"case.bin", "out.csv", "delcsv", "10001"});
  ASSERT_EQ(r.status, 0);
  const auto lines = e2e::lines_of(dir.read("out.csv"));
  // header, 5 heads, kcell1, pcell1, drawdown, obs_wflow: two lines each
  ASSERT_EQ(lines.size(), 20u);
  std::string header = "Variable";
  for (int i = 1; i <= 10000; ++i) {
    header += ',';
    header += std::to_string(i);
  }
  EXPECT_EQ(lines[0], header);
  // The continuation line has no name and starts with the comma before value 10001.
  EXPECT_EQ(lines[1], ",10001");
  std::string pcell = "pcell1";
  for (int i = 1; i <= 10000; ++i) pcell += ",0.250000000";
  // Each row takes two lines: header 0-1, heads 2-11, kcell1 12-13, pcell1 14-15, drawdown 16-17
  // and obs_wflow 18-19.
  EXPECT_EQ(lines[14], pcell);
  EXPECT_EQ(lines[15], ",0.250000000");
  EXPECT_EQ(lines[19], ",800.000000");
}

// The shared MODFLOW 6 sample cases: progress lines, the closing rows of each
// model type, the closed polygon, and the same bytes from a second run.
TEST(FentiskRun, SampleCasesAreReproducible) {
  const std::filesystem::path fixtures = e2e::mf6_fixtures();
  // Without the sample fixtures the test is skipped rather than failed.
  if (fixtures.empty()) GTEST_SKIP() << "no MODFLOW 6 sample runs";
  struct Sample {
    const char* folder;
    std::size_t nvert, nactive;
    std::vector<std::string> closing;
  };
  for (const Sample& s : {Sample{"well", 7, 1284, {"drawdown", "obs_wflow"}},
                          Sample{"spring", 7, 1519, {"obs_sflow"}}}) {
    SCOPED_TRACE(s.folder);
    e2e::Workdir dir;
    dir.copy_in(fixtures / s.folder / "case.bin");
    const auto first = dir.run("fentisk", {"case.bin", "out.csv", "delcsv", "20", "4711"});
    ASSERT_EQ(first.status, 0);
    // With 20 realizations, progress lines appear for #1, #5, #10 and #20.
    EXPECT_EQ(first.out, run_screen({" - working on K and porosity fields #1",
                                     " - working on K and porosity fields #5",
                                     " - working on K and porosity fields #10",
                                     " - working on K and porosity fields #20"}));
    const std::string csv = dir.read("out.csv");
    const auto lines = e2e::lines_of(csv);
    // The count is the header, one row per vertex, kcell and pcell rows per active cell, and the
    // closing rows; for the well sample that is 1 + 7 + 2568 + 2 = 2578.
    ASSERT_EQ(lines.size(), 1 + s.nvert + 2 * s.nactive + s.closing.size());
    // This keeps everything from the first comma, so rows are compared without their names.
    const auto values = [](const std::string& line) { return line.substr(line.find(',')); };
    // The last head row repeats the first, closing the polygon.
    EXPECT_EQ(values(lines[s.nvert]), values(lines[1]));
    for (std::size_t i = 0; i < s.closing.size(); ++i) {
      const std::string& line = lines[1 + s.nvert + 2 * s.nactive + i];
      EXPECT_EQ(line.substr(0, line.find(',')), s.closing[i]);
    }
    // A second run with the same seed 4711, replacing the file, must give identical bytes.
    const auto second = dir.run("fentisk", {"case.bin", "out.csv", "delcsv", "20", "4711"});
    ASSERT_EQ(second.status, 0);
    EXPECT_EQ(dir.read("out.csv"), csv);
  }
}

}  // namespace
