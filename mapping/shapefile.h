// Polygon shapefile of grid cells: one square per active cell, with a dBASE
// table of one numeric column per value set (a realization in LOBRADE, the
// capture probability in MIRVOTH). GIS users open these files directly, so
// every byte follows the shapefile and dBASE III layouts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/output_file.h"

namespace suite {

// The 100-byte main header of a polygon (.shp or .shx) file.
void SHP_MAINHEADER(OutputFile& f, int32_t length_words, double BXMIN, double BYMIN, double BXMAX,
                    double BYMAX, bool HOSTLE);

// A dBASE field name made of a label: letters upper-cased, characters other
// than A-Z, 0-9 and '_' dropped, an "F" put first when the name would begin
// with no letter, at most min(maxlen, 10) characters.
std::string SHP_CLEANNAME(std::string_view RAW, int maxlen);

// Most value sets one table can carry: the dBASE header states its own length
// (32 bytes per field plus 33) in 16 bits.
inline constexpr int32_t SHP_MAX_VALUE_SETS = 2046;
// Most cells one .shp file can hold: its main header states its length,
// 50 + 68 words per cell, in a signed 32-bit field.
inline constexpr int64_t SHP_MAX_CELLS = 31580641;

// Lengths in 16-bit words of the .shp and .shx files of NCELL cell polygons,
// as their main headers state them. False when the .shp length does not fit
// the header's 32-bit field: beyond 31 580 641 cells.
bool polygon_file_words(uint64_t NCELL, int32_t& SHPLEN, int32_t& SHXLEN);

// Writes {base}.shp, {base}.shx and {base}.dbf, base being FILEBASE without a
// trailing .shp, .shx or .dbf. KARRAY holds NCOL x NROW values per value set,
// row by row from the northern row, west to east, one set after another;
// LABEL one label per set (at most 2046 sets, all a dBASE header can state).
// Cells whose IDOMAIN is 0 are left out; more active cells than one .shp file
// can state the length of are refused before any file is touched. The three
// files replace those of the same names only once all three are complete on
// the disk (see ShapefileFiles). Returns 0, or 1 after printing
// " CREATE_SHAPEFILE error: {reason}" on the screen.
int CREATE_SHAPEFILE(int32_t NCOL, int32_t NROW, int32_t NREAL, double X0, double Y0, double DEL,
                     const int32_t* IDOMAIN, const double* KARRAY,
                     const std::vector<std::string>& LABEL, std::string_view FILEBASE);

}  // namespace suite
