/*
 * Writes the shapefile and dBASE headers field by field with an explicit byte order, so the output
 * does not depend on the host. ShapefileFiles opens the three staged files, and finish closes all
 * three before putting any of them in place. The two name helpers strip extensions without regard
 * to letter case.
 */
#include "mapping/shpbytes.h"

#include <cstring>
#include <ctime>

#include "common/bytes.h"
#include "common/console.h"

namespace suite {

namespace {

std::string lower_ascii(std::string_view s) {
  std::string t(s);
  LOWCASE(t);
  return t;
}

}  // namespace

void SHP_HOSTORDER(bool& HOSTLE) {
  const int32_t one = 1;
  unsigned char first = 0;
  // The lowest-addressed byte of the integer 1 is 1 only on a host that stores the least
  // significant byte first.
  std::memcpy(&first, &one, 1);
  HOSTLE = first == 1;
}

void SHP_WRI4(OutputFile& f, int32_t value, bool BIGENDIAN, bool /*HOSTLE*/) {
  unsigned char b[4];
  if (BIGENDIAN) {
    put_i32_be(b, value);
  } else {
    put_i32_le(b, value);
  }
  f.bytes(b, 4);
}

void SHP_WR8(OutputFile& f, double value, bool /*HOSTLE*/) {
  unsigned char b[8];
  put_f64_le(b, value);
  f.bytes(b, 8);
}

void SHP_WBYTE(OutputFile& f, int value) { f.put(static_cast<char>(value & 0xFF)); }

void SHP_ZEROS(OutputFile& f, int N) {
  static const unsigned char zeros[64] = {};
  // The bytes go out in chunks of at most 64, and an N of zero or less writes nothing.
  while (N > 0) {
    const int n = N < 64 ? N : 64;
    f.bytes(zeros, static_cast<std::size_t>(n));
    N -= n;
  }
}

void write_main_header(OutputFile& f, int32_t length_words, int32_t shape_type, double xmin,
                       double ymin, double xmax, double ymax, bool HOSTLE) {
  SHP_WRI4(f, 9994, true, HOSTLE);
  // The header is 4 + 20 + 4 + 4 + 4 + 32 + 32 = 100 bytes, with bytes 4 to 23 unused and left
  // zero.
  for (int i = 0; i < 5; ++i) SHP_WRI4(f, 0, true, HOSTLE);
  SHP_WRI4(f, length_words, true, HOSTLE);
  SHP_WRI4(f, 1000, false, HOSTLE);
  SHP_WRI4(f, shape_type, false, HOSTLE);
  SHP_WR8(f, xmin, HOSTLE);
  SHP_WR8(f, ymin, HOSTLE);
  SHP_WR8(f, xmax, HOSTLE);
  SHP_WR8(f, ymax, HOSTLE);
  for (int i = 0; i < 4; ++i) SHP_WR8(f, 0.0, HOSTLE);
}

void local_date_bytes(unsigned char out[3]) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year already counts years from 1900, which is the byte dBASE expects.
  out[0] = static_cast<unsigned char>(local.tm_year);
  out[1] = static_cast<unsigned char>(local.tm_mon + 1);
  out[2] = static_cast<unsigned char>(local.tm_mday);
}

void write_dbase_header(OutputFile& f, int32_t records, int header_length, int record_length) {
  bool hostle = true;
  SHP_HOSTORDER(hostle);
  unsigned char date[3];
  local_date_bytes(date);
  SHP_WBYTE(f, 3);
  for (unsigned char b : date) SHP_WBYTE(f, b);
  SHP_WRI4(f, records, false, hostle);
  // The lengths are written low byte first. With two fields, for example, the header length is
  // 32*2+33 = 97, written as the bytes 97 and 0.
  SHP_WBYTE(f, header_length & 0xFF);
  SHP_WBYTE(f, (header_length >> 8) & 0xFF);
  SHP_WBYTE(f, record_length & 0xFF);
  SHP_WBYTE(f, (record_length >> 8) & 0xFF);
  SHP_ZEROS(f, 20);
}

void write_dbase_field(OutputFile& f, std::string_view name, char type, int length, int decimals) {
  unsigned char d[32] = {};
  // The name is cut to 10 bytes, so byte 10 always stays zero and ends the name.
  std::memcpy(d, name.data(), name.size() < 10 ? name.size() : 10);
  d[11] = static_cast<unsigned char>(type);
  d[16] = static_cast<unsigned char>(length);
  d[17] = static_cast<unsigned char>(decimals);
  f.bytes(d, sizeof d);
}

std::string strip_shapefile_extension(std::string_view filebase) {
  std::string_view base = trim_right(filebase);
  // "MAP.SHP" becomes "MAP". A name of exactly ".shp" becomes empty, which CREATE_SHAPEFILE then
  // refuses.
  if (base.size() > 3) {
    const std::string tail = lower_ascii(base.substr(base.size() - 4));
    if (tail == ".shp" || tail == ".shx" || tail == ".dbf") base.remove_suffix(4);
  }
  return std::string(base);
}

namespace {

const char* const kExtensions[3] = {".shp", ".shx", ".dbf"};

}  // namespace

int ShapefileFiles::open(const std::string& base, std::string& reason) {
  std::string ignored;
  for (int i = 0; i < 3; ++i) {
    const std::string name = base + kExtensions[i];
    // The reason given by open_staged is discarded; the message built here names the extension and
    // the file instead.
    if (files_[i].open_staged(name, ignored) != 0) {
      reason = std::string("cannot open ") + kExtensions[i] + " output file " + name + ".";
      return 1;
    }
  }
  return 0;
}

int ShapefileFiles::finish(std::string& reason) {
  std::string ignored;
  // failed holds the index of the first file that failed, or -1 if none has.
  int failed = -1;
  // Every file is closed, whatever happened to the others before it.
  for (int i = 0; i < 3; ++i) {
    if (files_[i].close(ignored) != 0 && failed < 0) failed = i;
  }
  // Commits are made only when every close succeeded. If commit i fails, the files already
  // committed before it are withdrawn.
  for (int i = 0; i < 3 && failed < 0; ++i) {
    if (files_[i].commit(ignored) != 0) {
      failed = i;
      for (int j = 0; j < i; ++j) files_[j].withdraw();
    }
  }
  if (failed < 0) return 0;
  const OutputFile& f = files_[failed];
  reason = std::string("cannot write ") + kExtensions[failed] + " output file " + f.name() + ": " +
           f.reason() + ".";
  return 1;
}

std::string strip_shp_argument(std::string_view shapefilebase) {
  std::string_view base = trim_right(shapefilebase);
  // Unlike strip_shapefile_extension, the length test of at least five characters keeps a name of
  // exactly ".shp" whole. "x.shp", for example, becomes "x".
  if (base.size() >= 5 && lower_ascii(base.substr(base.size() - 4)) == ".shp") {
    base.remove_suffix(4);
  }
  return std::string(base);
}

}  // namespace suite
