#include "mapping/shapefile.h"

#include <cmath>
#include <cstring>
#include <new>

#include "common/bytes.h"
#include "common/console.h"
#include "common/numfmt.h"
#include "common/output_file.h"
#include "mapping/shpbytes.h"

namespace suite {

namespace {

constexpr int32_t kPolygon = 5;
constexpr int32_t kRecordWords = 64;  // content of one polygon record: 128 bytes
constexpr int kRecordBytes = 8 + 2 * kRecordWords;
constexpr int kFieldWidth = 19;
constexpr int kFieldDecimals = 8;
// Values a reader cannot take as data (not-a-number, the huge markers of
// cells without a value) go into the table as -999.
constexpr double kHugeValue = 1.0e20;
constexpr double kMissingValue = -999.0;

int fail(std::string_view reason) {
  std::string line = " CREATE_SHAPEFILE error: ";
  line += reason;
  say(line);
  return 1;
}

int digits_of(int32_t n) {
  int d = 1;
  while (n >= 10) {
    n /= 10;
    ++d;
  }
  return d;
}

// Field names from the labels. Should two labels clean to the same name,
// every field is renamed to a shorter cleaned label plus its number, so the
// names stay unique within the ten characters dBASE allows.
std::vector<std::string> field_names(const std::vector<std::string>& LABEL, int32_t NREAL) {
  std::vector<std::string> names(static_cast<std::size_t>(NREAL));
  for (int32_t v = 0; v < NREAL; ++v) names[v] = SHP_CLEANNAME(LABEL[v], 10);
  bool duplicate = false;
  for (int32_t v = 1; v < NREAL && !duplicate; ++v) {
    for (int32_t i = 0; i < v; ++i) {
      if (names[i] == names[v]) {
        duplicate = true;
        break;
      }
    }
  }
  if (!duplicate) return names;
  const int nd = digits_of(NREAL);
  for (int32_t v = 0; v < NREAL; ++v) {
    std::string name = SHP_CLEANNAME(LABEL[v], 10 - nd);
    if (name.empty()) name.push_back('K');
    const std::string number = int_text(v + 1);
    name.append(static_cast<std::size_t>(nd) - number.size(), '0');
    name += number;
    names[v] = name;
  }
  return names;
}

// One shape record: the cell's box, one part, and its ring from the
// south-west corner clockwise (north, east, south, back west), the
// orientation of an outer ring, closed by repeating the first point.
void polygon_record(unsigned char* r, int32_t number, double xw, double xe, double ys, double yn) {
  put_i32_be(r, number);
  put_i32_be(r + 4, kRecordWords);
  put_i32_le(r + 8, kPolygon);
  put_f64_le(r + 12, xw);
  put_f64_le(r + 20, ys);
  put_f64_le(r + 28, xe);
  put_f64_le(r + 36, yn);
  put_i32_le(r + 44, 1);
  put_i32_le(r + 48, 5);
  put_i32_le(r + 52, 0);
  const double ring[5][2] = {{xw, ys}, {xw, yn}, {xe, yn}, {xe, ys}, {xw, ys}};
  for (int i = 0; i < 5; ++i) {
    put_f64_le(r + 56 + 16 * i, ring[i][0]);
    put_f64_le(r + 64 + 16 * i, ring[i][1]);
  }
}

// A value in its 19 columns, 8 decimals, right-aligned; too wide a value
// comes out as asterisks so that the record keeps its length.
void table_value(char* out, double value) {
  if (std::isnan(value) || std::fabs(value) >= kHugeValue) value = kMissingValue;
  fmt_fix(out, value, kFieldWidth, kFieldDecimals, Overflow::asterisks);
}

// Header words of a main file, index words and shape words per cell.
constexpr uint64_t kHeaderWords = 50;
constexpr uint64_t kIndexWords = 4;
constexpr uint64_t kLengthMax = 2147483647;
// Each cell takes 4 + 64 words of the .shp file and 4 of the .shx file, so
// the .shp length is the first to outgrow the header and the record offsets
// stay below it.
constexpr uint64_t kCellWords = kIndexWords + kRecordWords;
static_assert((kLengthMax - kHeaderWords) / kCellWords == static_cast<uint64_t>(SHP_MAX_CELLS));

}  // namespace

bool polygon_file_words(uint64_t NCELL, int32_t& SHPLEN, int32_t& SHXLEN) {
  if (NCELL > static_cast<uint64_t>(SHP_MAX_CELLS)) return false;
  SHPLEN = static_cast<int32_t>(kHeaderWords + kCellWords * NCELL);
  SHXLEN = static_cast<int32_t>(kHeaderWords + kIndexWords * NCELL);
  return true;
}

void SHP_MAINHEADER(OutputFile& f, int32_t length_words, double BXMIN, double BYMIN, double BXMAX,
                    double BYMAX, bool HOSTLE) {
  write_main_header(f, length_words, kPolygon, BXMIN, BYMIN, BXMAX, BYMAX, HOSTLE);
}

std::string SHP_CLEANNAME(std::string_view RAW, int maxlen) {
  std::string NAME;
  const int M = maxlen < 10 ? maxlen : 10;
  if (M <= 0) return NAME;
  const std::string_view raw = trim_right(RAW);
  for (char ch : raw) {
    if (static_cast<int>(NAME.size()) >= M) break;
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    const bool letter = ch >= 'A' && ch <= 'Z';
    if (!letter && !(ch >= '0' && ch <= '9') && ch != '_') continue;
    if (NAME.empty() && !letter) {
      NAME += 'F';
      if (static_cast<int>(NAME.size()) >= M) break;
    }
    NAME += ch;
  }
  return NAME;
}

int CREATE_SHAPEFILE(int32_t NCOL, int32_t NROW, int32_t NREAL, double X0, double Y0, double DEL,
                     const int32_t* IDOMAIN, const double* KARRAY,
                     const std::vector<std::string>& LABEL, std::string_view FILEBASE) {
  if (NCOL < 1 || NROW < 1) return fail("NCOL and NROW must both be positive.");
  if (NREAL < 1) return fail("NREAL must be positive.");
  // More fields than the header length can state would give a table that
  // every reader misreads.
  if (NREAL > SHP_MAX_VALUE_SETS) {
    return fail("NREAL must not exceed " + int_text(SHP_MAX_VALUE_SETS) +
                ", the most fields a dBASE table can describe.");
  }
  if (!(DEL > 0.0)) return fail("DEL (cell width) must be positive.");
  if (trim_right(FILEBASE).empty()) return fail("FILEBASE is blank.");
  const std::string base = strip_shapefile_extension(FILEBASE);
  if (base.empty()) return fail("FILEBASE has no name, only an extension.");

  bool HOSTLE = true;
  SHP_HOSTORDER(HOSTLE);

  const std::size_t ncol = static_cast<std::size_t>(NCOL);
  const std::size_t cells = ncol * static_cast<std::size_t>(NROW);
  std::size_t NCELL = 0;
  for (std::size_t i = 0; i < cells; ++i) {
    if (IDOMAIN[i] != 0) ++NCELL;
  }
  if (NCELL == 0) return fail("no active cells (all IDOMAIN values are zero); nothing to write.");
  // The file lengths and record offsets are 32-bit words; past the limit they
  // would wrap and every reader would misjudge where the records are.
  int32_t SHPLEN = 0, SHXLEN = 0;
  if (!polygon_file_words(NCELL, SHPLEN, SHXLEN)) {
    return fail("too many active cells (" + int_text(static_cast<int64_t>(NCELL)) +
                ") for one .shp file; it can hold at most " + int_text(SHP_MAX_CELLS) + ".");
  }

  std::vector<int32_t> CELLCOL, CELLROW;
  std::vector<std::string> FLDNAME;
  try {
    CELLCOL.reserve(NCELL);
    CELLROW.reserve(NCELL);
    FLDNAME = field_names(LABEL, NREAL);
  } catch (const std::bad_alloc&) {
    return fail("insufficient memory.");
  }
  double BXMIN = 1.0e30, BYMIN = 1.0e30, BXMAX = -1.0e30, BYMAX = -1.0e30;
  for (int32_t row = 1; row <= NROW; ++row) {
    for (int32_t col = 1; col <= NCOL; ++col) {
      if (IDOMAIN[(row - 1) * ncol + (col - 1)] == 0) continue;
      CELLCOL.push_back(col);
      CELLROW.push_back(row);
      const double xw = X0 + (col - 1) * DEL;
      const double yn = Y0 - (row - 1) * DEL;
      BXMIN = std::fmin(BXMIN, xw);
      BXMAX = std::fmax(BXMAX, xw + DEL);
      BYMIN = std::fmin(BYMIN, yn - DEL);
      BYMAX = std::fmax(BYMAX, yn);
    }
  }

  ShapefileFiles files;
  std::string reason;
  if (files.open(base, reason) != 0) return fail(reason);
  OutputFile& shp = files.shp();
  OutputFile& shx = files.shx();
  OutputFile& dbf = files.dbf();

  SHP_MAINHEADER(shp, SHPLEN, BXMIN, BYMIN, BXMAX, BYMAX, HOSTLE);
  SHP_MAINHEADER(shx, SHXLEN, BXMIN, BYMIN, BXMAX, BYMAX, HOSTLE);

  unsigned char record[kRecordBytes];
  unsigned char index[8];
  int32_t offset = 50;
  for (std::size_t k = 0; k < NCELL; ++k) {
    const double xw = X0 + (CELLCOL[k] - 1) * DEL;
    const double yn = Y0 - (CELLROW[k] - 1) * DEL;
    polygon_record(record, static_cast<int32_t>(k + 1), xw, xw + DEL, yn - DEL, yn);
    shp.bytes(record, sizeof record);
    put_i32_be(index, offset);
    put_i32_be(index + 4, kRecordWords);
    shx.bytes(index, sizeof index);
    offset += 4 + kRecordWords;
  }

  const int header_length = 32 * NREAL + 33;
  const int record_length = kFieldWidth * NREAL + 1;
  write_dbase_header(dbf, static_cast<int32_t>(NCELL), header_length, record_length);
  for (const auto& name : FLDNAME) write_dbase_field(dbf, name, 'N', kFieldWidth, kFieldDecimals);
  SHP_WBYTE(dbf, 13);
  std::string row(static_cast<std::size_t>(record_length), ' ');
  const std::size_t set_size = cells;
  for (std::size_t k = 0; k < NCELL; ++k) {
    const std::size_t cell = (CELLROW[k] - 1) * ncol + (CELLCOL[k] - 1);
    char* out = row.data() + 1;
    for (int32_t v = 0; v < NREAL; ++v, out += kFieldWidth) {
      table_value(out, KARRAY[static_cast<std::size_t>(v) * set_size + cell]);
    }
    dbf.bytes(row.data(), row.size());
  }
  SHP_WBYTE(dbf, 26);

  // A table cut short must not pass for a finished one.
  if (files.finish(reason) != 0) return fail(reason);
  return 0;
}

}  // namespace suite
