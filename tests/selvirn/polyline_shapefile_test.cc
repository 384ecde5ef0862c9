/*
 * Exercises CREATE_PARTICLE_SHAPEFILE directly. Each test builds a LineSet and passes it through
 * write, which fills in the default line starts and captures the screen. The test then compares
 * the exact bytes of the .shp, .shx and .dbf files with headers built by main_header and dbf_head.
 * The remaining tests check that rejected arguments, files that cannot be opened and a full device
 * each return 1 with a single message. In each of those cases the folder's files are left as they
 * were.
 */
#include "selvirn/polyline_shapefile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/selvirn/track_bytes.h"

namespace {

namespace fs = std::filesystem;
using namespace selvirn_test;

// Fields follow the function's argument order; XVERT and YVERT are indexed through FIRSTVERT and
// NUMVERT.
struct LineSet {
  int32_t NLINE = 0;
  int32_t MAXVERT = 0;
  std::vector<int32_t> NUMVERT;
  std::vector<double> XVERT;
  std::vector<double> YVERT;
  std::vector<int32_t> ILABEL;
  // Start of each line in XVERT and YVERT; when left empty, line s starts
  // at slot s * MAXVERT.
  std::vector<int64_t> FIRSTVERT = {};
};

struct Written {
  // -1 is never returned by the function, so it shows the call was not made.
  int ifail = -1;
  std::string screen;
};

// The capture spans only the call, so the screen text holds just the function's own messages. With
// MAXVERT 3, the default starts for three lines are 0, 3 and 6; the product is taken in 64 bits so
// large MAXVERT values do not overflow.
Written write(const LineSet& l, const std::string& base) {
  e2e::ScreenCapture capture;
  Written w;
  std::vector<int64_t> first = l.FIRSTVERT;
  if (first.empty()) {
    for (int32_t s = 0; s < l.NLINE; ++s) first.push_back(int64_t{s} * l.MAXVERT);
  }
  w.ifail = selvirn::CREATE_PARTICLE_SHAPEFILE(l.NLINE, l.MAXVERT, l.NUMVERT, first, l.XVERT,
                                               l.YVERT, l.ILABEL, base);
  w.screen = capture.text();
  return w;
}

// The three date bytes of the dBASE header for today, read from the clock
// the way any dBASE reader interprets them.
std::string today() {
  // tm_year counts years since 1900, as the dBASE year byte does, and tm_mon counts from 0, hence
  // the + 1.
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return {static_cast<char>(t.tm_year), static_cast<char>(t.tm_mon + 1),
          static_cast<char>(t.tm_mday)};
}

// The 100-byte main header: file code 9994 and five unused words big-endian, the length in words
// big-endian, then version 1000 and shape type 3 (polyline) little-endian. The box follows as
// xmin, ymin, xmax, ymax, and 32 zero bytes fill the unused Z and M ranges.
std::string main_header(int32_t words, double xmin, double ymin, double xmax, double ymax) {
  return be32(9994) + std::string(20, '\0') + be32(words) + le32(1000) + le32(3) + le64(xmin) +
         le64(ymin) + le64(xmax) + le64(ymax) + std::string(32, '\0');
}

// Header length 65, record length 12, one numeric field LABEL of 11 digits.
std::string dbf_head(int32_t records) {
  // Version byte 3, the date, the record count, the 16-bit header and record lengths, and 20
  // reserved bytes make 32 bytes. The field descriptor adds 32 bytes (name padded to 11, type N, 4
  // reserved, length 11, zero decimals and reserved). The 0x0D terminator makes 65.
  std::string h = "\x03";
  h += today();
  h += le32(records);
  h += std::string("\x41\x00\x0C\x00", 4);
  h += std::string(20, '\0');
  h += "LABEL";
  h += std::string(6, '\0');
  h += "N";
  h += std::string(4, '\0');
  h += "\x0B";
  h += std::string(15, '\0');
  h += "\x0D";
  return h;
}

// NaN in a padding slot would change the box and point bytes if it were ever read, so the byte
// comparison catches such reads.
const double kUnused = std::numeric_limits<double>::quiet_NaN();

TEST(ParticleShapefile, OneLineOfThreeVertices) {
  e2e::Workdir dir;
  const LineSet l{1, 3, {3}, {1.0, 4.0, 3.0}, {2.0, 6.0, 0.0}, {1}};
  const Written w = write(l, dir.file("tracks").string());
  ASSERT_EQ(w.ifail, 0);
  EXPECT_EQ(w.screen, "");

  const std::string shp = dir.read("tracks.shp");
  // 100 header + 8 record header + 48 fixed content + 3 * 16 points = 204 bytes, or 102 words.
  ASSERT_EQ(shp.size(), 204u);
  // 1.0 as an IEEE double, least significant byte first.
  EXPECT_EQ(shp.substr(36, 8), std::string("\x00\x00\x00\x00\x00\x00\xF0\x3F", 8));
  // The box is the minimum and maximum of x {1, 4, 3} and y {2, 6, 0}, written both in the main
  // header and in the record.
  EXPECT_EQ(shp, main_header(102, 1.0, 0.0, 4.0, 6.0) + be32(1) + be32(48) + le32(3) + le64(1.0) +
                     le64(0.0) + le64(4.0) + le64(6.0) + le32(1) + le32(3) + le32(0) + le64(1.0) +
                     le64(2.0) + le64(4.0) + le64(6.0) + le64(3.0) + le64(0.0));

  const std::string shx = dir.read("tracks.shx");
  // 100 bytes of header and one 8-byte index entry; the record starts at word 50, right after the
  // main header.
  ASSERT_EQ(shx.size(), 108u);
  EXPECT_EQ(shx, main_header(54, 1.0, 0.0, 4.0, 6.0) + be32(50) + be32(48));

  const std::string dbf = dir.read("tracks.dbf");
  // 65 header bytes, one 12-byte record, one end byte.
  ASSERT_EQ(dbf.size(), 78u);
  EXPECT_EQ(dbf, dbf_head(1) + "           1" + "\x1A");
}

TEST(ParticleShapefile, LinesOfVariousLengthsInPaddedArrays) {
  e2e::Workdir dir;
  // Three slots per line; slots beyond a line's vertices must not be read.
  const LineSet l{3,
                  3,
                  {1, 3, 2},
                  {7.0, kUnused, kUnused, -5.0, 20.0, 2.5, 100.0, 101.0, kUnused},
                  {9.0, kUnused, kUnused, 3.0, -8.0, 4.0, 50.0, 49.0, kUnused},
                  {0, 1, 0}};
  // The ".shp" in the base is stripped, so the files are t.shp, t.shx and t.dbf.
  ASSERT_EQ(write(l, dir.file("t.shp").string()).ifail, 0);

  // A line of one vertex is written as two equal points: content 24 + 16 words.
  const std::string rec1 = be32(1) + be32(40) + le32(3) + le64(7.0) + le64(9.0) + le64(7.0) +
                           le64(9.0) + le32(1) + le32(2) + le32(0) + le64(7.0) + le64(9.0) +
                           le64(7.0) + le64(9.0);
  const std::string rec2 = be32(2) + be32(48) + le32(3) + le64(-5.0) + le64(-8.0) + le64(20.0) +
                           le64(4.0) + le32(1) + le32(3) + le32(0) + le64(-5.0) + le64(3.0) +
                           le64(20.0) + le64(-8.0) + le64(2.5) + le64(4.0);
  const std::string rec3 = be32(3) + be32(40) + le32(3) + le64(100.0) + le64(49.0) + le64(101.0) +
                           le64(50.0) + le32(1) + le32(2) + le32(0) + le64(100.0) + le64(50.0) +
                           le64(101.0) + le64(49.0);
  // 50 + (4 + 40) + (4 + 48) + (4 + 40) words.
  EXPECT_EQ(dir.read("t.shp"), main_header(190, -5.0, -8.0, 101.0, 50.0) + rec1 + rec2 + rec3);
  // Offsets accumulate record header plus content: 50, 50 + 4 + 40 = 94, 94 + 4 + 48 = 146; the
  // length is 50 + 3 * 4 = 62 words.
  EXPECT_EQ(dir.read("t.shx"), main_header(62, -5.0, -8.0, 101.0, 50.0) + be32(50) + be32(40) +
                                   be32(94) + be32(48) + be32(146) + be32(40));
  EXPECT_EQ(dir.read("t.dbf"),
            dbf_head(3) + "           0" + "           1" + "           0" + "\x1A");

  // The same lines with their vertices one after another, as SELVIRN keeps
  // them, give the same bytes.
  const LineSet packed{3,
                       3,
                       {1, 3, 2},
                       {7.0, -5.0, 20.0, 2.5, 100.0, 101.0},
                       {9.0, 3.0, -8.0, 4.0, 50.0, 49.0},
                       {0, 1, 0},
                       {0, 1, 4}};
  ASSERT_EQ(write(packed, dir.file("p.shp").string()).ifail, 0);
  for (const char* ext : {".shp", ".shx", ".dbf"}) {
    EXPECT_EQ(dir.read(std::string("p") + ext), dir.read(std::string("t") + ext)) << ext;
  }
}

TEST(ParticleShapefile, RejectedArgumentsTouchNoFile) {
  const struct {
    const char* name;
    LineSet lines;
    std::string base;
    std::string reason;
  } cases[] = {
      {"no lines", {0, 3, {}, {}, {}, {}}, "out", "NLINE must be positive."},
      {"no vertex room", {1, 0, {1}, {0}, {0}, {0}}, "out", "MAXVERT must be positive."},
      {"empty line 4",
       {4, 2, {1, 2, 2, 0}, std::vector<double>(8), std::vector<double>(8), {0, 0, 0, 0}},
       "out",
       "line 4 has NUMVERT=0; it must be between 1 and MAXVERT (2)."},
      {"line longer than its slot",
       {2, 2, {2, 3}, std::vector<double>(4), std::vector<double>(4), {0, 0}},
       "out",
       "line 2 has NUMVERT=3; it must be between 1 and MAXVERT (2)."},
      {"label 2 on line 1",
       {2, 1, {1, 1}, {0, 0}, {0, 0}, {2, 0}},
       "out",
       "line 1 has ILABEL=2; each label must be 0 or 1."},
      {"first offending line decides",
       {2, 1, {1, 5}, {0, 0}, {0, 0}, {-1, 0}},
       "out",
       "line 1 has ILABEL=-1; each label must be 0 or 1."},
      {"lines are checked before the name",
       {1, 1, {-3}, {0}, {0}, {0}},
       "   ",
       "line 1 has NUMVERT=-3; it must be between 1 and MAXVERT (1)."},
      {"blank name", {1, 1, {1}, {0}, {0}, {0}}, "   ", "SHAPEFILEBASE is blank."},
      {"only an extension",
       {1, 1, {1}, {0}, {0}, {0}},
       ".SHX",
       "SHAPEFILEBASE has no name, only an extension."},
      // 50 + 28 + 8 * 2^28 words do not fit the 32-bit length of the header;
      // the vertex arrays are not looked at before this check.
      {"longer than a .shp file can be",
       {1, 1 << 28, {1 << 28}, {}, {}, {0}},
       "out",
       "the lines hold too many vertices for one .shp file."},
      {"line beyond the end of the arrays",
       {2, 2, {1, 2}, {0, 0}, {0, 0}, {0, 0}, {0, 1}},
       "out",
       "line 2 has vertices outside the vertex arrays."},
      {"line before the start of the arrays",
       {1, 1, {1}, {0}, {0}, {0}, {-1}},
       "out",
       "line 1 has vertices outside the vertex arrays."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::Workdir dir;
    dir.write("out.shp", "old");
    // Only "out" becomes a path in the work folder; the blank and extension-only bases are passed
    // as written, since they must be rejected before any file is made.
    const std::string base = c.base == "out" ? dir.file("out").string() : c.base;
    const Written w = write(c.lines, base);
    EXPECT_EQ(w.ifail, 1);
    EXPECT_EQ(w.screen, " CREATE_PARTICLE_SHAPEFILE error: " + c.reason + "\n");
    EXPECT_EQ(dir.files(), std::vector<std::string>{"out.shp"});
    EXPECT_EQ(dir.read("out.shp"), "old");
  }
}

TEST(ParticleShapefile, FilesThatCannotBeOpened) {
  const LineSet l{1, 1, {1}, {1.0}, {2.0}, {0}};
  {
    e2e::Workdir dir;
    // The base lies in a folder that does not exist, so the .shp cannot be opened and nothing is
    // created.
    const std::string base = dir.file("missing").string() + "/out";
    const Written w = write(l, base);
    EXPECT_EQ(w.ifail, 1);
    EXPECT_EQ(w.screen,
              " CREATE_PARTICLE_SHAPEFILE error: cannot open .shp output file " + base + ".shp.\n");
    EXPECT_TRUE(dir.files().empty());
  }
  {
    // The files of the set are replaced only once all three are written, so
    // the .shp file stays as it was when the .shx cannot be opened.
    e2e::Workdir dir;
    dir.write("out.shp", "old");
    // A folder named out.shx makes opening the .shx fail; it is the second entry in the listing
    // below.
    fs::create_directory(dir.file("out.shx"));
    const std::string base = dir.file("out").string();
    const Written w = write(l, base);
    EXPECT_EQ(w.ifail, 1);
    EXPECT_EQ(w.screen,
              " CREATE_PARTICLE_SHAPEFILE error: cannot open .shx output file " + base + ".shx.\n");
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"out.shp", "out.shx"}));
    EXPECT_EQ(dir.read("out.shp"), "old");
  }
}

TEST(ParticleShapefile, FullDiskIsAFailure) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  e2e::Workdir dir;
  // The link makes the .dbf open succeed while every write to it fails with ENOSPC.
  fs::create_symlink("/dev/full", dir.file("out.dbf"));
  const LineSet l{1, 1, {1}, {1.0}, {2.0}, {0}};
  const std::string base = dir.file("out").string();
  const Written w = write(l, base);
  EXPECT_EQ(w.ifail, 1);
  EXPECT_EQ(w.screen, " CREATE_PARTICLE_SHAPEFILE error: cannot write .dbf output file " + base +
                          ".dbf: No space left on device.\n");
  // Only the link remains, so no .shp or .shx is left behind from the failed set.
  EXPECT_EQ(dir.files(), std::vector<std::string>{"out.dbf"});
}

}  // namespace
