/*
 * End-to-end tests of the LOBRADE program, each run in its own work directory. A Study writes the
 * small case file and a stochastic CSV file into that directory and runs the program with the
 * arguments given. The tests then check four things: the exit status, the exact screen text after
 * the banner, which files are left in the directory, and the rows of the .dbf table that was
 * written. Usage errors exit with 0 and write nothing, and faults exit with 1 and leave only the
 * two input files. The sample study is checked through outside shapefile readers when they can be
 * run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "common/casefile.h"
#include "common/numfmt.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/small_disk.h"
#include "tests/mapping/fixtures.h"

namespace {

// The text shown after the banner whenever the command line is refused. Such runs still exit with
// status 0.
const std::string kUsage = e2e::screen({
    " LOBRADE is run using the command: ",
    " LOBRADE casefile csvfile proptype nreal1 nreal2 shapefilebase",
    "",
    " where",
    "",
    "    casefile      is a case file written by QUORLAN,",
    "    csvfile       is an existing stochastic CSV file,",
    "    proptype      is \"k\" or \"por\",",
    "    nreal1        is the first realization number to record in the shapefile,",
    "    nreal2        is the last realization number to record in the shapefile, and",
    "    shapefilebase is the basename for the new shapefile.",
});

// The screen lines shared by every run that gets as far as opening the CSV file.
const std::string kReadingBoth = e2e::screen({
    " - reading file case.bin...",
    " - file case.bin read ok.",
    "",
    " - reading CSV file stoch.csv...",
});

// The closing lines of a good run, one for each of the three shapefile files, in the order .shp,
// .shx, .dbf.
std::string written(const std::string& base) {
  return e2e::screen({"", " - file " + base + ".shp written ok.",
                      " - file " + base + ".shx written ok.",
                      " - file " + base + ".dbf written ok."});
}

// A run directory holding the small case and a CSV file of ten realizations.
struct Study {
  e2e::Workdir dir;
  suite::CaseData cd = mapfix::small_case();
  // An empty csv means the default file of ten realizations. Because of this, a Study cannot be
  // given an empty CSV file.
  explicit Study(std::string csv = {}) {
    mapfix::write_case(dir, "case.bin", cd);
    dir.write("stoch.csv", csv.empty() ? mapfix::stoch_csv(cd, 10) : csv);
  }
  e2e::RunResult run(const std::vector<std::string>& args) const {
    return dir.run("lobrade", args);
  }
};

// Each command line here is refused: a wrong argument count, a property other than k or por,
// realization numbers that are not plain integers or run to 21 digits, and file names of 257
// characters.
TEST(LobradeCommandLine, UsageText) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"case.bin", "stoch.csv", "k", "1", "3"},
      {"case.bin", "stoch.csv", "k", "1", "3", "out", "extra"},
      {"case.bin", "stoch.csv", "kh", "1", "3", "out"},
      {"case.bin", "stoch.csv", "k", "1.5", "3", "out"},
      {"case.bin", "stoch.csv", "k", "1", "abc", "out"},
      {"case.bin", "stoch.csv", "k", " ", "3", "out"},
      {"case.bin", "stoch.csv", "k", ",1", "3", "out"},
      {"case.bin", "stoch.csv", "k", "1", std::string(21, '3'), "out"},
      {std::string(257, 'c'), "stoch.csv", "k", "1", "3", "out"},
      {"case.bin", "stoch.csv", "k", "1", "3", std::string(257, 'o')},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    Study s;
    const auto r = s.run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, e2e::banner("LOBRADE") + kUsage);
    EXPECT_EQ(s.dir.files(), (std::vector<std::string>{"case.bin", "stoch.csv"}));
  }
}

// The rows show how mapfix::stoch_csv fills its values. Conductivity is cell*100 + realization, so
// cell 2, realization 3 gives 203. Porosity is cell*0.01 + realization*0.001, so cell 2,
// realization 9 gives 0.029. The property letters may be in either case. A realization range of 9
// to 12 over ten realizations gives only 9 and 10, and " 9, x" is read as 9.
TEST(LobradeMapping, ConductivityAndPorosity) {
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> rows;  // one per active cell: 2, 3, 4, 5
  } cases[] = {
      {{"case.bin", "stoch.csv", "K", "1", "3", "out"},
       {"KREAL1", "KREAL2", "KREAL3"},
       {{"       201.00000000", "       202.00000000", "       203.00000000"},
        {"       301.00000000", "       302.00000000", "       303.00000000"},
        {"       401.00000000", "       402.00000000", "       403.00000000"},
        {"       501.00000000", "       502.00000000", "       503.00000000"}}},
      {{"case.bin", "stoch.csv", "POR", " 9, x", "12", "out"},
       {"PREAL9", "PREAL10"},
       {{"         0.02900000", "         0.03000000"},
        {"         0.03900000", "         0.04000000"},
        {"         0.04900000", "         0.05000000"},
        {"         0.05900000", "         0.06000000"}}},
      {{"case.bin", "stoch.csv", "por", "4", "4", "out"},
       {"PREAL4"},
       {{"         0.02400000"},
        {"         0.03400000"},
        {"         0.04400000"},
        {"         0.05400000"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[2] + " " + c.args[3]);
    Study s;
    const auto r = s.run(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, e2e::banner("LOBRADE") + kReadingBoth +
                         e2e::screen({" - file stoch.csv read ok."}) + written("out"));
    // The .shp size check below counts 100 header bytes plus 136 bytes per polygon. Each 136 is an
    // 8-byte record header, 48 bytes of shape type, box and counts, and five 16-byte points for
    // the closed square. That total holds exactly the four active cells.
    const mapfix::Dbf d = mapfix::read_dbf(s.dir.read("out.dbf"));
    EXPECT_TRUE(d.terminated);
    EXPECT_EQ(d.names, c.names);
    EXPECT_EQ(d.rows, c.rows);
    // Inactive cells never reach the shapefile.
    EXPECT_EQ(s.dir.read("out.shp").size(), 100u + 4 * 136);
  }
}

// Values that are not finite come back as FENTISK spells them (or in another
// letter case) and go into the table as the missing value, -999.
TEST(LobradeMapping, ValuesThatAreNotFinite) {
  // Each replaced text is 18 characters, so the replace length swaps out exactly one row's
  // numbers. Cell 2 gets NaN and +inf as gen9 writes them, and cell 4 gets -inf and a lower-case
  // "nan".
  const double inf = std::numeric_limits<double>::infinity();
  std::string csv = mapfix::stoch_csv(mapfix::small_case(), 3);
  csv.replace(csv.find("kcell2,201,202,203"), 18,
              "kcell2," + suite::gen9(std::nan("")) + "," + suite::gen9(inf) + ",203");
  csv.replace(csv.find("kcell4,401,402,403"), 18, "kcell4,401," + suite::gen9(-inf) + ",nan");
  Study s(csv);
  const auto r = s.run({"case.bin", "stoch.csv", "k", "1", "3", "out"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string missing = "      -999.00000000";
  EXPECT_EQ(mapfix::read_dbf(s.dir.read("out.dbf")).rows,
            (std::vector<std::vector<std::string>>{
                {missing, missing, "       203.00000000"},
                {"       301.00000000", "       302.00000000", "       303.00000000"},
                {"       401.00000000", missing, missing},
                {"       501.00000000", "       502.00000000", "       503.00000000"}}));
}

// Only one trailing .shp, .shx or .dbf is stripped from the argument, in any letter case. Any
// other extension stays part of the base, so "a.b" gives a.b.shp.
TEST(LobradeMapping, BaseNames) {
  const struct {
    const char* arg;
    const char* base;
  } cases[] = {{"out.SHP", "out"}, {"out.dbf", "out"}, {"x.shp.shx", "x.shp"}, {"a.b", "a.b"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    Study s;
    const auto r = s.run({"case.bin", "stoch.csv", "k", "2", "2", c.arg});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, e2e::banner("LOBRADE") + kReadingBoth +
                         e2e::screen({" - file stoch.csv read ok."}) + written(c.base));
    const std::string b = c.base;
    // The list is sorted so that it can be compared with the directory listing as a whole.
    std::vector<std::string> files = {b + ".dbf", b + ".shp", b + ".shx", "case.bin", "stoch.csv"};
    std::sort(files.begin(), files.end());
    EXPECT_EQ(s.dir.files(), files);
  }
}

TEST(LobradeMapping, Faults) {
  const suite::CaseData cd = mapfix::small_case();
  const std::string good = mapfix::stoch_csv(cd, 10);
  // Head rows are lines 2 to 6, conductivity rows 7 to 10.
  std::string bad_row = good;
  bad_row.replace(bad_row.find("kcell4,") + 7, 3, "abc");
  // The file is cut just before the row of cell 5's porosity, so the porosity block ends one row
  // early.
  const std::string short_file = good.substr(0, good.find("pcell5"));
  // A selection too wide for a shapefile is refused after the header, before
  // any row is read: this file has no rows at all.
  std::string wide = "Variable";
  // The header lists realizations 1 to 2047, one more than a table can hold, and the range 1 to
  // 3000 selects all of them.
  for (int i = 1; i <= 2047; ++i) wide.append(1, ',').append(std::to_string(i));
  wide += "\n";

  const std::string banner = e2e::banner("LOBRADE");
  const struct {
    const char* name;
    std::string csv;
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {"interval reversed",
       good,
       {"case.bin", "stoch.csv", "k", "5", "2", "out"},
       banner + e2e::screen({"",
                             " The second realization number must exceed the first in the "
                             "LOBRADE command ",
                             "   line."})},
      {"no case file",
       good,
       {"nocase.bin", "stoch.csv", "k", "1", "2", "out"},
       banner +
           e2e::screen({" - reading file nocase.bin...", "", " Cannot open file nocase.bin."})},
      {"no CSV file",
       good,
       {"case.bin", "none.csv", "k", "1", "2", "out"},
       banner +
           e2e::screen({" - reading file case.bin...", " - file case.bin read ok.", "",
                        " - reading CSV file none.csv...", "", " Cannot open CSV file none.csv."})},
      {"realization absent",
       "Variable,1,2,3,5\n",
       {"case.bin", "stoch.csv", "k", "4", "4", "out"},
       banner + kReadingBoth +
           e2e::screen({"",
                        " No realization numbers listed on first line of file stoch.csv fall "
                        "within ",
                        "   the realization interval defined on the command-line of this "
                        "program."})},
      {"bad conductivity row",
       bad_row,
       {"case.bin", "stoch.csv", "k", "1", "2", "out"},
       banner + kReadingBoth + e2e::screen({"", " Error reading line 9 of file stoch.csv."})},
      {"bad conductivity row, mapping porosity",
       bad_row,
       {"case.bin", "stoch.csv", "por", "1", "2", "out"},
       banner + kReadingBoth + e2e::screen({"", " Error reading line 9 of file stoch.csv."})},
      {"porosity block cut short",
       short_file,
       {"case.bin", "stoch.csv", "por", "1", "2", "out"},
       banner + kReadingBoth + e2e::screen({"", " Unexpected end encountered to file stoch.csv."})},
      {"too many realizations for one table",
       wide,
       {"case.bin", "stoch.csv", "k", "1", "3000", "out"},
       banner + kReadingBoth +
           e2e::screen({"",
                        " 2047 realizations are selected; a shapefile's table can hold at "
                        "most 2046."})},
  };
  // In every fault the run exits with 1 and leaves nothing beside the inputs.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Study s(c.csv);
    const auto r = s.run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(s.dir.files(), (std::vector<std::string>{"case.bin", "stoch.csv"}));
  }

  Study s;
  std::string bytes = s.dir.read("case.bin");
  // The first four bytes of the case file are overwritten, and the reader reports this as a
  // version that does not match. The run stops before the CSV file is opened.
  bytes.replace(0, 4, "2.01");
  s.dir.write("case.bin", bytes);
  const auto r = s.run({"case.bin", "stoch.csv", "k", "1", "2", "out"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, banner + e2e::screen({" - reading file case.bin...", "",
                                         " Version number for QUORLAN that wrote case file "
                                         "case.bin differs from that ",
                                         "   of this program."}));
}

// A disk that fills up while the shapefile is written: the message names the
// file and the system's reason before the closing line, and no file of the
// set is left for a reader to take as whole.
TEST(LobradeMapping, FullDisk) {
  // The SmallDisk is mounted at the directory's "disk" entry. The test is skipped when the disk
  // cannot be mounted.
  Study s;
  e2e::SmallDisk disk(s.dir.file("disk"));
  if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
  // A page each for the .shp and the .shx; none for the .dbf.
  ASSERT_TRUE(disk.leave_free(2 * e2e::SmallDisk::kPage));
  const auto r = s.run({"case.bin", "stoch.csv", "k", "1", "3", "disk/out"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, e2e::banner("LOBRADE") + kReadingBoth +
                       e2e::screen({" - file stoch.csv read ok.",
                                    " CREATE_SHAPEFILE error: cannot write .dbf output file "
                                    "disk/out.dbf: No space left on device.",
                                    "", " Error encountered in writing shapefile."}));
  // Only the filler is left on the disk, so the .shp and .shx already written are removed as well.
  EXPECT_EQ(disk.files(), std::vector<std::string>{"filler"});
}

// The sample well study: every active cell is mapped and both outside
// readers take the result.
TEST(LobradeMapping, SampleWellStudy) {
  // The test is skipped when the sample studies are absent.
  const auto fixtures = e2e::mf6_fixtures();
  if (fixtures.empty()) GTEST_SKIP() << "sample studies not present";
  e2e::Workdir dir;
  suite::CaseData cd;
  ASSERT_TRUE(mapfix::copy_sample_case(dir, "well", cd));
  dir.write("stoch.csv", mapfix::stoch_csv(cd, 3));
  const auto r = dir.run("lobrade", {"case.bin", "stoch.csv", "k", "2", "3", "wellk"});
  ASSERT_EQ(r.status, 0) << r.out;

  const std::vector<int> cells = mapfix::active_cells(cd);
  // Cell numbers are 1-based and counted along rows, and the first active cell is used for the
  // feature check.
  ASSERT_EQ(cells.size(), 1284u);
  const int first = cells.front();
  // Cells are 32 units wide. The west edge of column 1 is at -13, and the north edge of row 1 is
  // at 6 + 39*32 = 1254. For example, cell NCOL + 2 lies at column 2, row 2, which gives xw = 19
  // and yn = 1222.
  const int col = (first - 1) % cd.NCOL + 1, row = (first - 1) / cd.NCOL + 1;
  const double xw = -13.0 + (col - 1) * 32.0, yn = 6.0 + 39 * 32.0 - (row - 1) * 32.0;
  // Coordinates are written with %g, so that whole numbers carry no decimals in the expected text.
  const auto num = [](double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return std::string(b);
  };

  const auto ogr = mapfix::ogrinfo_dump(dir, "wellk");
  // A status of -1 means the reader could not be run, and its checks are then skipped.
  if (ogr.status != -1) {
    EXPECT_EQ(ogr.err, "");
    EXPECT_NE(ogr.out.find("Feature Count: 1284\n"), std::string::npos);
    // ogrinfo's dump of feature 0 should show KREAL2 and KREAL3 as cell*100 + realization. Its
    // ring starts at the south-west corner and goes north, east, south and back to the start.
    const std::string feature0 =
        "OGRFeature(wellk):0\n  KREAL2 (Real) = " + std::to_string(first * 100 + 2) +
        ".00000000\n  KREAL3 (Real) = " + std::to_string(first * 100 + 3) +
        ".00000000\n  POLYGON ((" + num(xw) + " " + num(yn - 32) + "," + num(xw) + " " + num(yn) +
        "," + num(xw + 32) + " " + num(yn) + "," + num(xw + 32) + " " + num(yn - 32) + "," +
        num(xw) + " " + num(yn - 32) + "))\n";
    EXPECT_NE(ogr.out.find(feature0), std::string::npos) << feature0;
  }
  const auto py = mapfix::pyshp_dump(dir, "wellk");
  if (py.status != -1) {
    EXPECT_EQ(py.status, 0);
    EXPECT_EQ(py.err, "");
    const auto lines = e2e::lines_of(py.out);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[1], "FIELDS KREAL2 KREAL3");
    EXPECT_EQ(lines[2], "COUNT 1284");
    EXPECT_EQ(lines[4], "RECORD " + std::to_string(first * 100 + 2) + ".0 " +
                            std::to_string(first * 100 + 3) + ".0");
  }
}

}  // namespace
