/*
 * Checks the shapefile writer behind CREATE_SHAPEFILE from the outside: how labels are cleaned
 * into names, every byte of a one-cell set, which cells reach the files, the dBASE number layout
 * and field names, refusals that must leave the directory untouched, full disks, and what two
 * outside readers make of the files. Each test builds a Grid and hands it to write, which runs the
 * writer in a fresh Workdir and captures its screen. The files are then read back as bytes or
 * through the readers in fixtures.h.
 */
#include "mapping/shapefile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "mapping/shpbytes.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/small_disk.h"
#include "tests/mapping/fixtures.h"

namespace {

namespace fs = std::filesystem;

// Turns hex text into bytes, two digits per byte, skipping spaces between pairs; e.g. "0000 270a"
// gives the four bytes 00 00 27 0A. A lone trailing digit is dropped because the loop needs two
// characters left.
std::string hex(std::string_view h) {
  std::string out;
  for (std::size_t i = 0; i + 1 < h.size();) {
    if (h[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<char>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
    i += 2;
  }
  return out;
}

std::string zeros(std::size_t n) { return std::string(n, '\0'); }

// The smallest valid input: one active cell 10 wide whose north-west corner is (1000, 5000), and
// one value set labelled kreal1 holding 0.5. Tests change only the members they need.
struct Grid {
  int32_t ncol = 1, nrow = 1;
  double x0 = 1000.0, y0 = 5000.0, del = 10.0;
  std::vector<int32_t> idomain = {1};
  std::vector<double> values = {0.5};
  std::vector<std::string> labels = {"kreal1"};
};

// Runs the writer in the directory; returns its failure code and leaves what
// it printed in `screen`.
int write(const e2e::Workdir& dir, const Grid& g, const std::string& base, std::string& screen) {
  e2e::ScreenCapture capture;
  // The number of value sets passed is the label count, so values must hold ncol * nrow entries
  // per label, all cells of one set before the next.
  const int rc = suite::CREATE_SHAPEFILE(g.ncol, g.nrow, static_cast<int32_t>(g.labels.size()),
                                         g.x0, g.y0, g.del, g.idomain.data(), g.values.data(),
                                         g.labels, (dir.path() / base).string());
  screen = capture.text();
  return rc;
}

// Cleaning upper-cases and drops every character but letters, digits and underscores. It puts F
// before a name that starts with a digit or underscore, then cuts to max: "9" with max 1 becomes
// "F9" and then "F", while "-+." keeps nothing and gets no F.
TEST(ShapefileNames, CleanName) {
  const struct {
    const char* raw;
    int max;
    const char* name;
  } cases[] = {
      {"kreal12", 10, "KREAL12"},
      {"probability", 10, "PROBABILIT"},
      {"p-real 7", 10, "PREAL7"},
      {"123", 10, "F123"},
      {"_x", 10, "F_X"},
      {"kreal-5", 10, "KREAL5"},
      {"conductivity_a", 8, "CONDUCTI"},
      {"9", 1, "F"},
      {"abc", 0, ""},
      {"a b c   ", 20, "ABC"},
      {"-+.", 10, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(suite::SHP_CLEANNAME(c.raw, c.max), c.name);
  }
}

// One active cell with one value set: every byte of the three files.
TEST(ShapefileBytes, OneCellOneValueSet) {
  e2e::Workdir dir;
  std::string screen;
  ASSERT_EQ(write(dir, Grid{}, "out", screen), 0);
  EXPECT_EQ(screen, "");

  // The bounding box as four little-endian doubles: xmin 1000, ymin 4990, xmax 1010, ymax 5000. It
  // appears in the file header and again in the record.
  const std::string box =
      hex("00000000 00408f40 00000000 007eb340 00000000 00908f40 00000000 0088b340");
  const std::string shp = dir.read("out.shp");
  // 100 header bytes, an 8-byte record header and 128 bytes of polygon content (type 4, box 32,
  // part and point counts 8, one part index 4, five points of 16). The header states the length as
  // 236 / 2 = 118 words, and the record header gives the content as 64 words.
  ASSERT_EQ(shp.size(), 236u);
  EXPECT_EQ(shp, hex("0000270a") + zeros(20) + hex("00000076 e8030000 05000000") + box + zeros(32) +
                     hex("00000001 00000040 05000000") + box + hex("01000000 05000000 00000000") +
                     hex("00000000 00408f40 00000000 007eb340"     // (1000, 4990)
                         "00000000 00408f40 00000000 0088b340"     // (1000, 5000)
                         "00000000 00908f40 00000000 0088b340"     // (1010, 5000)
                         "00000000 00908f40 00000000 007eb340"     // (1010, 4990)
                         "00000000 00408f40 00000000 007eb340"));  // (1000, 4990)

  const std::string shx = dir.read("out.shx");
  // The index is the 100-byte header plus one 8-byte entry: the record's offset of 50 words, just
  // past the .shp header, and its 64-word length. The index's own length is 108 / 2 = 54 words.
  ASSERT_EQ(shx.size(), 108u);
  EXPECT_EQ(shx, hex("0000270a") + zeros(20) + hex("00000036 e8030000 05000000") + box + zeros(32) +
                     hex("00000032 00000040"));

  // The table header carries the day it was written, so the expected bytes take the same three
  // bytes from the writer's helper.
  unsigned char date[3];
  suite::local_date_bytes(date);
  const std::string dbf = dir.read("out.dbf");
  // 32 header bytes, one 32-byte field descriptor, the terminator, one 20-byte record and the end
  // marker: 32 + 32 + 1 + 20 + 1 = 86. The header length 65 and record length 20 are stored at
  // offset 8.
  ASSERT_EQ(dbf.size(), 86u);
  std::string expected(1, '\x03');
  expected.append(reinterpret_cast<char*>(date), 3);
  expected += hex("01000000 4100 1400") + zeros(20);
  expected += std::string("KREAL1") + zeros(5) + "N" + zeros(4) + hex("13 08") + zeros(14);
  // The record starts with the blank deletion flag, then 0.5 right-aligned in 19 characters with 8
  // decimals.
  expected += "\r          0.50000000\x1a";
  EXPECT_EQ(dbf, expected);
}

// Only active cells are written and only they widen the box; records and
// index entries follow grid order.
TEST(ShapefileBytes, ActiveCellsOnly) {
  Grid g;
  g.ncol = 4;
  g.nrow = 3;
  // The value 7 counts as active just as 1 does, so the selected cells are (2,2) and (3,3) in
  // column, row order.
  g.idomain = {0, 0, 0, 0,  //
               0, 1, 0, 0,  //
               0, 0, 7, 0};
  g.values.assign(12, 0.0);
  e2e::Workdir dir;
  std::string screen;
  ASSERT_EQ(write(dir, g, "cells", screen), 0);
  const std::string shp = dir.read("cells.shp");
  const std::string shx = dir.read("cells.shx");
  // Each record is 136 bytes as in the one-cell test, so the .shp is 372 bytes or 186 words, and
  // the .shx is 116 bytes or 58 words.
  ASSERT_EQ(shp.size(), 100u + 2 * 136);
  ASSERT_EQ(shx.size(), 100u + 2 * 8);
  const auto* s = reinterpret_cast<const unsigned char*>(shp.data());
  const auto* x = reinterpret_cast<const unsigned char*>(shx.data());
  EXPECT_EQ(suite::get_i32_be(s + 24), 186);
  EXPECT_EQ(suite::get_i32_be(x + 24), 58);
  for (const auto* h : {s, x}) {
    // The box spans only the two active cells, x 1010 to 1030 and y 4970 to 4990. The whole grid
    // would have given 1000 to 1040 and 4970 to 5000.
    EXPECT_EQ(suite::get_f64_le(h + 36), 1010.0);
    EXPECT_EQ(suite::get_f64_le(h + 44), 4970.0);
    EXPECT_EQ(suite::get_f64_le(h + 52), 1030.0);
    EXPECT_EQ(suite::get_f64_le(h + 60), 4990.0);
  }
  // Second record: the cell in column 3, row 3.
  const unsigned char* r = s + 100 + 136;
  // Record numbers start at 1 and are big-endian. The ring sits 56 bytes into the record, after
  // the 8-byte header, the type, the box, the part and point counts and the one part index.
  EXPECT_EQ(suite::get_i32_be(r), 2);
  const double ring[10] = {1020, 4970, 1020, 4980, 1030, 4980, 1030, 4970, 1020, 4970};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(suite::get_f64_le(r + 56 + 8 * i), ring[i]) << i;
  // The first index entry points just past the 100-byte header (50 words) and the second 68 words
  // further (136 bytes), each with the same 64-word content length.
  EXPECT_EQ(suite::get_i32_be(x + 100), 50);
  EXPECT_EQ(suite::get_i32_be(x + 108), 118);
  EXPECT_EQ(suite::get_i32_be(x + 112), 64);
}

TEST(ShapefileTable, FieldNamesAndValues) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Values of size 1e20 or more (either sign) and NaN are written as -999. Values that do not fit
  // 19 characters with 8 decimals are filled with asterisks: 1e10 and -1e9 need 20, while
  // 9999999999 and -999999999 just fit; 9.99e19 stays below 1e20 and so gets asterisks.
  const struct {
    double value;
    const char* text;
  } values[] = {
      {2.5e21, "      -999.00000000"},         {nan, "      -999.00000000"},
      {0.000123456789, "         0.00012346"}, {-0.5, "        -0.50000000"},
      {1.0e20, "      -999.00000000"},         {-1.0e20, "      -999.00000000"},
      {9.99e19, "*******************"},        {1.0e10, "*******************"},
      {9999999999.0, "9999999999.00000000"},   {-999999999.0, "-999999999.00000000"},
      {-1.0e9, "*******************"},         {1.0e31, "      -999.00000000"},
  };
  Grid g;
  g.labels.clear();
  g.values.clear();
  // Every label cleans to the same prefix, so the names collide and are numbered. With twelve
  // fields the number has two zero-padded digits, and the name is cut to eight letters to keep ten
  // in all.
  for (char c = 'a'; c <= 'l'; ++c) g.labels.push_back(std::string("conductivity_") + c);
  for (const auto& v : values) g.values.push_back(v.value);
  e2e::Workdir dir;
  std::string screen;
  ASSERT_EQ(write(dir, g, "t", screen), 0);
  const mapfix::Dbf d = mapfix::read_dbf(dir.read("t.dbf"));
  ASSERT_TRUE(d.terminated);
  // 32 bytes per descriptor plus the 32-byte header and its terminator. Each record is a deletion
  // flag plus twelve 19-character fields.
  EXPECT_EQ(d.header_length, 32 * 12 + 33);
  EXPECT_EQ(d.record_length, 19 * 12 + 1);
  ASSERT_EQ(d.names.size(), 12u);
  for (int v = 0; v < 12; ++v) {
    EXPECT_EQ(d.names[v], "CONDUCTI" + std::string(v < 9 ? "0" : "") + std::to_string(v + 1));
    EXPECT_EQ(d.types[v], "N19.8");
  }
  ASSERT_EQ(d.rows.size(), 1u);
  for (int v = 0; v < 12; ++v) {
    SCOPED_TRACE(v);
    EXPECT_EQ(d.rows[0][v], values[v].text);
  }

  // Names stay as cleaned unless two collide; then all are numbered.
  const struct {
    std::vector<std::string> labels;
    std::vector<std::string> names;
  } renames[] = {
      {{"kreal1", "kreal2", "kreal3"}, {"KREAL1", "KREAL2", "KREAL3"}},
      {{"a", "a", "b"}, {"A1", "A2", "B3"}},
      {{"--", "--"}, {"K1", "K2"}},
      {{"preal1", "preal-1"}, {"PREAL11", "PREAL12"}},
  };
  for (const auto& rn : renames) {
    SCOPED_TRACE(rn.names[0]);
    Grid h;
    h.labels = rn.labels;
    h.values.assign(rn.labels.size(), 1.0);
    e2e::Workdir dir2;
    ASSERT_EQ(write(dir2, h, "t", screen), 0);
    EXPECT_EQ(mapfix::read_dbf(dir2.read("t.dbf")).names, rn.names);
  }
}

// 2046 fields is the most whose header length, 32 * 2046 + 33 = 65505, fits the 16-bit field; 2047
// would need 65537. The record is 19 * 2046 + 1 = 38875 bytes, and the file is the header, one
// record and the end marker.
TEST(ShapefileTable, MostValueSets) {
  Grid g;
  g.labels.clear();
  for (int v = 1; v <= 2046; ++v) g.labels.push_back("kreal" + std::to_string(v));
  g.values.assign(2046, 1.0);
  e2e::Workdir dir;
  std::string screen;
  ASSERT_EQ(write(dir, g, "wide", screen), 0);
  const std::string dbf = dir.read("wide.dbf");
  EXPECT_EQ(dbf.substr(8, 4), hex("e1ff db97"));  // 65505 and 38875
  EXPECT_EQ(dbf.size(), 65505u + 38875u + 1u);
}

// Each refusal returns 1, prints one line after the fixed prefix and leaves the run directory
// empty.
TEST(ShapefileWriter, RefusalsTouchNoFile) {
  const std::string prefix = " CREATE_SHAPEFILE error: ";
  const struct {
    const char* name;
    Grid grid;
    std::string base;
    std::string reason;
  } cases[] = {
      {"no columns",
       [] {
         Grid g;
         g.ncol = 0;
         return g;
       }(),
       "out", "NCOL and NROW must both be positive."},
      {"no rows",
       [] {
         Grid g;
         g.nrow = -1;
         return g;
       }(),
       "out", "NCOL and NROW must both be positive."},
      {"no value sets",
       [] {
         Grid g;
         g.labels.clear();
         return g;
       }(),
       "out", "NREAL must be positive."},
      {"too many value sets",
       [] {
         Grid g;
         g.labels.assign(2047, "k");
         g.values.assign(2047, 1.0);
         return g;
       }(),
       "out", "NREAL must not exceed 2046, the most fields a dBASE table can describe."},
      {"zero width",
       [] {
         Grid g;
         g.del = 0.0;
         return g;
       }(),
       "out", "DEL (cell width) must be positive."},
      {"negative width",
       [] {
         Grid g;
         g.del = -10.0;
         return g;
       }(),
       "out", "DEL (cell width) must be positive."},
      {"no active cell",
       [] {
         Grid g;
         g.idomain = {0};
         return g;
       }(),
       "out", "no active cells (all IDOMAIN values are zero); nothing to write."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::Workdir dir;
    std::string screen;
    EXPECT_EQ(write(dir, c.grid, c.base, screen), 1);
    EXPECT_EQ(screen, prefix + c.reason + "\n");
    EXPECT_TRUE(dir.files().empty());
  }

  // Base names are checked as given, not joined to a directory.
  for (const auto& [base, reason] : std::vector<std::pair<std::string, std::string>>{
           {"   ", "FILEBASE is blank."}, {".dbf", "FILEBASE has no name, only an extension."}}) {
    SCOPED_TRACE(base);
    Grid g;
    e2e::ScreenCapture capture;
    EXPECT_EQ(suite::CREATE_SHAPEFILE(1, 1, 1, 0.0, 0.0, 1.0, g.idomain.data(), g.values.data(),
                                      g.labels, base),
              1);
    EXPECT_EQ(capture.text(), prefix + reason + "\n");
  }
}

// The main headers state the file lengths in 32-bit words: 50 + 68 per cell
// for the .shp file reaches 2^31 - 1 after 31 580 641 cells.
TEST(ShapefileWriter, FileLengthsAtTheLimit) {
  // On refusal the function returns false and both outputs stay 0. One cell past the limit gives
  // 2147483706 words, beyond 2^31 - 1. Counts of 2^32 and the largest 64-bit value are refused as
  // well rather than wrapping to a small length.
  const struct {
    uint64_t ncell;
    bool fits;
    int32_t shp, shx;
  } cases[] = {
      {1, true, 118, 54},          {31580641, true, 2147483638, 126322614},
      {31580642, false, 0, 0},     {uint64_t{1} << 32, false, 0, 0},
      {~uint64_t{0}, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ncell);
    int32_t shp = 0, shx = 0;
    EXPECT_EQ(suite::polygon_file_words(c.ncell, shp, shx), c.fits);
    EXPECT_EQ(shp, c.shp);
    EXPECT_EQ(shx, c.shx);
  }
}

// One cell past the limit, all active: refused before a file is opened (the
// values are not looked at before then).
TEST(ShapefileWriter, TooManyCellsTouchNoFile) {
  // 15790321 columns by 2 rows give 31580642 active cells, one past the limit. The idomain array
  // alone is about 126 MB of 32-bit integers.
  const int32_t ncol = 31580642 / 2, nrow = 2;
  const std::vector<int32_t> idomain(static_cast<std::size_t>(ncol) * nrow, 1);
  e2e::Workdir dir;
  testing::internal::CaptureStdout();
  EXPECT_EQ(suite::CREATE_SHAPEFILE(ncol, nrow, 1, 0.0, 0.0, 1.0, idomain.data(), nullptr, {"k"},
                                    dir.file("big").string()),
            1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            " CREATE_SHAPEFILE error: too many active cells (31580642) for one .shp file; it can "
            "hold at most 31580641.\n");
  EXPECT_TRUE(dir.files().empty());
}

TEST(ShapefileWriter, BaseNameExtensions) {
  const struct {
    const char* base;
    std::vector<std::string> files;
  } cases[] = {
      {"out.SHX", {"out.dbf", "out.shp", "out.shx"}},
      {"out.Dbf", {"out.dbf", "out.shp", "out.shx"}},
      {"out.txt", {"out.txt.dbf", "out.txt.shp", "out.txt.shx"}},
      {"x.shp.shx", {"x.shp.dbf", "x.shp.shp", "x.shp.shx"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    e2e::Workdir dir;
    std::string screen;
    ASSERT_EQ(write(dir, Grid{}, c.base, screen), 0);
    EXPECT_EQ(dir.files(), c.files);
  }
}

TEST(ShapefileWriter, FilesThatCannotBeOpenedOrWritten) {
  {
    // Nothing of the set is created when one of its files cannot be.
    e2e::Workdir dir;
    // A directory named out.shx makes that open fail. It stays the only entry, so no .shp or .dbf
    // was left behind.
    fs::create_directory(dir.file("out.shx"));
    std::string screen;
    EXPECT_EQ(write(dir, Grid{}, "out", screen), 1);
    EXPECT_EQ(screen, " CREATE_SHAPEFILE error: cannot open .shx output file " +
                          dir.file("out.shx").string() + ".\n");
    EXPECT_EQ(dir.files(), std::vector<std::string>{"out.shx"});
  }
  // A full disk must not pass for a finished table, and the files of the set
  // that were complete are not put in place either.
  if (fs::exists("/dev/full")) {
    e2e::Workdir dir;
    // Writes through the link go to /dev/full, which fails them with no space left. The link stays
    // the only entry, so no .shp or .shx appeared.
    fs::create_symlink("/dev/full", dir.file("out.dbf"));
    std::string screen;
    EXPECT_EQ(write(dir, Grid{}, "out", screen), 1);
    EXPECT_EQ(screen, " CREATE_SHAPEFILE error: cannot write .dbf output file " +
                          dir.file("out.dbf").string() + ": No space left on device.\n");
    EXPECT_EQ(dir.files(), std::vector<std::string>{"out.dbf"});
  }
}

// A disk that fills up while the table is written: the reason is given, and
// the set written before stays whole for the readers, byte for byte.
TEST(ShapefileWriter, FullDiskKeepsTheEarlierSet) {
  e2e::Workdir dir;
  e2e::SmallDisk disk(dir.file("disk"));
  if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
  Grid g;
  std::string screen;
  // The first run succeeds, and its three files are kept as bytes to compare with after the failed
  // rerun.
  ASSERT_EQ(write(dir, g, "disk/out", screen), 0);
  const std::string shp = dir.read("disk/out.shp");
  const std::string shx = dir.read("disk/out.shx");
  const std::string dbf = dir.read("disk/out.dbf");
  // Room for the new .shp and .shx, a page each, but not for the .dbf.
  ASSERT_TRUE(disk.leave_free(2 * e2e::SmallDisk::kPage));
  // A different value, so a .dbf rewritten in place, even in part, would differ from the saved
  // bytes.
  g.values = {0.25};
  EXPECT_EQ(write(dir, g, "disk/out", screen), 1);
  EXPECT_EQ(screen, " CREATE_SHAPEFILE error: cannot write .dbf output file " +
                        dir.file("disk/out.dbf").string() + ": No space left on device.\n");
  // Apart from filler only the three files remain, so the failed run left no partial or extra
  // file.
  EXPECT_EQ(disk.files(), (std::vector<std::string>{"filler", "out.dbf", "out.shp", "out.shx"}));
  EXPECT_EQ(dir.read("disk/out.shp"), shp);
  EXPECT_EQ(dir.read("disk/out.shx"), shx);
  EXPECT_EQ(dir.read("disk/out.dbf"), dbf);
}

// Two independent readers must take our files without a word of complaint
// and see the cells, names and values we meant.
TEST(ShapefileReaders, GdalAndPyshpReadTheFiles) {
  if (e2e::ogrinfo_path().empty() && e2e::pyshp_python_path().empty()) {
    GTEST_SKIP() << "neither ogrinfo nor pyshp is installed";
  }
  const suite::CaseData cd = mapfix::small_case();
  // The small case is three columns by two rows with cells (1,1) and (3,2) inactive, so four
  // features come out.
  Grid g;
  g.ncol = cd.NCOL;
  g.nrow = cd.NROW;
  g.idomain = cd.IDOMAIN;
  g.labels = {"kreal7", "kreal8"};
  // All cells of the first set come before all cells of the second. The zeros sit on inactive
  // cells, and 3e25 is written as -999.
  g.values = {0, 0.25, 1.5,  3e25, -2.125, 0,  //
              0, 10.0, 20.0, 30.0, 40.0,   0};
  e2e::Workdir dir;
  std::string screen;
  ASSERT_EQ(write(dir, g, "grid", screen), 0);

  const e2e::RunResult py = mapfix::pyshp_dump(dir, "grid");
  // Each reader is skipped on its own when it is missing, which its status -1 signals.
  if (py.status == -1) {
    GTEST_LOG_(INFO) << "pyshp not installed; its check is skipped";
  } else {
    EXPECT_EQ(py.status, 0) << py.err;
    EXPECT_EQ(py.err, "");
    // Features follow grid order: cells (2,1), (3,1), (1,2) and (2,2). Each ring starts at the
    // cell's south-west corner, runs clockwise and closes on its first point.
    EXPECT_EQ(py.out,
              e2e::screen({
                  "TYPE 5",
                  "FIELDS KREAL7 KREAL8",
                  "COUNT 4",
                  "SHAPE 1010.0,4990.0 1010.0,5000.0 1020.0,5000.0 1020.0,4990.0 1010.0,4990.0",
                  "RECORD 0.25 10.0",
                  "SHAPE 1020.0,4990.0 1020.0,5000.0 1030.0,5000.0 1030.0,4990.0 1020.0,4990.0",
                  "RECORD 1.5 20.0",
                  "SHAPE 1000.0,4980.0 1000.0,4990.0 1010.0,4990.0 1010.0,4980.0 1000.0,4980.0",
                  "RECORD -999.0 30.0",
                  "SHAPE 1010.0,4980.0 1010.0,4990.0 1020.0,4990.0 1020.0,4980.0 1010.0,4980.0",
                  "RECORD -2.125 40.0",
              }));
  }

  const e2e::RunResult ogr = mapfix::ogrinfo_dump(dir, "grid");
  if (ogr.status == -1) {
    GTEST_LOG_(INFO) << "ogrinfo not installed; its check is skipped";
  } else {
    EXPECT_EQ(ogr.status, 0);
    EXPECT_EQ(ogr.err, "");
    // ogrinfo numbers features from 0, so feature 2 is the third active cell, (1,2), holding -999
    // from 3e25. The extent runs from 1000 to 1030 because the active cells reach both outer
    // columns.
    for (const char* expected : {
             "Geometry: Polygon\n",
             "Feature Count: 4\n",
             "Extent: (1000.000000, 4980.000000) - (1030.000000, 5000.000000)\n",
             "KREAL7: Real (19.8)\nKREAL8: Real (19.8)\n",
             "OGRFeature(grid):0\n  KREAL7 (Real) = 0.25000000\n  KREAL8 (Real) = 10.00000000\n"
             "  POLYGON ((1010 4990,1010 5000,1020 5000,1020 4990,1010 4990))\n",
             "OGRFeature(grid):2\n  KREAL7 (Real) = -999.00000000\n  KREAL8 (Real) = 30.00000000\n"
             "  POLYGON ((1000 4980,1000 4990,1010 4990,1010 4980,1000 4980))\n",
         }) {
      EXPECT_NE(ogr.out.find(expected), std::string::npos) << expected << "\nin\n" << ogr.out;
    }
  }
}

}  // namespace
