// ZONESTATS end to end: its probability arrays against MIRVOTH's, byte for
// byte, with and without a flow window; the screen, the tables and the
// convergence against direct counts; the GeoTIFF and GeoPackage files read
// back by GDAL's own tools; and every fault of the command line and the
// inputs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/capture_probability.h"
#include "common/casefile.h"
#include "common/numfmt.h"
#include "common/stochastic_csv.h"
#include "tests/e2e/harness.h"
#include "tests/mapping/fixtures.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;  // per active cell, per realization

// The CSV file as a run of the models completes it, with the realizations
// of the given columns only (all when empty).
std::string completed_csv(const suite::CaseData& cd, const std::vector<std::string>& flows,
                          const Rows& times, std::vector<int> columns = {}) {
  // With no columns given, every realization is used in its own order: the four flows of kFlows
  // give columns 0, 1, 2 and 3.
  if (columns.empty()) {
    for (std::size_t i = 0; i < flows.size(); ++i) columns.push_back(static_cast<int>(i));
  }
  // The header is made for as many realizations as columns are kept, so a file holding only a
  // window's realizations, as MIRVOTH is given one, declares just those.
  std::string s = mapfix::stoch_csv(cd, static_cast<int>(columns.size()));
  s += suite::simulated_flow_row(cd.MODEL_TYPE);
  // Flows and times are written as the strings given, so spellings such as 1.1E+40, NaN or 3.2D1
  // reach the program exactly as they stand.
  for (int c : columns) s += "," + flows[c];
  s += "\n";
  const std::vector<int> cells = mapfix::active_cells(cd);
  // One travel-time row per active cell, labelled with the row tag and the cell's number; row q of
  // times must belong to the q-th cell that active_cells returns.
  for (std::size_t q = 0; q < cells.size(); ++q) {
    s += std::string(suite::kTravelTimeRow) + std::to_string(cells[q]);
    for (int c : columns) s += "," + times[q][c];
    s += "\n";
  }
  return s;
}

// The small case (active cells 2, 3, 4, 5 of a 3 x 2 grid, cells 10 wide
// from x = 1000, y = 5000) with MIRVOTH's four realizations.
const std::vector<std::string> kFlows = {"100", "250", "400", "1.1E+40"};
// Rows are the active cells 2 to 5, columns the four realizations; the values mix not-computed
// markers (1.1E40, NaN, 1.0e45), a negative time, and in the last row several spellings of 100,
// one with a D exponent.
const Rows kTimes = {
    {"10", "50", "200", "1.0E41"},
    {"1.1E40", "NaN", "99", "1.0e45"},
    {"-3", "0", "nan", "150.5"},
    {"100", "100.0", "1.00000000E+02", "3.2D1"},
};

// Each Study has its own work folder holding only case.bin and tt.csv, which lets the fault tests
// check that nothing else was left behind; run() puts the three positional arguments first, so a
// test passes only options.
struct Study {
  e2e::Workdir dir;
  suite::CaseData cd = mapfix::small_case();
  Study() {
    mapfix::write_case(dir, "case.bin", cd);
    dir.write("tt.csv", completed_csv(cd, kFlows, kTimes));
  }
  e2e::RunResult run(std::vector<std::string> args) const {
    args.insert(args.begin(), {"case.bin", "tt.csv", "out"});
    return dir.run("zonestats", args);
  }
};

// GDAL's command-line tools, or empty where they are not installed.
std::string gdal_tool(const std::string& name) {
  // Only /usr/bin is looked in; where a tool is not found the empty path makes the GIS tests skip.
  const std::string p = "/usr/bin/" + name;
  return access(p.c_str(), X_OK) == 0 ? p : std::string();
}

// Splits at every comma with no quoting: "a,,b" gives "a", "" and "b", and a line without commas
// gives one field, the whole line.
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> f;
  std::size_t at = 0;
  for (;;) {
    // On the last field comma is npos, so substr takes the rest of the line before the loop
    // returns.
    const std::size_t comma = line.find(',', at);
    f.push_back(line.substr(at, comma - at));
    if (comma == std::string::npos) return f;
    at = comma + 1;
  }
}

// Compared whole with the output after the banner, so any change to the usage text has to be made
// here too.
const std::string kUsage = e2e::screen({
    " ZONESTATS is run using the command: ",
    " ZONESTATS casefile completedcsv outbase --thresholds T1,T2,... [options]",
    " ZONESTATS casefile workdir outbase --thresholds T1,T2,... [options]",
    "",
    " where",
    "",
    "    casefile      is a case file written by QUORLAN,",
    "    completedcsv  is a stochastic CSV file completed with the travel times,",
    "    workdir       is the work folder of ENSEMBLE's runs, read directly,",
    "    outbase       begins the names of the output files, and",
    "    T1,T2,...     are capture time thresholds, in the model's time unit.",
    "",
    " Options:",
    "    --levels P1,P2,...     probability levels of the zones (default 0.5,0.9)",
    "    --confidence C         confidence of the interval bounds (default 0.95)",
    "    --accept-flow MIN:MAX  use only the realizations whose simulated flow",
    "                           lies from MIN to MAX",
    "    --crs CRS              coordinate reference system of the GeoTIFF and",
    "                           GeoPackage files (EPSG:25832, a WKT file, ...)",
    "    --allow-missing        a work folder's realizations without a result",
    "                           count as not computed (as ensemble collect",
    "                           --allow-missing writes them)",
});

TEST(ZonestatsCommandLine, AWrongShapeGetsTheUsageTextAndStatusTwo) {
  // Each case lacks --thresholds, lacks its value, lacks the outbase, gives a bare value or an
  // unknown option, or gives an outbase of 257 characters; all of them must be refused before
  // anything is written.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"case.bin", "tt.csv", "out"},
      {"case.bin", "tt.csv", "out", "--levels", "0.5"},
      {"case.bin", "tt.csv", "out", "--thresholds"},
      {"case.bin", "tt.csv", "out", "--thresholds", "100", "--colour", "red"},
      {"case.bin", "tt.csv", "--thresholds", "100"},
      {"case.bin", "tt.csv", "out", "100"},
      {"case.bin", "tt.csv", std::string(257, 'o'), "--thresholds", "100"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    Study s;
    const e2e::RunResult r = s.dir.run("zonestats", args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, e2e::banner("ZONESTATS") + kUsage);
    // The folder holds only the two inputs afterwards: a refused command line creates no output
    // file.
    EXPECT_EQ(s.dir.files(), (std::vector<std::string>{"case.bin", "tt.csv"}));
  }
}

// "100, 1E2" is refused as a duplicate, not as a malformed list, so thresholds are compared by
// value after parsing and a space before a value is accepted.
TEST(ZonestatsCommandLine, AWrongValueGetsItsMessageAndStatusTwo) {
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--thresholds", "0"},
       "The time threshold 0 supplied on the command line must be greater than zero."},
      {{"--thresholds", "100,-5"},
       "The time threshold -5 supplied on the command line must be greater than zero."},
      {{"--thresholds", "100,abc"},
       "The time threshold \"abc\" supplied on the command line is not a number."},
      {{"--thresholds", "100,"},
       "The time threshold \"\" supplied on the command line is not a number."},
      {{"--thresholds", "100, 1E2"}, "The time threshold 1E2 is given twice."},
      {{"--thresholds", "100", "--levels", "0.5,1.5"},
       "The probability level \"1.5\" supplied on the command line is not a number above 0 and "
       "up to 1."},
      {{"--thresholds", "100", "--levels", "0"},
       "The probability level \"0\" supplied on the command line is not a number above 0 and up "
       "to 1."},
      {{"--thresholds", "100", "--levels", "0.9,0.90"},
       "The probability level 0.90 is given twice."},
      {{"--thresholds", "100", "--confidence", "1"},
       "The confidence \"1\" supplied on the command line is not a number between 0 and 1."},
      {{"--thresholds", "100", "--accept-flow", "5:1"},
       "The flow window \"5:1\" supplied on the command line is not MIN:MAX, two numbers with "
       "MIN not above MAX."},
      {{"--thresholds", "100", "--accept-flow", "5"},
       "The flow window \"5\" supplied on the command line is not MIN:MAX, two numbers with MIN "
       "not above MAX."},
      {{"--thresholds", "100", "--levels", "0.5", "--levels", "0.9"},
       "The option --levels is given more than once."},
      {{"--thresholds", "100", "--crs", "EPSG:99999999"},
       "The coordinate reference system \"EPSG:99999999\" supplied on the command line is not "
       "one GDAL knows"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    Study s;
    const e2e::RunResult r = s.run(c.args);
    EXPECT_EQ(r.status, 2);
    // GDAL adds its own reason to an unknown reference system.
    EXPECT_EQ(e2e::last_message(r.out).substr(0, c.message.size()), c.message) << r.out;
    // The banner, then a newline, opens the output: the message follows the banner directly rather
    // than the usage text.
    EXPECT_EQ(r.out.substr(0, e2e::banner("ZONESTATS").size() + 1),
              e2e::banner("ZONESTATS") + "\n");
    EXPECT_EQ(s.dir.files(), (std::vector<std::string>{"case.bin", "tt.csv"}));
  }
}

// Two realizations of four pass the window; two thresholds, confidence 0.9.
// Cells 2 to 5 keep (50, 200), (NaN, 99), (0, nan) and (100, 100), so for
// 100 they have 1 of 2, 1 of 1, 1 of 1 and 2 of 2, for 5 only cell 4 has
// its 1 of 1. Bounds at 90 %: 1 of 2 from 0.120866 to 0.879134, 1 of 1
// from 0.269868, 2 of 2 from 0.425027, 0 of 2 up to 0.574973, 0 of 1 up
// to 0.730132.
TEST(ZonestatsRun, ScreenArraysTablesAndConvergence) {
  Study s;
  // The spaces around the colon are accepted; of the flows 100, 250, 400 and 1.1E+40 only 250 and
  // 400 lie from 200 to 500, giving 2 of 4.
  const e2e::RunResult r =
      s.run({"--thresholds", "100,5", "--accept-flow", "200 : 500", "--confidence", "0.9"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, e2e::banner("ZONESTATS") +
                       e2e::screen({
                           " - reading file case.bin...",
                           " - file case.bin read ok.",
                           "",
                           " - reading CSV file tt.csv...",
                           " - file tt.csv read ok.",
                           "",
                           " - 2 of 4 realizations accepted: simulated flow from 200 to 500.",
                           " - without --crs, the GeoTIFF and GeoPackage files carry no CRS.",
                           "",
                           " - file out_T100.txt written ok.",
                           " - file out_T100.tif written ok.",
                           " - file out_T5.txt written ok.",
                           " - file out_T5.tif written ok.",
                           " - file out.gpkg written ok.",
                           " - file out_summary.csv written ok.",
                           " - file out_convergence.csv written ok.",
                           " - file out_convergence.png written ok.",
                       }));
  // One value per grid cell, row by row over the 3 x 2 grid: inactive cells 1 and 6 are 0, cell 2
  // has 1 of 2, cells 3 to 5 have all their valid times within 100.
  EXPECT_EQ(s.dir.read("out_T100.txt"),
            "0.00000000\n0.500000000\n1.00000000\n1.00000000\n1.00000000\n0.00000000\n");
  EXPECT_EQ(s.dir.read("out_T5.txt"),
            "0.00000000\n0.00000000\n0.00000000\n1.00000000\n0.00000000\n0.00000000\n");
  // Cells are 10 wide, so area is 100 per cell: at 100 and level 0.9, cell 2's 0.5 drops out,
  // leaving 3 cells, 300; no lower bound reaches 0.5 (the highest is 0.425027), so cells_lower is
  // 0 throughout, while at 5 and 0.5 the upper bounds 0.574973 and 0.730132 bring all 4 cells in.
  EXPECT_EQ(s.dir.read("out_summary.csv"),
            "threshold,level,confidence,realizations,cells,area,cells_lower,area_lower,"
            "cells_upper,area_upper\n"
            "100,0.5,0.9,2,4,400.000000,0,0.00000000,4,400.000000\n"
            "100,0.9,0.9,2,3,300.000000,0,0.00000000,3,300.000000\n"
            "5,0.5,0.9,2,1,100.000000,0,0.00000000,4,400.000000\n"
            "5,0.9,0.9,2,1,100.000000,0,0.00000000,1,100.000000\n");
  // With two realizations the only checkpoint is 2, so no earlier checkpoint exists and
  // largest_change is left empty.
  EXPECT_EQ(s.dir.read("out_convergence.csv"),
            "threshold,realizations,area_0.5,area_0.9,largest_change\n"
            "100,2,400.000000,300.000000,\n"
            "5,2,100.000000,100.000000,\n");
  // Only the PNG signature is checked, not the drawing.
  EXPECT_EQ(s.dir.read("out_convergence.png").substr(0, 4), "\x89PNG");
}

// ---- a larger study, against MIRVOTH and against direct counts ------------

// A grid of 9 x 7 cells, the outer ring and one inner cell inactive, cells
// 25 wide; 37 realizations of scattered travel times over four decades,
// some not computed (1.1E+40 or NaN), some never captured (1.0E+30), and
// flows from 0 to 1000.
struct RandomStudy {
  e2e::Workdir dir;
  suite::CaseData cd = mapfix::small_case();
  std::vector<std::string> flows;
  Rows times;
  static constexpr int kReal = 37;

  RandomStudy() {
    // A 9 x 7 grid whose cells are indexed row by row, (row - 1) * 9 + col - 1; the inner 5 x 7
    // block is 35 cells, minus the cell at row 4, column 5, gives the 34 active cells.
    cd.NCOL = 9;
    cd.NROW = 7;
    cd.GRID_CELL_WIDTH = 25.0;
    cd.IDOMAIN.assign(63, 0);
    for (int row = 2; row <= 6; ++row) {
      for (int col = 2; col <= 8; ++col) {
        if (!(row == 4 && col == 5)) cd.IDOMAIN[(row - 1) * 9 + col - 1] = 1;
      }
    }
    cd.NACTIVE = 34;
    cd.IVERTARRAY.assign(63, 0);
    cd.XC.clear();
    cd.YC.clear();
    // Cell centres lie half a cell in from the corner (1000, 5000): the first column is at x =
    // 1012.5 and the first row at y = 4987.5, with y falling row by row.
    for (int j = 1; j <= 9; ++j) cd.XC.push_back(1000.0 + (j - 0.5) * 25.0);
    for (int i = 1; i <= 7; ++i) cd.YC.push_back(5000.0 - (i - 0.5) * 25.0);
    mapfix::write_case(dir, "case.bin", cd);

    // A fixed seed makes the same data on every run, so the comparisons with MIRVOTH and with the
    // direct counts are reproducible.
    uint64_t state = 777;
    auto uniform = [&state] {
      // A 64-bit linear congruential step; the top 53 bits times 2^-53 give a double from 0 up to,
      // but not including, 1.
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      return static_cast<double>(state >> 11) * 0x1.0p-53;
    };
    // Flows go through gen9, so the stored strings, not the drawn doubles, decide which
    // realizations a window keeps.
    for (int r = 0; r < kReal; ++r) flows.push_back(suite::gen9(1000.0 * uniform()));
    for (int q = 0; q < cd.NACTIVE; ++q) {
      times.emplace_back();
      for (int r = 0; r < kReal; ++r) {
        const double u = uniform();
        // About 5 % not computed (1.1E+40), 2 % NaN, 5 % never captured (1.0E+30), the rest 10 to
        // the power of a fresh draw times 4, from 1 to 10 000; a time uses one or two draws, so
        // the draw order fixes the whole table.
        times.back().push_back(u < 0.05   ? "1.1E+40"
                               : u < 0.07 ? "NaN"
                               : u < 0.12 ? "1.0E+30"
                                          : suite::gen9(std::pow(10.0, 4.0 * uniform())));
      }
    }
    dir.write("tt.csv", completed_csv(cd, flows, times));
  }

  // Positions of the realizations whose flow lies in the window.
  std::vector<int> within(double lo, double hi) const {
    std::vector<int> c;
    for (int r = 0; r < kReal; ++r) {
      const double f = std::strtod(flows[r].c_str(), nullptr);
      if (f >= lo && f <= hi) c.push_back(r);
    }
    return c;
  }

  // strtod reads "NaN" as NaN and the markers as their huge values, so the direct count below can
  // recognise them.
  double time(int q, int r) const { return std::strtod(times[q][r].c_str(), nullptr); }
};

TEST(ZonestatsArrays, ByteIdenticalToMirvothForEachThresholdWithAndWithoutAFlowWindow) {
  // These strings serve both as arguments and as file-name suffixes: an output is named after the
  // threshold as typed, out_T1.0E3.txt for 1.0E3.
  const std::vector<std::string> thresholds = {"5", "100", "150.5", "1.0E3", "200"};
  {
    SCOPED_TRACE("MIRVOTH's four realizations");
    Study s;
    ASSERT_EQ(s.run({"--thresholds", "5,100,150.5,1.0E3,200"}).status, 0);
    for (const std::string& t : thresholds) {
      SCOPED_TRACE(t);
      // MIRVOTH writes one array per threshold to m.txt, which is compared byte for byte with
      // ZONESTATS' array of the same threshold.
      ASSERT_EQ(s.dir.run("mirvoth", {"case.bin", "tt.csv", t, "m.txt", "m"}).status, 0);
      EXPECT_EQ(s.dir.read("out_T" + t + ".txt"), s.dir.read("m.txt"));
    }
  }
  RandomStudy s;
  for (const bool window : {false, true}) {
    SCOPED_TRACE(window ? "flows from 200 to 800" : "every realization");
    std::vector<std::string> args = {"case.bin", "tt.csv", "out", "--thresholds", "30,1.5E2,1000"};
    std::vector<int> columns;
    if (window) {
      args.insert(args.end(), {"--accept-flow", "200:800"});
      columns = s.within(200.0, 800.0);
      // The window must drop some realizations and keep more than ten, or it would test nothing
      // beyond the run without a window.
      ASSERT_GT(columns.size(), 10u);
      ASSERT_LT(columns.size(), 30u);
    }
    // MIRVOTH reads a file of the realizations used, and only them.
    s.dir.write("used.csv", completed_csv(s.cd, s.flows, s.times, columns));
    ASSERT_EQ(s.dir.run("zonestats", args).status, 0);
    for (const std::string t : {"30", "1.5E2", "1000"}) {
      SCOPED_TRACE(t);
      ASSERT_EQ(s.dir.run("mirvoth", {"case.bin", "used.csv", t, "m.txt", "m"}).status, 0);
      EXPECT_EQ(s.dir.read("out_T" + t + ".txt"), s.dir.read("m.txt"));
    }
  }
}

// The convergence table against counts made here, cell by cell, over the
// first 10, 20 and all accepted realizations.
TEST(ZonestatsConvergence, AreasAndLargestChangesAgainstADirectCount) {
  RandomStudy s;
  const std::vector<int> used = s.within(100.0, 900.0);
  // More than 20 realizations, and at most 37, make the checkpoints exactly 10, 20 and the total.
  ASSERT_GT(used.size(), 20u);
  const std::vector<int> sizes = {10, 20, static_cast<int>(used.size())};
  const std::vector<double> thresholds = {30.0, 1000.0};
  const std::vector<double> levels = {0.25, 0.5, 0.9};
  // The levels are given out of order, yet the expected header lists them ascending: the program
  // sorts them.
  ASSERT_EQ(s.dir
                .run("zonestats", {"case.bin", "tt.csv", "out", "--thresholds", "30,1000",
                                   "--levels", "0.9,0.25,0.5", "--accept-flow", "100:900"})
                .status,
            0);
  std::string expected = "threshold,realizations,area_0.25,area_0.5,area_0.9,largest_change\n";
  for (std::size_t t = 0; t < thresholds.size(); ++t) {
    // before holds each cell's probability at the previous checkpoint, -1 where it had none.
    std::vector<double> before(s.cd.NACTIVE, -1.0);
    for (std::size_t k = 0; k < sizes.size(); ++k) {
      std::vector<int> cells(levels.size(), 0);
      double change = -1.0;
      for (int q = 0; q < s.cd.NACTIVE; ++q) {
        int valid = 0, captured = 0;
        for (int i = 0; i < sizes[k]; ++i) {
          const double v = s.time(q, used[i]);
          // NaN or anything from 1.1e40 up counts as not computed; 1.0E+30 stays valid but never
          // falls within a threshold.
          if (std::isnan(v) || v >= 1.1e40) continue;
          ++valid;
          // Inclusive: a time equal to the threshold counts as captured.
          captured += v <= thresholds[t];
        }
        // A cell without a valid time at this checkpoint forgets its earlier probability, so no
        // change is measured for it at the next one.
        if (valid == 0) {
          before[q] = -1.0;
          continue;
        }
        const double p = static_cast<double>(captured) / valid;
        // Inclusive as well: p equal to a level puts the cell in that zone.
        for (std::size_t l = 0; l < levels.size(); ++l) cells[l] += p >= levels[l];
        // A change needs a probability at both checkpoints; if no cell has one, change stays -1
        // and the field is written empty.
        if (before[q] >= 0.0) change = std::max(change, std::fabs(p - before[q]));
        before[q] = p;
      }
      // The threshold is written as given on the command line, "30" or "1000".
      expected.append(t == 0 ? "30" : "1000").append(1, ',').append(std::to_string(sizes[k]));
      // Cells are 25 wide, so each cell adds 625 to a zone's area.
      for (int c : cells) expected.append(1, ',').append(suite::gen9(c * 625.0));
      expected.append(1, ',').append(change >= 0.0 ? suite::gen9(change) : "").append(1, '\n');
    }
  }
  EXPECT_EQ(s.dir.read("out_convergence.csv"), expected);
  // The summary's zones are the last checkpoint's, and the bounds bracket
  // them.
  const std::vector<std::string> summary = e2e::lines_of(s.dir.read("out_summary.csv"));
  // A header and one line for each of the 2 thresholds times 3 levels.
  ASSERT_EQ(summary.size(), 7u);
  const std::vector<std::string> convergence = e2e::lines_of(expected);
  for (std::size_t t = 0; t < 2; ++t) {
    for (std::size_t l = 0; l < 3; ++l) {
      // Summary rows run threshold by threshold, each with its levels ascending.
      const std::vector<std::string> f = fields(summary[1 + t * 3 + l]);
      ASSERT_EQ(f.size(), 10u) << summary[1 + t * 3 + l];
      EXPECT_EQ(f[3], std::to_string(used.size()));
      // Fields 4, 6 and 8 are cells, cells_lower and cells_upper: the lower-bound zone never holds
      // more cells than the estimate, nor the estimate more than the upper-bound one.
      EXPECT_LE(std::stol(f[6]), std::stol(f[4]));
      EXPECT_LE(std::stol(f[4]), std::stol(f[8]));
      // Each threshold has three convergence rows, one per checkpoint, so row 1 + t * 3 + 2 is the
      // last checkpoint, whose area for level l must equal the summary's.
      EXPECT_EQ(f[5], fields(convergence[1 + t * 3 + 2])[2 + l]);
    }
  }
}

// ---- GIS files through GDAL's own tools -----------------------------------

TEST(ZonestatsGis, GdalReadsEveryOutputAndReportsTheCrsGiven) {
  const std::string gdalinfo = gdal_tool("gdalinfo"), ogrinfo = gdal_tool("ogrinfo"),
                    gdalsrsinfo = gdal_tool("gdalsrsinfo");
  if (gdalinfo.empty() || ogrinfo.empty() || gdalsrsinfo.empty()) {
    GTEST_SKIP() << "GDAL's tools (gdal-bin) are not installed";
  }
  Study s;
  // An authority code, a WKT file, and none.
  const e2e::RunResult wkt = s.dir.run_tool(gdalsrsinfo, {"-o", "wkt1", "EPSG:31467"});
  ASSERT_EQ(wkt.status, 0);
  s.dir.write("local.prj", wkt.out);
  const struct {
    std::vector<std::string> crs;
    std::string id;  // what GDAL reports of it
  } cases[] = {
      {{"--crs", "EPSG:25832"}, "ID[\"EPSG\",25832]"},
      {{"--crs", "local.prj"}, "DHDN / 3-degree Gauss-Kruger zone 3"},
      {{}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.crs));
    std::vector<std::string> args = {"--thresholds", "100,5"};
    args.insert(args.end(), c.crs.begin(), c.crs.end());
    const e2e::RunResult r = s.run(args);
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string note = "without --crs";
    // The note about a missing CRS appears only when no --crs is given.
    EXPECT_EQ(r.out.find(note) != std::string::npos, c.crs.empty());
    for (const char* tif : {"out_T100.tif", "out_T5.tif"}) {
      const e2e::RunResult info = s.dir.run_tool(gdalinfo, {"-stats", tif});
      ASSERT_EQ(info.status, 0) << info.err;
      const std::string& o = info.out;
      // The 3 x 2 grid gives 3 columns and 2 rows; the origin is the top-left corner and the pixel
      // height is negative, as rows run south.
      EXPECT_NE(o.find("Size is 3, 2"), std::string::npos) << o;
      EXPECT_NE(o.find("Origin = (1000.000000000000000,5000.000000000000000)"), std::string::npos);
      EXPECT_NE(o.find("Pixel Size = (10.000000000000000,-10.000000000000000)"), std::string::npos);
      // Exactly three bands: the probability and its lower and upper bounds.
      EXPECT_NE(o.find("Band 3 Block"), std::string::npos);
      EXPECT_EQ(o.find("Band 4"), std::string::npos);
      EXPECT_NE(o.find("Type=Float32"), std::string::npos);
      EXPECT_NE(o.find("NoData Value=-9999"), std::string::npos);
      EXPECT_NE(o.find("Description = capture probability"), std::string::npos);
      // Without a window all four realizations are used and recorded in the file's metadata.
      EXPECT_NE(o.find("REALIZATIONS=4"), std::string::npos);
      if (c.id.empty()) {
        EXPECT_EQ(o.find("Coordinate System is:"), std::string::npos) << o;
      } else {
        EXPECT_NE(o.find(c.id), std::string::npos) << o;
      }
    }
    const e2e::RunResult layer = s.dir.run_tool(ogrinfo, {"-so", "out.gpkg", "capture_zones"});
    ASSERT_EQ(layer.status, 0) << layer.err;
    EXPECT_NE(layer.out.find("Geometry: Multi Polygon"), std::string::npos) << layer.out;
    // Two thresholds and the two default levels give four pairs, so 12 features mean three kinds
    // of zone per pair.
    EXPECT_NE(layer.out.find("Feature Count: 12"), std::string::npos);
    for (const char* field : {"threshold: Real", "level: Real", "kind: String", "confidence: Real",
                              "realizations: Integer", "cells: Integer64", "area: Real"}) {
      EXPECT_NE(layer.out.find(field), std::string::npos) << field;
    }
    if (c.id.empty()) {
      // The undefined Cartesian system of the format: lengths, not degrees.
      EXPECT_NE(layer.out.find("Layer SRS WKT:\nENGCRS[\"Undefined Cartesian SRS\""),
                std::string::npos)
          << layer.out;
    } else {
      EXPECT_NE(layer.out.find(c.id), std::string::npos) << layer.out;
    }
  }
}

// The first travel-time threshold of MIRVOTH's example: cell (2, 1) has 2 of
// 3 within 100, 0.666667, and at 90 % its bounds are 0.253534 and 0.921734
// (worked by hand in statistics_test.cc); inactive cell (1, 1) is nodata.
TEST(ZonestatsGis, TheGeoTiffHoldsTheProbabilityAndItsWilsonBounds) {
  // gdallocationinfo with -valonly prints one line per band at a pixel given as column and row
  // from 0, so (1, 0) is cell (2, 1).
  const std::string locate = gdal_tool("gdallocationinfo");
  if (locate.empty()) GTEST_SKIP() << "GDAL's tools (gdal-bin) are not installed";
  Study s;
  ASSERT_EQ(s.run({"--thresholds", "100", "--confidence", "0.9"}).status, 0);
  const struct {
    const char* col;
    const char* row;
    double p, lo, hi;
  } cells[] = {
      {"1", "0", 2.0 / 3.0, 0.253534, 0.921734},
      {"0", "0", -9999.0, -9999.0, -9999.0},
  };
  for (const auto& c : cells) {
    SCOPED_TRACE(std::string(c.col) + "," + c.row);
    const e2e::RunResult r = s.dir.run_tool(locate, {"-valonly", "out_T100.tif", c.col, c.row});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> v = e2e::lines_of(r.out);
    ASSERT_EQ(v.size(), 3u) << r.out;
    EXPECT_NEAR(std::stod(v[0]), c.p, 1e-6);
    EXPECT_NEAR(std::stod(v[1]), c.lo, 1e-6);
    EXPECT_NEAR(std::stod(v[2]), c.hi, 1e-6);
  }
}

// Zones are the union of their cells. Within 100, cells (2,1) to (2,2) have
// 2/3, 1, 2/3 and 1: at least 0.5 all four, one polygon; at least 0.9
// (3,1) and (2,2), which meet only at a corner: two polygons.
TEST(ZonestatsGis, ZoneOutlinesAreTheUnionOfTheirCells) {
  const std::string ogrinfo = gdal_tool("ogrinfo");
  if (ogrinfo.empty()) GTEST_SKIP() << "GDAL's tools (gdal-bin) are not installed";
  Study s;
  // Without --levels the default levels 0.5 and 0.9 make the zones looked up below.
  ASSERT_EQ(s.run({"--thresholds", "100,5"}).status, 0);
  const struct {
    const char* where;
    const char* geometry;
    const char* cells;
  } zones[] = {
      {"threshold = 100 AND level = 0.5 AND kind = 'estimate'",
       "MULTIPOLYGON (((1010 5000,1030 5000,1030 4990,1020 4990,1020 4980,1000 4980,1000 "
       "4990,1010 4990,1010 5000)))",
       "4"},
      {"threshold = 100 AND level = 0.9 AND kind = 'estimate'",
       "MULTIPOLYGON (((1020 5000,1020 4990,1030 4990,1030 5000,1020 5000)),((1010 4990,1010 "
       "4980,1020 4980,1020 4990,1010 4990)))",
       "2"},
      {"threshold = 5 AND level = 0.9 AND kind = 'certainly inside'", "MULTIPOLYGON EMPTY", "0"},
  };
  for (const auto& z : zones) {
    SCOPED_TRACE(z.where);
    const e2e::RunResult r =
        s.dir.run_tool(ogrinfo, {"-q", "out.gpkg", "capture_zones", "-where", z.where});
    ASSERT_EQ(r.status, 0) << r.err;
    // ogrinfo prints the geometry indented by two spaces; an empty zone is still stored, as
    // MULTIPOLYGON EMPTY with 0 cells.
    EXPECT_NE(r.out.find(std::string("  ") + z.geometry + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(std::string("cells (Integer64) = ") + z.cells + "\n"), std::string::npos)
        << r.out;
  }
}

// ---- faults and the other programs ---------------------------------------

TEST(ZonestatsFaults, OneMessageAndStatusOne) {
  Study base;
  std::string fewer = completed_csv(base.cd, kFlows, kTimes);
  // Erasing from the last "tcell" onwards drops the final travel-time row, leaving one row fewer
  // than the case needs.
  fewer.erase(fewer.rfind("tcell"));
  const struct {
    const char* name;
    std::string csv;  // in place of the completed file, when not empty
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {"not completed",
       mapfix::stoch_csv(base.cd, 4),
       {"--thresholds", "100"},
       "File tt.csv holds no simulated flows and travel times: it is not completed (ensemble "
       "collect completes it for case file case.bin)."},
      {"a row more than the case has",
       completed_csv(base.cd, kFlows, kTimes) + "tcell7,1,2,3,4\n",
       {"--thresholds", "100"},
       "File tt.csv does not fit case file case.bin: it holds more rows than a completed file "
       "of that case."},
      {"a row less",
       fewer,
       {"--thresholds", "100"},
       "File tt.csv does not fit case file case.bin: it holds fewer rows than a completed file "
       "of that case."},
      {"a spring's file",
       completed_csv(mapfix::small_case('s'), kFlows, kTimes),
       {"--thresholds", "100"},
       "File tt.csv does not fit case file case.bin: it holds fewer rows than a completed file "
       "of that case."},
      {"no realization in the window",
       "",
       {"--thresholds", "100", "--accept-flow", "1:2"},
       "None of the 4 realizations has a simulated flow from 1 to 2."},
      {"a cell without a computed time among those used",
       "",
       {"--thresholds", "100", "--accept-flow", "50:300"},
       std::string(suite::kNoTravelTimesMessage)},
      {"an output that cannot be written", "", {"--thresholds", "100"}, ""},
  };
  // With the window 50:300 only realizations 1 and 2 remain, and cell 3's times there are 1.1E40
  // and NaN, so that cell has no computed time.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Study s;
    if (!c.csv.empty()) s.dir.write("tt.csv", c.csv);
    std::vector<std::string> args = c.args;
    std::string out = "out";
    // An outbase inside a folder that does not exist makes the first output fail; the GeoPackage
    // is named in the message, so it is the first file created.
    if (c.message.empty()) out = "none/out";
    args.insert(args.begin(), {"case.bin", "tt.csv", out});
    const e2e::RunResult r = s.dir.run("zonestats", args);
    EXPECT_EQ(r.status, 1);
    if (c.message.empty()) {
      EXPECT_EQ(e2e::last_message(r.out).substr(0, 36), "Cannot write to file none/out.gpkg: ")
          << r.out;
    } else {
      EXPECT_EQ(e2e::last_message(r.out), c.message) << r.out;
    }
    // No fault leaves an output file behind, not even one opened before the failing step.
    EXPECT_EQ(s.dir.files(), (std::vector<std::string>{"case.bin", "tt.csv"}));
  }
}

// The files written before the fault stay; the GeoPackage, open all along,
// is not left half done.
TEST(ZonestatsFaults, AGeoTiffThatCannotBeWrittenEndsTheRun) {
  Study s;
  // A folder with the name of the second GeoTIFF makes that write fail after the first threshold's
  // files are written.
  std::filesystem::create_directory(s.dir.file("out_T5.tif"));
  const e2e::RunResult r = s.run({"--thresholds", "100,5"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(e2e::last_message(r.out).substr(0, 35), "Cannot write to file out_T5.tif: At") << r.out;
  // The GeoPackage is never reported as written, and the file list shows it is not left on disk.
  EXPECT_EQ(r.out.find("out.gpkg"), std::string::npos);
  // The files sorted by name: the threshold-100 array and GeoTIFF and the threshold-5 array stay,
  // along with the folder named out_T5.tif.
  EXPECT_EQ(s.dir.files(), (std::vector<std::string>{"case.bin", "out_T100.tif", "out_T100.txt",
                                                     "out_T5.tif", "out_T5.txt", "tt.csv"}));
  // The run leaves the folder standing in the GeoTIFF's place as it found it.
  EXPECT_TRUE(std::filesystem::is_directory(s.dir.file("out_T5.tif")));
}

TEST(ZonestatsDrawmap, DrawmapDrawsAProbabilityArrayAsItIs) {
  Study s;
  ASSERT_EQ(s.run({"--thresholds", "100"}).status, 0);
  // drawmap reads the array ZONESTATS wrote, unchanged, and draws contours at the two levels.
  const e2e::RunResult r = s.dir.run("drawmap", {"case.bin", "zones.png", "--probability",
                                                 "out_T100.txt", "--contours", "0.5,0.9"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(s.dir.exists("zones.png"));
}

}  // namespace
