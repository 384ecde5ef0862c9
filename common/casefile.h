// The case data: the one record that describes a problem, set up by QUORLAN
// and read by every other program through the binary case file.
//
// The case file is the record as an unformatted little-endian byte stream: a
// fixed part of 591 bytes, then the arrays, each whole, with no markers,
// lengths or padding. Its layout is shared with case files already on users'
// disks, so every offset here is fixed.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace suite {

// A real setting the control file did not give holds REAL_NOT_SUPPLIED and
// counts as supplied only above REAL_SUPPLIED_ABOVE (never test by equality:
// the value may have passed through text). Integers use INT_NOT_SUPPLIED and
// are tested by equality.
inline constexpr double REAL_NOT_SUPPLIED = -1.1e300;
inline constexpr double REAL_SUPPLIED_ABOVE = -1.0e300;
inline constexpr int INT_NOT_SUPPLIED = -99999999;

inline bool supplied(double v) { return v > REAL_SUPPLIED_ABOVE; }
inline bool supplied(int v) { return v != INT_NOT_SUPPLIED; }

inline constexpr std::size_t kCaseFixedBytes = 591;

struct CaseData {
  // "2.00" and eight blanks; a reader keeps its own and only compares the file's.
  std::array<char, 12> VERSION{'2', '.', '0', '0', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  char MODEL_TYPE = ' ';  // 'w' well model, 's' spring model
  std::array<char, 50> MODEL_NAME = blank_text<50>();

  int32_t NVERT = INT_NOT_SUPPLIED;
  int32_t NCHD = 0;
  int32_t NROW = 0;
  int32_t NCOL = 0;
  int32_t NACTIVE = 0;
  int32_t FEATURE_COL = 0;
  int32_t FEATURE_ROW = 0;
  int32_t AHMAX_DIST = INT_NOT_SUPPLIED;
  int32_t HANIS_DIST = INT_NOT_SUPPLIED;
  int32_t BEARING_DIST = INT_NOT_SUPPLIED;
  int32_t INNER_MAXIMUM = INT_NOT_SUPPLIED;
  int32_t OUTER_MAXIMUM = INT_NOT_SUPPLIED;
  int32_t IVERT_XMAX = 0;
  int32_t IVERT_XMIN = 0;
  int32_t IVERT_YMAX = 0;
  int32_t IVERT_YMIN = 0;

  double FLOW_MEAN = REAL_NOT_SUPPLIED;
  double FLOW_MAX = REAL_NOT_SUPPLIED;
  double FLOW_MIN = REAL_NOT_SUPPLIED;
  double FLOW_STDEV = REAL_NOT_SUPPLIED;
  double RESERVED_1 = REAL_NOT_SUPPLIED;
  double DRAWDOWN_MAX = REAL_NOT_SUPPLIED;
  double DRAWDOWN_MIN = REAL_NOT_SUPPLIED;
  double RESERVED_2 = REAL_NOT_SUPPLIED;
  double K_BACK_MEAN = REAL_NOT_SUPPLIED;
  double K_BACK_MIN = REAL_NOT_SUPPLIED;
  double K_BACK_MAX = REAL_NOT_SUPPLIED;
  double K_BACK_LOGSTDEV = REAL_NOT_SUPPLIED;
  double POR_BACK_MEAN = REAL_NOT_SUPPLIED;
  double POR_BACK_MIN = REAL_NOT_SUPPLIED;
  double POR_BACK_MAX = REAL_NOT_SUPPLIED;
  double POR_BACK_STDEV = REAL_NOT_SUPPLIED;
  double THICKNESS = REAL_NOT_SUPPLIED;
  double K_MUL_LOGSTDEV = REAL_NOT_SUPPLIED;
  double K_MIN = REAL_NOT_SUPPLIED;
  double K_MAX = REAL_NOT_SUPPLIED;
  double POR_ADD_STDEV = REAL_NOT_SUPPLIED;
  double POR_MIN = REAL_NOT_SUPPLIED;
  double POR_MAX = REAL_NOT_SUPPLIED;
  double AHMAX_MEAN = REAL_NOT_SUPPLIED;
  double AHMAX_MIN = REAL_NOT_SUPPLIED;
  double AHMAX_MAX = REAL_NOT_SUPPLIED;
  double AHMAX_STDEV = REAL_NOT_SUPPLIED;
  double HANIS_MEAN = REAL_NOT_SUPPLIED;
  double HANIS_MIN = REAL_NOT_SUPPLIED;
  double HANIS_MAX = REAL_NOT_SUPPLIED;
  double HANIS_STDEV = REAL_NOT_SUPPLIED;
  double BEARING_MEAN = REAL_NOT_SUPPLIED;
  double BEARING_MIN = REAL_NOT_SUPPLIED;
  double BEARING_MAX = REAL_NOT_SUPPLIED;
  double BEARING_STDEV = REAL_NOT_SUPPLIED;
  double GRID_CELL_WIDTH = REAL_NOT_SUPPLIED;
  double SPRING_X = REAL_NOT_SUPPLIED;
  double SPRING_Y = REAL_NOT_SUPPLIED;
  double SPRING_ELEV = REAL_NOT_SUPPLIED;
  double WELL_X = REAL_NOT_SUPPLIED;
  double WELL_Y = REAL_NOT_SUPPLIED;
  double WELL_TOP_ELEV = REAL_NOT_SUPPLIED;
  double WELL_DIAMETER = REAL_NOT_SUPPLIED;
  double WELL_RATE = REAL_NOT_SUPPLIED;
  double XMAX = 0.0;
  double XMIN = 0.0;
  double YMAX = 0.0;
  double YMIN = 0.0;
  double GRID_XLEFT = 0.0;
  double GRID_YTOP = 0.0;
  double INNER_DVCLOSE = REAL_NOT_SUPPLIED;
  double OUTER_DVCLOSE = REAL_NOT_SUPPLIED;
  double INNER_RCLOSE = REAL_NOT_SUPPLIED;
  double XORIGIN = 0.0;
  double YORIGIN = 0.0;
  double TOP = 0.0;
  double BOTM = 0.0;
  double RESERVED_3 = REAL_NOT_SUPPLIED;

  // Grid arrays hold NCOL x NROW values, row by row from the northern row,
  // west to east within a row: element (col, row) is at index cell_index().
  std::vector<int32_t> IDOMAIN;
  std::vector<int32_t> IVERTARRAY;
  std::vector<int32_t> CHDROW;
  std::vector<int32_t> CHDCOL;
  std::vector<int32_t> CHDVERT;
  std::vector<double> XC;
  std::vector<double> YC;
  std::vector<double> XVERT;
  std::vector<double> YVERT;
  std::vector<double> HEADMEAN;
  std::vector<double> HEADMIN;
  std::vector<double> HEADMAX;
  std::vector<double> HEADSTDEV;
  std::vector<double> BOUNDFAC1;
  std::vector<double> BOUNDFAC2;
  std::vector<double> CHD;

  template <std::size_t N>
  static constexpr std::array<char, N> blank_text() {
    std::array<char, N> a{};
    for (auto& c : a) c = ' ';
    return a;
  }
};

// Index into a grid array of the cell in column col and row row (both from 1).
inline std::size_t cell_index(const CaseData& cd, int col, int row) {
  return static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(cd.NCOL) +
         static_cast<std::size_t>(col - 1);
}

// Sets a blank-padded text field; a longer text is cut to the field.
template <std::size_t N>
void set_text(std::array<char, N>& field, std::string_view text) {
  for (std::size_t i = 0; i < N; ++i) field[i] = i < text.size() ? text[i] : ' ';
}

// The text of a blank-padded field: its characters up to the last non-blank.
template <std::size_t N>
std::string text_of(const std::array<char, N>& field) {
  std::size_t n = N;
  while (n > 0 && field[n - 1] == ' ') --n;
  return std::string(field.data(), n);
}

// Writes the fixed part and all arrays. The file must be open for binary
// writing at its start. Returns 0, or 1 when a write fails or an array does
// not hold the number of elements its count announces.
int WRITCASE(std::FILE* f, const CaseData& cd);

// Reads a case file into cd, allocating every array. The file must be open
// for binary reading at its start; casefile is the name as the user gave it.
// Returns 0, or 1 with the reason in AMESSAGE. Prints nothing. A file with a
// negative count, an active count that IDOMAIN does not bear out, or an index
// that points outside its array (FEATURE_COL, FEATURE_ROW, CHDROW, CHDCOL,
// CHDVERT, IVERTARRAY) or column and row centres off the grid
// (grid_centres_regular) fails with the reading message.
int READCASE(std::FILE* f, std::string_view casefile, CaseData& cd, std::string& AMESSAGE);

// True when every centre lies where the grid puts it, up to rounding:
// XC(j) = GRID_XLEFT + (j - 0.5) GRID_CELL_WIDTH and
// YC(i) = GRID_YTOP - (i - 0.5) GRID_CELL_WIDTH, j and i from 1.
bool grid_centres_regular(const CaseData& cd);

// Creates (or replaces) the named case file and writes the case data to it.
// Returns 0, or 1 when the file cannot be created, written or closed.
int write_case_file(const std::string& casefile, const CaseData& cd);

// How every reading program takes in its case file: " - reading file
// {casefile}...", open, READCASE, close, " - file {casefile} read ok.".
// Returns 0, or 1 with the message ("Cannot open file {casefile}." or
// READCASE's) in AMESSAGE.
int read_case_file(const std::string& casefile, CaseData& cd, std::string& AMESSAGE);

// The same without the screen lines, for the workers and steps that read a
// case file already announced (or whose standard output is not a screen).
int read_case_file_quietly(const std::string& casefile, CaseData& cd, std::string& AMESSAGE);

// Releases every array of the case data; harmless at any point of a run.
void FREECASE(CaseData& cd);

// Total length in bytes of a case file with these counts (counts below 1
// contribute nothing), computed without overflow.
unsigned long long case_file_length(long long NVERT, long long NCHD, long long NROW,
                                    long long NCOL);

}  // namespace suite
