#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/casefile.h"
#include "common/stochastic_csv.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/small_disk.h"
#include "tests/mapping/fixtures.h"

namespace {

namespace fs = std::filesystem;

const std::string kUsage = e2e::screen({
    " MIRVOTH is run using the command: ",
    " MIRVOTH casefile csvfile timethresh arrayfile shapefilebase",
    "",
    " where",
    "",
    "    casefile      is a case file written by QUORLAN,",
    "    csvfile       is an existing stochastic CSV file,",
    "    timethresh    is a capture time threshold,",
    "    arrayfile     is a file for the capture probability array, and",
    "    shapefilebase is the basename for the capture probability shapefile.",
});

const std::string kReadingBoth = e2e::screen({
    " - reading file case.bin...",
    " - file case.bin read ok.",
    "",
    " - reading CSV file tt.csv...",
});

std::string completed_run(const std::string& arrayfile, const std::string& base) {
  return e2e::banner("MIRVOTH") + kReadingBoth +
         e2e::screen({" - file tt.csv read ok.", "", " - file " + arrayfile + " written ok.",
                      " - file " + base + ".shp written ok.",
                      " - file " + base + ".shx written ok.",
                      " - file " + base + ".dbf written ok."});
}

using TravelTimes = std::vector<std::vector<std::string>>;  // per active cell, per realization

// The stochastic CSV file as a run of the models completes it: the
// generator's rows, the simulated flow, then a travel time per active cell and
// realization.
std::string travel_time_csv(const suite::CaseData& cd, const TravelTimes& times) {
  const int nreal = static_cast<int>(times.front().size());
  std::string s = mapfix::stoch_csv(cd, nreal);
  s += suite::simulated_flow_row(cd.MODEL_TYPE);
  for (int r = 0; r < nreal; ++r) s += ",3.5";
  s += "\n";
  const std::vector<int> cells = mapfix::active_cells(cd);
  for (std::size_t q = 0; q < cells.size(); ++q) {
    s.append(suite::kTravelTimeRow).append(std::to_string(cells[q]));
    for (const auto& t : times[q]) s.append(1, ',').append(t);
    s += "\n";
  }
  return s;
}

struct Study {
  e2e::Workdir dir;
  suite::CaseData cd;
  Study(const TravelTimes& times, char model_type = 'w') : cd(mapfix::small_case(model_type)) {
    mapfix::write_case(dir, "case.bin", cd);
    dir.write("tt.csv", travel_time_csv(cd, times));
  }
  e2e::RunResult run(const std::string& threshold, const std::string& arrayfile = "prob.txt",
                     const std::string& base = "prob") const {
    return dir.run("mirvoth", {"case.bin", "tt.csv", threshold, arrayfile, base});
  }
};

// Four realizations; the first cell is the one of the worked example.
const TravelTimes kFourRealizations = {
    {"10", "50", "200", "1.0E41"},
    {"1.1E40", "NaN", "99", "1.0e45"},
    {"-3", "0", "nan", "150.5"},
    {"100", "100.0", "1.00000000E+02", "3.2D1"},
};

TEST(MirvothCommandLine, UsageText) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"case.bin", "tt.csv", "100", "prob.txt"},
      {"case.bin", "tt.csv", "100", "prob.txt", "prob", "extra"},
      {"case.bin", "tt.csv", "abc", "prob.txt", "prob"},
      {"case.bin", "tt.csv", "", "prob.txt", "prob"},
      {"case.bin", "tt.csv", std::string(21, '1'), "prob.txt", "prob"},
      {"case.bin", "tt.csv", "100", std::string(257, 'a'), "prob"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    Study s(kFourRealizations);
    const auto r = s.dir.run("mirvoth", args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, e2e::banner("MIRVOTH") + kUsage);
    EXPECT_EQ(s.dir.files(), (std::vector<std::string>{"case.bin", "tt.csv"}));
  }
}

// The grid is three columns by two rows; cells (1,1) and (3,2) are inactive
// and written as 0.
TEST(MirvothProbability, ArrayFileAndShapefile) {
  const struct {
    const char* threshold;
    char model;
    std::vector<std::string> lines;
    std::vector<std::string> table;
  } cases[] = {
      {"100",
       'w',
       {"0.00000000", "0.666666667", "1.00000000", "0.666666667", "1.00000000", "0.00000000"},
       {"         0.66666667", "         1.00000000", "         0.66666667",
        "         1.00000000"}},
      {"5, more",
       's',
       {"0.00000000", "0.00000000", "0.00000000", "0.666666667", "0.00000000", "0.00000000"},
       {"         0.00000000", "         0.00000000", "         0.66666667",
        "         0.00000000"}},
      {"200",
       'w',
       {"0.00000000", "1.00000000", "1.00000000", "1.00000000", "1.00000000", "0.00000000"},
       {"         1.00000000", "         1.00000000", "         1.00000000",
        "         1.00000000"}},
      {"50d0",
       's',
       {"0.00000000", "0.666666667", "0.00000000", "0.666666667", "0.250000000", "0.00000000"},
       {"         0.66666667", "         0.00000000", "         0.66666667",
        "         0.25000000"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.threshold);
    Study s(kFourRealizations, c.model);
    const auto r = s.run(c.threshold);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, completed_run("prob.txt", "prob"));
    std::string text;
    for (const auto& l : c.lines) text += l + "\n";
    EXPECT_EQ(s.dir.read("prob.txt"), text);
    const mapfix::Dbf d = mapfix::read_dbf(s.dir.read("prob.dbf"));
    EXPECT_TRUE(d.terminated);
    EXPECT_EQ(d.names, std::vector<std::string>{"PROBABILIT"});
    std::vector<std::vector<std::string>> rows;
    for (const auto& v : c.table) rows.push_back({v});
    EXPECT_EQ(d.rows, rows);
  }
}

TEST(MirvothProbability, SmallProbabilitiesInScientificLayout) {
  // One capture in twenty realizations: 0.05.
  TravelTimes times(4, std::vector<std::string>(20, "500"));
  times[0][7] = "1";
  const Study s(times);
  const auto r = s.run("100", "p.txt", "p.shp");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, completed_run("p.txt", "p"));
  EXPECT_EQ(s.dir.read("p.txt"),
            "0.00000000\n5.000000000E-02\n0.00000000\n0.00000000\n0.00000000\n0.00000000\n");
  EXPECT_EQ(mapfix::read_dbf(s.dir.read("p.dbf")).rows[0][0], "         0.05000000");
}

TEST(MirvothProbability, Faults) {
  const suite::CaseData cd = mapfix::small_case();
  const std::string good = travel_time_csv(cd, kFourRealizations);
  // Header, five vertex rows, four conductivity and four porosity rows, three
  // model rows: travel times start on line 18.
  std::string bad_time = good;
  bad_time.replace(bad_time.find("tcell3,") + 7, 6, "1.1E4x");
  const std::string block5_short = good.substr(0, good.find("sim_wflow"));
  const std::string times_short = good.substr(0, good.find("tcell4,"));
  const std::string not_computed = [&] {
    TravelTimes t = kFourRealizations;
    t[2] = {"1.1E40", "NaN", "2E40", "Infinity"};
    return travel_time_csv(cd, t);
  }();

  const std::string banner = e2e::banner("MIRVOTH");
  const std::string read_csv = banner + kReadingBoth;
  const struct {
    const char* name;
    std::string csv;
    std::string threshold;
    std::string out;
  } cases[] = {
      {"zero threshold", good, "0",
       banner + e2e::screen({"",
                             " The time threshold supplied on the command line must be "
                             "greater than zero."})},
      {"negative threshold", good, "-5",
       banner + e2e::screen({"",
                             " The time threshold supplied on the command line must be "
                             "greater than zero."})},
      {"bad travel time", bad_time, "100",
       read_csv + e2e::screen({"",
                               " Error reading particle travel times from line 19 of file "
                               "tt.csv."})},
      {"file ends in the model rows", block5_short, "100",
       read_csv + e2e::screen({"", " Unexpected end encountered to file tt.csv."})},
      {"file ends in the travel times", times_short, "100",
       read_csv + e2e::screen({"",
                               " Particle travel times are insufficient or absent from file "
                               "tt.csv."})},
      {"cell without any travel time", not_computed, "100",
       read_csv + e2e::screen({" - file tt.csv read ok.", "",
                               " Probabilities cannot be calculated as travel times have not "
                               "been computed ",
                               "   for at least one model cell."})},
      {"no realizations", "Variable\n", "100",
       read_csv + e2e::screen({"", " File tt.csv appears to contain no realizations."})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::Workdir dir;
    mapfix::write_case(dir, "case.bin", cd);
    dir.write("tt.csv", c.csv);
    const auto r = dir.run("mirvoth", {"case.bin", "tt.csv", c.threshold, "prob.txt", "prob"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"case.bin", "tt.csv"}));
  }
}

// Files whose counts promise far more than they hold: the run must end with
// the message about the file, not size an array from the promise.
TEST(MirvothProbability, CountsThatTheFilesDoNotBearOut) {
  {
    // A negative active count once passed the case-file reader and made the
    // run ask for SIZE_MAX bytes.
    e2e::Workdir dir;
    suite::CaseData cd = mapfix::small_case();
    cd.NACTIVE = -1;
    cd.IDOMAIN.assign(cd.IDOMAIN.size(), 0);
    mapfix::write_case(dir, "case.bin", cd);
    dir.write("tt.csv", "Variable,1\n");
    const auto r = dir.run("mirvoth", {"case.bin", "tt.csv", "100", "prob.txt", "prob"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, e2e::banner("MIRVOTH") +
                         e2e::screen({" - reading file case.bin...", "",
                                      " Error reading case data from file case.bin."}));
  }
  {
    // A header of 24 000 realizations over 1024 x 1024 active cells and no
    // rows: travel times of every cell and realization would need 201 GB.
    // The run reads rows first and finds the file short, within 2 GB.
    e2e::Workdir dir;
    suite::CaseData cd = mapfix::small_case();
    cd.NROW = cd.NCOL = 1024;
    cd.NACTIVE = 1024 * 1024;
    cd.FEATURE_COL = cd.FEATURE_ROW = 1;
    cd.IDOMAIN.assign(1024 * 1024, 1);
    cd.IVERTARRAY.assign(1024 * 1024, 0);
    cd.XC.clear();
    cd.YC.clear();
    for (int j = 1; j <= 1024; ++j) cd.XC.push_back(cd.GRID_XLEFT + (j - 0.5) * cd.GRID_CELL_WIDTH);
    for (int i = 1; i <= 1024; ++i) cd.YC.push_back(cd.GRID_YTOP - (i - 0.5) * cd.GRID_CELL_WIDTH);
    mapfix::write_case(dir, "case.bin", cd);
    // MIRVOTH only counts the header's commas.
    std::string header = "Variable";
    for (int i = 1; i <= 24000; ++i) header.append(",1");
    dir.write("tt.csv", header + "\n");
#if defined(__SANITIZE_ADDRESS__)
    const auto r = dir.run("mirvoth", {"case.bin", "tt.csv", "100", "prob.txt", "prob"});
#else
    const auto r = dir.run_tool(
        "/bin/sh", {"-c", "ulimit -v 2000000 && exec \"$0\" \"$@\"", e2e::program_path("mirvoth"),
                    "case.bin", "tt.csv", "100", "prob.txt", "prob"});
#endif
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, e2e::banner("MIRVOTH") + kReadingBoth +
                         e2e::screen({"", " Unexpected end encountered to file tt.csv."}));
  }
}

TEST(MirvothProbability, OutputFaults) {
  const std::string done_reading =
      e2e::banner("MIRVOTH") + kReadingBoth + e2e::screen({" - file tt.csv read ok."});
  {
    Study s(kFourRealizations);
    fs::create_directory(s.dir.file("sub"));
    const auto r = s.run("100", "sub");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, done_reading + e2e::screen({"", " Cannot write to file sub."}));
  }
  if (fs::exists("/dev/full")) {
    // A full disk is a failed write, not a finished array file.
    Study s(kFourRealizations);
    fs::create_symlink("/dev/full", s.dir.file("full.txt"));
    const auto r = s.run("100", "full.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, done_reading + e2e::screen({"", " Cannot write to file full.txt."}));
    EXPECT_FALSE(s.dir.exists("prob.shp"));
  }
  {
    // The array file is complete when the shapefile cannot be written.
    Study s(kFourRealizations);
    const auto r = s.run("100", "prob.txt", ".shp");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, done_reading + e2e::screen({"", " - file prob.txt written ok.",
                                                 " CREATE_SHAPEFILE error: FILEBASE has no name, "
                                                 "only an extension.",
                                                 "", " Error encountered in writing shapefile."}));
    EXPECT_EQ(e2e::lines_of(s.dir.read("prob.txt")).size(), 6u);
  }
}

// A disk that fills up while the shapefile is written: the message names the
// file and the system's reason before the closing line, no file of the set is
// left for a reader to take as whole, and the array file is complete.
TEST(MirvothProbability, FullDiskDuringTheShapefile) {
  Study s(kFourRealizations);
  e2e::SmallDisk disk(s.dir.file("disk"));
  if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
  // A page each for the array file, the .shp and the .shx; none for the .dbf.
  ASSERT_TRUE(disk.leave_free(3 * e2e::SmallDisk::kPage));
  const auto r = s.run("100", "disk/prob.txt", "disk/prob");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            e2e::banner("MIRVOTH") + kReadingBoth +
                e2e::screen({" - file tt.csv read ok.", "", " - file disk/prob.txt written ok.",
                             " CREATE_SHAPEFILE error: cannot write .dbf output file "
                             "disk/prob.dbf: No space left on device.",
                             "", " Error encountered in writing shapefile."}));
  EXPECT_EQ(disk.files(), (std::vector<std::string>{"filler", "prob.txt"}));
  EXPECT_EQ(e2e::lines_of(s.dir.read("disk/prob.txt")).size(), 6u);
}

// The sample studies: every active cell of a real grid, in a well and a
// spring model, read back by both outside readers.
TEST(MirvothProbability, SampleStudies) {
  const auto fixtures = e2e::mf6_fixtures();
  if (fixtures.empty()) GTEST_SKIP() << "sample studies not present";
  for (const char* model : {"well", "spring"}) {
    SCOPED_TRACE(model);
    e2e::Workdir dir;
    suite::CaseData cd;
    ASSERT_TRUE(mapfix::copy_sample_case(dir, model, cd));
    // Realization r reaches the feature from every cell in 100 * r days, so
    // a threshold of 250 captures two realizations in five everywhere.
    TravelTimes times(static_cast<std::size_t>(cd.NACTIVE), {"100", "200", "300", "400", "500"});
    dir.write("tt.csv", travel_time_csv(cd, times));
    const auto r = dir.run("mirvoth", {"case.bin", "tt.csv", "250", "prob.txt", "prob"});
    ASSERT_EQ(r.status, 0) << r.out;
    const auto lines = e2e::lines_of(dir.read("prob.txt"));
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(cd.NCOL) * cd.NROW);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      ASSERT_EQ(lines[i], cd.IDOMAIN[i] != 0 ? "0.400000000" : "0.00000000") << i;
    }
    const auto ogr = mapfix::ogrinfo_dump(dir, "prob");
    if (ogr.status != -1) {
      EXPECT_EQ(ogr.err, "");
      EXPECT_NE(ogr.out.find("Feature Count: " + std::to_string(cd.NACTIVE) + "\n"),
                std::string::npos);
      EXPECT_NE(ogr.out.find("PROBABILIT: Real (19.8)\n"), std::string::npos);
      EXPECT_NE(ogr.out.find("  PROBABILIT (Real) = 0.40000000\n"), std::string::npos);
    }
    const auto py = mapfix::pyshp_dump(dir, "prob");
    if (py.status != -1) {
      EXPECT_EQ(py.status, 0);
      EXPECT_EQ(py.err, "");
      const auto out = e2e::lines_of(py.out);
      ASSERT_GE(out.size(), 5u);
      EXPECT_EQ(out[1], "FIELDS PROBABILIT");
      EXPECT_EQ(out[2], "COUNT " + std::to_string(cd.NACTIVE));
      EXPECT_EQ(out[4], "RECORD 0.4");
    }
  }
}

}  // namespace
