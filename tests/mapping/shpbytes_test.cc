/*
 * Checks the low-level writers that shapefile output is built from, with each call writing into a
 * file of its own: integers in a chosen byte order, little-endian doubles, single bytes, runs of
 * zeros, the 100-byte main header and a 32-byte dBASE field descriptor. It also checks the two
 * ways a base name is stripped of its extension.
 */
#include "mapping/shpbytes.h"

#include <gtest/gtest.h>

#include <string>

#include "common/output_file.h"
#include "tests/e2e/harness.h"

namespace {

using suite::OutputFile;

// The bytes one call writes into a file of its own.
template <class F>
std::string bytes_of(F&& write) {
  e2e::Workdir dir;
  OutputFile f;
  std::string message;
  EXPECT_EQ(f.open(dir.file("bytes").string(), message), 0);
  write(f);
  EXPECT_EQ(f.close(message), 0);
  return dir.read("bytes");
}

TEST(ShapefileBytes, ByteOrdersAreExplicit) {
  bool hostle = false;
  // SHP_HOSTORDER reports the host's byte order in hostle, and each writer takes it so the bytes
  // come out the same on any host: 9994 big-endian, 1000 little-endian and 1.0 as a little-endian
  // double.
  suite::SHP_HOSTORDER(hostle);
  EXPECT_EQ(bytes_of([&](OutputFile& f) { suite::SHP_WRI4(f, 9994, true, hostle); }),
            std::string("\x00\x00\x27\x0A", 4));
  EXPECT_EQ(bytes_of([&](OutputFile& f) { suite::SHP_WRI4(f, 1000, false, hostle); }),
            std::string("\xE8\x03\x00\x00", 4));
  EXPECT_EQ(bytes_of([&](OutputFile& f) { suite::SHP_WR8(f, 1.0, hostle); }),
            std::string("\x00\x00\x00\x00\x00\x00\xF0\x3F", 8));
  // Only the low byte of 0x1234 is written.
  EXPECT_EQ(bytes_of([&](OutputFile& f) { suite::SHP_WBYTE(f, 0x1234); }), "\x34");
  EXPECT_EQ(bytes_of([&](OutputFile& f) { suite::SHP_ZEROS(f, 70); }), std::string(70, '\0'));
}

TEST(ShapefileBytes, MainHeader) {
  const std::string h = bytes_of([](OutputFile& f) {
    // A file length of 118 words and shape type 5 with the box of the one-cell test. Bytes 4 to 23
    // are unused zeros, and 68 to 99 are the zero Z and M ranges.
    suite::write_main_header(f, 118, 5, 1000.0, 4990.0, 1010.0, 5000.0, true);
  });
  ASSERT_EQ(h.size(), 100u);
  EXPECT_EQ(h.substr(0, 4), std::string("\x00\x00\x27\x0A", 4));
  EXPECT_EQ(h.substr(4, 20), std::string(20, '\0'));
  EXPECT_EQ(h.substr(24, 4), std::string("\x00\x00\x00\x76", 4));
  EXPECT_EQ(h.substr(28, 8), std::string("\xE8\x03\x00\x00\x05\x00\x00\x00", 8));
  // 1000.0 is 0x408F400000000000.
  EXPECT_EQ(h.substr(36, 8), std::string("\x00\x00\x00\x00\x00\x40\x8F\x40", 8));
  EXPECT_EQ(h.substr(68, 32), std::string(32, '\0'));
}

TEST(ShapefileBytes, DbaseFieldDescriptor) {
  const std::string d =
      bytes_of([](OutputFile& f) { suite::write_dbase_field(f, "KREAL1", 'N', 19, 8); });
  ASSERT_EQ(d.size(), 32u);
  EXPECT_EQ(d.substr(0, 11), std::string("KREAL1\0\0\0\0\0", 11));
  EXPECT_EQ(d[11], 'N');
  EXPECT_EQ(d[16], 19);
  EXPECT_EQ(d[17], 8);
  EXPECT_EQ(d.substr(18), std::string(14, '\0'));
}

TEST(ShapefileBytes, BaseNames) {
  const struct {
    const char* in;
    const char* writer;    // what the shapefile writers make of it
    const char* argument;  // what the programs hand to them
  } cases[] = {
      {"out", "out", "out"},
      {"out.SHX", "out", "out.SHX"},
      {"out.shp", "out", "out"},
      {".dbf", "", ".dbf"},
      {"out.txt", "out.txt", "out.txt"},
      {"x.shp.shx", "x.shp", "x.shp.shx"},
      {".shp", "", ".shp"},
      {"a.shp  ", "a", "a"},
  };
  // The writer form drops .shp, .shx or .dbf in any case along with trailing blanks. The argument
  // form drops only .shp and trailing blanks, and keeps the extension when no name would remain,
  // as ".shp" shows.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(suite::strip_shapefile_extension(c.in), c.writer);
    EXPECT_EQ(suite::strip_shp_argument(c.in), c.argument);
  }
}

}  // namespace
