/*
 * Exercises the case-file writer WRITCASE and reader READCASE through temporary files. small_case
 * builds a consistent well case, written turns a record into WRITCASE's bytes, and read_bytes
 * hands any bytes to READCASE under the name case.bin, which is why every expected message names
 * that file. The tests check fields at fixed byte offsets, a byte-for-byte round trip, and that
 * truncated, wrong-version, damaged or out-of-grid input fails with one message instead of arrays
 * being sized or indexed from it. Each helper opens and closes its own temporary file.
 */
#include "common/casefile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/bytes.h"
#include "tests/e2e/harness.h"

namespace {

using suite::CaseData;

// A two-row, three-column well case with five vertices (closing one included)
// and four boundary cells.
CaseData small_case() {
  // Counts agree with the arrays: six cells (2 x 3) in IDOMAIN and IVERTARRAY with five active,
  // five entries per vertex array, four per boundary array. Centres follow the width of 32: x is
  // 32 * (j - 0.5), giving 16, 48, 80; y is 64 - 32 * (i - 0.5), giving 48, 16. Each CHD is
  // BOUNDFAC1 times HEADMEAN at vertex CHDVERT plus BOUNDFAC2 times the next vertex's, e.g. 0.25 *
  // 11 + 0.75 * 12 = 11.75.
  CaseData cd;
  cd.MODEL_TYPE = 'w';
  suite::set_text(cd.MODEL_NAME, "wellmodel");
  cd.NVERT = 5;
  cd.NCHD = 4;
  cd.NROW = 2;
  cd.NCOL = 3;
  cd.NACTIVE = 5;
  cd.FEATURE_COL = 2;
  cd.FEATURE_ROW = 1;
  cd.INNER_MAXIMUM = 100;
  cd.OUTER_MAXIMUM = 200;
  cd.K_BACK_MEAN = 15.0;
  cd.THICKNESS = 25.0;
  cd.GRID_CELL_WIDTH = 32.0;
  cd.GRID_YTOP = 64.0;
  cd.WELL_X = 820.0;
  cd.BOTM = 25.0;
  cd.IDOMAIN = {1, 1, 1, 0, 1, 1};
  cd.IVERTARRAY = {1, 0, 2, 0, 3, 4};
  cd.CHDROW = {1, 1, 2, 2};
  cd.CHDCOL = {1, 3, 2, 3};
  cd.CHDVERT = {1, 2, 3, 4};
  cd.XC = {16.0, 48.0, 80.0};
  cd.YC = {48.0, 16.0};
  cd.XVERT = {0, 100, 100, 0, 0};
  cd.YVERT = {0, 0, 64, 64, 0};
  cd.HEADMEAN = {10, 11, 12, 13, 10};
  cd.HEADMIN = {9, 10, 11, 12, 9};
  cd.HEADMAX = {11, 12, 13, 14, 11};
  cd.HEADSTDEV = {0.5, 0.5, 0.5, 0.5, 0.5};
  cd.BOUNDFAC1 = {0.5, 0.25, 0.75, 1.0};
  cd.BOUNDFAC2 = {0.5, 0.75, 0.25, 0.0};
  cd.CHD = {10.5, 11.75, 12.25, 13.0};
  return cd;
}

// Reads back the whole temporary file from its start, whatever position the writer left it at.
std::string file_bytes(std::FILE* f) {
  std::fflush(f);
  std::string s;
  std::rewind(f);
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  return s;
}

std::string written(const CaseData& cd) {
  std::FILE* f = std::tmpfile();
  // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning
  // void; a failed write still hands its bytes to the caller's checks.
  EXPECT_EQ(suite::WRITCASE(f, cd), 0);
  std::string s = file_bytes(f);
  std::fclose(f);
  return s;
}

// Reads bytes as a case file; returns READCASE's failure code.
int read_bytes(const std::string& bytes, CaseData& cd, std::string& msg) {
  std::FILE* f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  const int ifail = suite::READCASE(f, "case.bin", cd, msg);
  std::fclose(f);
  return ifail;
}

const unsigned char* at(const std::string& s, std::size_t offset) {
  return reinterpret_cast<const unsigned char*>(s.data()) + offset;
}

TEST(CaseFile, LayoutOfSmallCase) {
  const std::string s = written(small_case());
  // 591 bytes of fixed fields, then 48 for IDOMAIN and IVERTARRAY (2 x 6 x 4), 40 for XC and YC (5
  // x 8), 240 for six real arrays of five vertices (6 x 5 x 8) and 144 for the boundary arrays (3
  // x 4 x 4 plus 3 x 4 x 8).
  ASSERT_EQ(s.size(), 1063u);  // 591 + 48 + 40 + 240 + 144
  // The version is 12 characters padded with blanks, then the model type at 12 and the
  // 50-character name at 13, so NVERT starts at 63.
  EXPECT_EQ(s.substr(0, 12), "2.00        ");
  EXPECT_EQ(s[12], 'w');
  EXPECT_EQ(s.substr(13, 50), "wellmodel" + std::string(41, ' '));
  // Little-endian integers and reals at their fixed offsets.
  EXPECT_EQ(std::string(s, 63, 4), std::string("\x05\x00\x00\x00", 4));  // NVERT
  EXPECT_EQ(suite::get_i32_le(at(s, 75)), 3);                            // NCOL
  EXPECT_EQ(suite::get_i32_le(at(s, 83)), 2);                            // FEATURE_COL
  // Fields small_case never sets come out as -99999999 for integers and -1.1e300 for reals, here
  // AHMAX_DIST, FLOW_MEAN and the reserved slots.
  EXPECT_EQ(suite::get_i32_le(at(s, 91)), -99999999);                    // AHMAX_DIST
  EXPECT_EQ(suite::get_i32_le(at(s, 103)), 100);                         // INNER_MAXIMUM
  EXPECT_EQ(suite::get_f64_le(at(s, 127)), -1.1e300);                    // FLOW_MEAN
  EXPECT_EQ(suite::get_f64_le(at(s, 159)), -1.1e300);                    // reserved
  EXPECT_EQ(suite::get_f64_le(at(s, 191)), 15.0);                        // K_BACK_MEAN
  // 25.0 is 0x4039000000000000: its last byte, 0x40, comes last.
  EXPECT_EQ(std::string(s, 255, 8), std::string("\0\0\0\0\0\0\x39\x40", 8));  // THICKNESS
  EXPECT_EQ(suite::get_f64_le(at(s, 407)), 32.0);                             // GRID_CELL_WIDTH
  EXPECT_EQ(suite::get_f64_le(at(s, 439)), 820.0);                            // WELL_X
  EXPECT_EQ(suite::get_f64_le(at(s, 575)), 25.0);                             // BOTM
  EXPECT_EQ(suite::get_f64_le(at(s, 583)), -1.1e300);                         // reserved
  // Arrays follow from byte 591: IDOMAIN of column 1, row 1 first.
  EXPECT_EQ(suite::get_i32_le(at(s, 591)), 1);
  EXPECT_EQ(suite::get_i32_le(at(s, 591 + 4 * 3)), 0);       // column 1, row 2
  // Past the 24 bytes of IDOMAIN, index 5 is column 3, row 2 of IVERTARRAY, which small_case sets
  // to 4.
  EXPECT_EQ(suite::get_i32_le(at(s, 591 + 24 + 4 * 5)), 4);  // IVERTARRAY(3, 2)
  EXPECT_EQ(suite::get_f64_le(at(s, 1063 - 8)), 13.0);       // last CHD
}

TEST(CaseFile, RoundTrip) {
  const CaseData in = small_case();
  CaseData out;
  std::string msg;
  ASSERT_EQ(read_bytes(written(in), out, msg), 0) << msg;
  EXPECT_EQ(out.MODEL_TYPE, 'w');
  EXPECT_EQ(suite::text_of(out.MODEL_NAME), "wellmodel");
  EXPECT_EQ(out.NACTIVE, 5);
  EXPECT_EQ(out.IDOMAIN, in.IDOMAIN);
  EXPECT_EQ(out.CHDVERT, in.CHDVERT);
  EXPECT_EQ(out.YC, in.YC);
  EXPECT_EQ(out.HEADSTDEV, in.HEADSTDEV);
  EXPECT_EQ(out.CHD, in.CHD);
  EXPECT_EQ(out.SPRING_ELEV, suite::REAL_NOT_SUPPLIED);
  // Writing the read record again must give the same bytes, so any field READCASE drops or alters,
  // the unset markers included, shows up here.
  EXPECT_EQ(written(out), written(in));
}

TEST(CaseFile, ReadingFailures) {
  const std::string good = written(small_case());
  const std::string reading = "Error reading case data from file case.bin.";
  const std::string version =
      "Version number for QUORLAN that wrote case file case.bin differs from that of this "
      "program.";
  std::string later = good;
  later.replace(0, 4, "2.10");
  // Twelve characters of another version fail with the version message even with nothing after
  // them, while four characters are too short to be read at all; "later" changes only the first
  // four characters, keeping the width. Cuts at 300 fall in the fixed part (which ends at 591), at
  // 600 inside IDOMAIN (591 to 615), and at size - 1 inside the last CHD.
  const struct {
    const char* name;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"empty file", "", reading},
      {"shorter than the version", "2.00", reading},
      {"other version, nothing else there", "3.00        ", version},
      {"later version", later, version},
      {"ends in the fixed part", good.substr(0, 300), reading},
      {"ends inside IDOMAIN", good.substr(0, 600), reading},
      {"ends inside the last array", good.substr(0, good.size() - 1), reading},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CaseData cd;
    std::string msg;
    EXPECT_EQ(read_bytes(c.bytes, cd, msg), 1);
    EXPECT_EQ(msg, c.message);
  }
}

// The case still reads completely, down to its last CHD, and what follows the last array is not
// treated as an error.
TEST(CaseFile, ExtraBytesAfterLastArrayAreAccepted) {
  CaseData cd;
  std::string msg;
  EXPECT_EQ(read_bytes(written(small_case()) + "trailing bytes", cd, msg), 0) << msg;
  EXPECT_EQ(cd.CHD.back(), 13.0);
}

// The file is only 1063 bytes, so counts promising far more data must fail with the ordinary
// reading message: 40000 x 40000 cells would need gigabytes for IDOMAIN alone, and 2000000000
// squared does not fit 32 bits.
TEST(CaseFile, DamagedCountsFailWithoutHugeAllocation) {
  const std::string good = written(small_case());
  // Offsets 63, 67, 71 and 75 hold NVERT, NCHD, NROW and NCOL.
  auto with_counts = [&](int nvert, int nchd, int nrow, int ncol) {
    std::string s = good;
    unsigned char* p = reinterpret_cast<unsigned char*>(s.data());
    suite::put_i32_le(p + 63, nvert);
    suite::put_i32_le(p + 67, nchd);
    suite::put_i32_le(p + 71, nrow);
    suite::put_i32_le(p + 75, ncol);
    return s;
  };
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"grid of 1.6e9 cells in a small file", with_counts(5, 4, 40000, 40000)},
      {"cell count beyond 32 bits", with_counts(5, 4, 2000000000, 2000000000)},
      {"huge vertex count", with_counts(2147483647, 4, 2, 3)},
      {"huge boundary-cell count", with_counts(5, 2147483647, 2, 3)},
      {"huge columns, negative rows", with_counts(5, 4, -5, 2147483647)},
      {"active count that IDOMAIN does not bear out",
       [&] {
         // Offset 79 is NACTIVE; 6, while IDOMAIN marks only five cells active.
         std::string s = good;
         suite::put_i32_le(reinterpret_cast<unsigned char*>(s.data()) + 79, 6);
         return s;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CaseData cd;
    std::string msg;
    EXPECT_EQ(read_bytes(c.bytes, cd, msg), 1);
    EXPECT_EQ(msg, "Error reading case data from file case.bin.");
  }
}

// Counts below zero and indices outside the arrays they address are not
// what QUORLAN writes; programs would size or index arrays from them.
TEST(CaseFile, NumbersOutsideTheGridAreRefused) {
  // with_int damages one 32-bit field of good bytes; edited changes the record before writing, so
  // counts and arrays stay consistent apart from the one change.
  auto with_int = [](std::size_t offset, int32_t v) {
    std::string s = written(small_case());
    suite::put_i32_le(reinterpret_cast<unsigned char*>(s.data()) + offset, v);
    return s;
  };
  auto edited = [](auto&& edit) {
    CaseData cd = small_case();
    edit(cd);
    return written(cd);
  };
  // Ranges traced from the cases: feature column 1 to NCOL (3) and row 1 to NROW (2), boundary
  // rows and columns likewise; CHDVERT 1 to NVERT - 1, since 5 is the closing vertex; IVERTARRAY 0
  // to 4, where small_case already holds 0, 4 is accepted and 5 and -1 are refused.
  const struct {
    const char* name;
    std::string bytes;
    bool ok;
  } cases[] = {
      {"negative vertex count", with_int(63, -3), false},
      {"negative boundary-cell count", with_int(67, -1), false},
      {"negative rows", with_int(71, -2), false},
      {"negative columns", with_int(75, -1), false},
      {"negative active count", with_int(79, -1), false},
      // What a case record holds before any boundary or grid is read.
      {"unfilled case", written(CaseData{}), false},
      {"feature column 0", with_int(83, 0), false},
      {"feature column beyond the grid", with_int(83, 4), false},
      {"feature row 0", with_int(87, 0), false},
      {"feature row beyond the grid", with_int(87, 3), false},
      {"feature in the last cell",
       edited([](CaseData& cd) { cd.FEATURE_COL = 3, cd.FEATURE_ROW = 2; }), true},
      {"boundary row 0", edited([](CaseData& cd) { cd.CHDROW[2] = 0; }), false},
      {"boundary row beyond the grid", edited([](CaseData& cd) { cd.CHDROW[3] = 3; }), false},
      {"boundary column beyond the grid", edited([](CaseData& cd) { cd.CHDCOL[1] = 4; }), false},
      {"boundary column negative", edited([](CaseData& cd) { cd.CHDCOL[0] = -1; }), false},
      {"edge from vertex 0", edited([](CaseData& cd) { cd.CHDVERT[0] = 0; }), false},
      {"edge from the closing vertex", edited([](CaseData& cd) { cd.CHDVERT[3] = 5; }), false},
      {"cell on an edge from the closing vertex",
       edited([](CaseData& cd) { cd.IVERTARRAY[5] = 5; }), false},
      {"cell on an edge from vertex -1", edited([](CaseData& cd) { cd.IVERTARRAY[1] = -1; }),
       false},
      {"cell on the last edge", edited([](CaseData& cd) { cd.IVERTARRAY[1] = 4; }), true},
      // Centres must lie where the grid's edges and width put the cells,
      // which is where LOBRADE and MIRVOTH draw them.
      {"column centre off the grid", edited([](CaseData& cd) { cd.XC[1] += 0.5; }), false},
      {"row centre a little off", edited([](CaseData& cd) { cd.YC[1] *= 1.0 + 1e-12; }), false},
      {"centre not a number", edited([](CaseData& cd) { cd.XC[0] = std::nan(""); }), false},
      {"no cell width", edited([](CaseData& cd) { cd.GRID_CELL_WIDTH = suite::REAL_NOT_SUPPLIED; }),
       false},
      {"centres as QUORLAN rounds them", edited([](CaseData& cd) {
         // With width 0.3 and coordinates near 6e6, centres computed in exactly this order, width
         // terms first and the origin added last, must be accepted, although a 1e-12 relative
         // change to a row centre is refused.
         const double w = 0.3;
         cd.GRID_CELL_WIDTH = w;
         cd.GRID_XLEFT = 512345.7;
         cd.GRID_YTOP = 6123456.1;
         for (int j = 1; j <= 3; ++j) cd.XC[j - 1] = (j * w - w * 0.5) + cd.GRID_XLEFT;
         for (int i = 1; i <= 2; ++i) cd.YC[i - 1] = cd.GRID_YTOP - (i * w - w * 0.5);
       }),
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CaseData cd;
    std::string msg;
    EXPECT_EQ(read_bytes(c.bytes, cd, msg), c.ok ? 0 : 1);
    EXPECT_EQ(msg, c.ok ? "" : "Error reading case data from file case.bin.");
  }
}

// CHD one shorter than NCHD: the writer returns 1 rather than write arrays that disagree with the
// counts.
TEST(CaseFile, WriteRefusesArraysThatDisagreeWithCounts) {
  CaseData cd = small_case();
  cd.CHD.pop_back();
  std::FILE* f = std::tmpfile();
  EXPECT_EQ(suite::WRITCASE(f, cd), 1);
  std::fclose(f);
}

// A second FREECASE on an already emptied record must be harmless.
TEST(CaseFile, FreecaseReleasesEverything) {
  CaseData cd = small_case();
  suite::FREECASE(cd);
  suite::FREECASE(cd);
  EXPECT_TRUE(cd.IDOMAIN.empty());
  EXPECT_TRUE(cd.CHD.empty());
}

// The sample runs are optional; where present, each case.bin must read with the listed grid,
// feature and origin values and be rewritten byte for byte, so no field is normalised on the way
// through.
TEST(CaseFile, ReadsTheSampleRunsAndWritesThemBackUnchanged) {
  const auto dir = e2e::mf6_fixtures();
  if (dir.empty()) GTEST_SKIP() << "shared MODFLOW 6 sample runs not present";
  const struct {
    const char* folder;
    char type;
    const char* name;
    int nrow, ncol, nactive, nchd, frow, fcol;
    double xorigin, yorigin, top, botm;
  } cases[] = {
      {"well", 'w', "wellmodel", 39, 48, 1284, 118, 21, 27, -13, 6, 50, 25},
      {"spring", 's', "springmodel", 44, 51, 1519, 185, 30, 19, -9, -11, 100, 70},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    std::ifstream in(dir / c.folder / "case.bin", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string bytes = ss.str();
    CaseData cd;
    std::string msg;
    ASSERT_EQ(read_bytes(bytes, cd, msg), 0) << msg;
    EXPECT_EQ(cd.MODEL_TYPE, c.type);
    EXPECT_EQ(suite::text_of(cd.MODEL_NAME), c.name);
    EXPECT_EQ(cd.NROW, c.nrow);
    EXPECT_EQ(cd.NCOL, c.ncol);
    EXPECT_EQ(cd.NACTIVE, c.nactive);
    EXPECT_EQ(cd.NCHD, c.nchd);
    EXPECT_EQ(cd.FEATURE_ROW, c.frow);
    EXPECT_EQ(cd.FEATURE_COL, c.fcol);
    EXPECT_EQ(cd.XORIGIN, c.xorigin);
    EXPECT_EQ(cd.YORIGIN, c.yorigin);
    EXPECT_EQ(cd.TOP, c.top);
    EXPECT_EQ(cd.BOTM, c.botm);
    EXPECT_EQ(written(cd), bytes);
  }
}

}  // namespace
