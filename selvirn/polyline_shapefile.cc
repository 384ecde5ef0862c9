#include "selvirn/polyline_shapefile.h"

#include <algorithm>
#include <string>

#include "common/console.h"
#include "common/numfmt.h"
#include "common/output_file.h"
#include "mapping/shpbytes.h"

namespace selvirn {

namespace {

// The polyline writer names its byte primitives after its own prefix; they
// write exactly what the polygon writer's primitives write, so they are the
// same code under the names this writer is known by.
void PLN_HOSTORDER(bool& HOSTLE) { suite::SHP_HOSTORDER(HOSTLE); }
void PLN_WRI4(suite::OutputFile& f, int32_t value, bool BIGENDIAN, bool HOSTLE) {
  suite::SHP_WRI4(f, value, BIGENDIAN, HOSTLE);
}
void PLN_WR8(suite::OutputFile& f, double value, bool HOSTLE) { suite::SHP_WR8(f, value, HOSTLE); }
void PLN_WBYTE(suite::OutputFile& f, int value) { suite::SHP_WBYTE(f, value); }
// Unlike the polygon writer's header, this one takes the shape type.
void PLN_MAINHEADER(suite::OutputFile& f, int32_t length_words, int32_t shape_type, double xmin,
                    double ymin, double xmax, double ymax, bool HOSTLE) {
  suite::write_main_header(f, length_words, shape_type, xmin, ymin, xmax, ymax, HOSTLE);
}

constexpr int32_t kShapePolyline = 3;
constexpr int kHeaderWords = 50;
// Shape type, box, part and point counts and the one part index: 48 bytes,
// 24 words, before the points. The record number and the content length in
// front of them add 4 words that the content length does not count.
constexpr int kContentFixedWords = 24;
constexpr int kRecordHeaderWords = 4;
constexpr int kLabelWidth = 11;
constexpr int kDbfHeaderLength = 65;               // 32 + one descriptor + terminator
constexpr int kDbfRecordLength = 1 + kLabelWidth;  // deletion flag + LABEL

// The largest file length a main header can state, in 16-bit words.
constexpr long long kMaxFileWords = 2147483647LL;

void print_error(std::string_view reason) {
  std::string line = " CREATE_PARTICLE_SHAPEFILE error: ";
  line += reason;
  suite::say(line);
}

// A shapefile line needs two points, so a track of one vertex is drawn as a
// line of zero length from that vertex to itself.
int32_t points_of(int32_t numvert) { return numvert < 2 ? 2 : numvert; }

// 16 bytes, 8 words, per point.
int32_t content_words(int32_t numvert) { return kContentFixedWords + 8 * points_of(numvert); }

struct Box {
  double xmin = 1.0e30;
  double ymin = 1.0e30;
  double xmax = -1.0e30;
  double ymax = -1.0e30;

  void add(double x, double y) {
    if (x < xmin) xmin = x;
    if (y < ymin) ymin = y;
    if (x > xmax) xmax = x;
    if (y > ymax) ymax = y;
  }
};

struct Lines {
  int32_t NLINE;
  std::span<const int32_t> NUMVERT;
  std::span<const int64_t> FIRSTVERT;
  std::span<const double> XVERT;
  std::span<const double> YVERT;

  std::size_t at(int32_t s, int32_t t) const {  // line s, vertex t, both from 0
    return static_cast<std::size_t>(FIRSTVERT[s]) + static_cast<std::size_t>(t);
  }
  Box box_of(int32_t s) const {
    Box b;
    for (int32_t t = 0; t < NUMVERT[s]; ++t) b.add(XVERT[at(s, t)], YVERT[at(s, t)]);
    return b;
  }
};

// The argument checks, in the order the user is told about them. Returns the
// base name of the files, or an empty text after printing the reason.
std::string check_arguments(int32_t NLINE, int32_t MAXVERT, const Lines& lines,
                            std::span<const int32_t> ILABEL, std::string_view SHAPEFILEBASE) {
  const std::span<const int32_t> NUMVERT = lines.NUMVERT;
  using suite::int_text;
  if (NLINE < 1) {
    print_error("NLINE must be positive.");
    return {};
  }
  if (MAXVERT < 1) {
    print_error("MAXVERT must be positive.");
    return {};
  }
  for (int32_t s = 0; s < NLINE; ++s) {
    if (NUMVERT[s] < 1 || NUMVERT[s] > MAXVERT) {
      print_error("line " + int_text(s + 1) + " has NUMVERT=" + int_text(NUMVERT[s]) +
                  "; it must be between 1 and MAXVERT (" + int_text(MAXVERT) + ").");
      return {};
    }
    if (ILABEL[s] != 0 && ILABEL[s] != 1) {
      print_error("line " + int_text(s + 1) + " has ILABEL=" + int_text(ILABEL[s]) +
                  "; each label must be 0 or 1.");
      return {};
    }
  }
  if (suite::trim_right(SHAPEFILEBASE).empty()) {
    print_error("SHAPEFILEBASE is blank.");
    return {};
  }
  std::string base = suite::strip_shapefile_extension(SHAPEFILEBASE);
  if (base.empty()) print_error("SHAPEFILEBASE has no name, only an extension.");
  return base;
}

// Never read outside the vertex arrays, whatever the caller hands in. Runs
// after the length check, which needs no vertex.
bool vertices_inside(const Lines& lines) {
  const auto nvalues = static_cast<int64_t>(std::min(lines.XVERT.size(), lines.YVERT.size()));
  for (int32_t s = 0; s < lines.NLINE; ++s) {
    if (lines.FIRSTVERT[s] < 0 || lines.FIRSTVERT[s] > nvalues - lines.NUMVERT[s]) {
      print_error("line " + suite::int_text(s + 1) + " has vertices outside the vertex arrays.");
      return false;
    }
  }
  return true;
}

// Length of the .shp file in 16-bit words, summed in 64 bits: the main header
// stores it in 32, and a wrapped length would make every reader misjudge
// where the file ends.
long long shp_words(const Lines& lines) {
  long long words = kHeaderWords;
  for (int32_t s = 0; s < lines.NLINE; ++s) {
    words += kRecordHeaderWords + kContentFixedWords + 8LL * points_of(lines.NUMVERT[s]);
  }
  return words;
}

void write_record(suite::OutputFile& shp, const Lines& lines, int32_t s, const Box& box,
                  bool hostle) {
  const int32_t np = points_of(lines.NUMVERT[s]);
  PLN_WRI4(shp, s + 1, true, hostle);
  PLN_WRI4(shp, content_words(lines.NUMVERT[s]), true, hostle);
  PLN_WRI4(shp, kShapePolyline, false, hostle);
  PLN_WR8(shp, box.xmin, hostle);
  PLN_WR8(shp, box.ymin, hostle);
  PLN_WR8(shp, box.xmax, hostle);
  PLN_WR8(shp, box.ymax, hostle);
  PLN_WRI4(shp, 1, false, hostle);
  PLN_WRI4(shp, np, false, hostle);
  PLN_WRI4(shp, 0, false, hostle);
  for (int32_t t = 0; t < lines.NUMVERT[s]; ++t) {
    PLN_WR8(shp, lines.XVERT[lines.at(s, t)], hostle);
    PLN_WR8(shp, lines.YVERT[lines.at(s, t)], hostle);
  }
  if (lines.NUMVERT[s] == 1) {
    PLN_WR8(shp, lines.XVERT[lines.at(s, 0)], hostle);
    PLN_WR8(shp, lines.YVERT[lines.at(s, 0)], hostle);
  }
}

void write_table(suite::OutputFile& dbf, std::span<const int32_t> ILABEL, int32_t NLINE) {
  suite::write_dbase_header(dbf, NLINE, kDbfHeaderLength, kDbfRecordLength);
  suite::write_dbase_field(dbf, "LABEL", 'N', kLabelWidth, 0);
  PLN_WBYTE(dbf, 13);
  char record[1 + suite::int_room(kLabelWidth)];
  for (int32_t s = 0; s < NLINE; ++s) {
    record[0] = ' ';
    suite::fmt_int(record + 1, ILABEL[s], kLabelWidth);
    dbf.bytes(record, kDbfRecordLength);
  }
  PLN_WBYTE(dbf, 26);
}

}  // namespace

int CREATE_PARTICLE_SHAPEFILE(int32_t NLINE, int32_t MAXVERT, std::span<const int32_t> NUMVERT,
                              std::span<const int64_t> FIRSTVERT, std::span<const double> XVERT,
                              std::span<const double> YVERT, std::span<const int32_t> ILABEL,
                              std::string_view SHAPEFILEBASE) {
  const Lines lines{NLINE, NUMVERT, FIRSTVERT, XVERT, YVERT};
  const std::string base = check_arguments(NLINE, MAXVERT, lines, ILABEL, SHAPEFILEBASE);
  if (base.empty()) return 1;
  const long long shp_length = shp_words(lines);
  if (shp_length > kMaxFileWords) {
    print_error("the lines hold too many vertices for one .shp file.");
    return 1;
  }
  if (!vertices_inside(lines)) return 1;
  // Every record takes at least 44 words of the .shp file, so the .shx length
  // and the record offsets below stay within 32 bits as well.
  const int32_t shx_length = kHeaderWords + 4 * NLINE;

  bool hostle = true;
  PLN_HOSTORDER(hostle);
  Box overall;
  for (int32_t s = 0; s < NLINE; ++s) {
    const Box b = lines.box_of(s);
    overall.add(b.xmin, b.ymin);
    overall.add(b.xmax, b.ymax);
  }

  suite::ShapefileFiles files;
  std::string reason;
  if (files.open(base, reason) != 0) {
    print_error(reason);
    return 1;
  }
  suite::OutputFile& shp = files.shp();
  suite::OutputFile& shx = files.shx();

  PLN_MAINHEADER(shp, static_cast<int32_t>(shp_length), kShapePolyline, overall.xmin, overall.ymin,
                 overall.xmax, overall.ymax, hostle);
  PLN_MAINHEADER(shx, shx_length, kShapePolyline, overall.xmin, overall.ymin, overall.xmax,
                 overall.ymax, hostle);
  int32_t offset = kHeaderWords;
  for (int32_t s = 0; s < NLINE; ++s) {
    write_record(shp, lines, s, lines.box_of(s), hostle);
    const int32_t content = content_words(NUMVERT[s]);
    PLN_WRI4(shx, offset, true, hostle);
    PLN_WRI4(shx, content, true, hostle);
    offset += kRecordHeaderWords + content;
  }
  write_table(files.dbf(), ILABEL, NLINE);

  // A shapefile cut short must not be reported as written.
  if (files.finish(reason) != 0) {
    print_error(reason);
    return 1;
  }
  return 0;
}

}  // namespace selvirn
