// Byte-level pieces of the ESRI shapefile and dBASE formats, shared by the
// polygon writer (LOBRADE, MIRVOTH) and the polyline writer (SELVIRN).
//
// Shapefiles mix byte orders inside one header (file code and lengths
// big-endian, everything else little-endian), so every field is written with
// its order spelled out and never by dumping memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace suite {

// True in HOSTLE when the host stores integers least significant byte first.
// The writers below produce the same bytes either way; the flag is kept for
// callers that report it.
void SHP_HOSTORDER(bool& HOSTLE);
// The 4 bytes of an integer, big-endian when BIGENDIAN is true.
void SHP_WRI4(std::FILE* f, int32_t value, bool BIGENDIAN, bool HOSTLE);
// The 8 bytes of an IEEE double, always little-endian.
void SHP_WR8(std::FILE* f, double value, bool HOSTLE);
// One byte, the low 8 bits of value.
void SHP_WBYTE(std::FILE* f, int value);
// N zero bytes.
void SHP_ZEROS(std::FILE* f, int N);

// The 100-byte main header of a .shp or .shx file: file code 9994, five zero
// words, the file length in 16-bit words (big-endian), version 1000, the shape
// type, the bounding box and four zero doubles for the Z and M ranges.
void write_main_header(std::FILE* f, int32_t length_words, int32_t shape_type, double xmin,
                       double ymin, double xmax, double ymax, bool HOSTLE);

// The 32-byte head of a dBASE III table without memo: version 3, the local
// date of the run, record count, header length and record length.
void write_dbase_header(std::FILE* f, int32_t records, int header_length, int record_length);

// One 32-byte field descriptor: the name in 11 bytes padded with zeros, the
// type letter, the field length and the decimal count.
void write_dbase_field(std::FILE* f, std::string_view name, char type, int length, int decimals);

// The local date as the three dBASE header bytes: year - 1900, month, day.
void local_date_bytes(unsigned char out[3]);

// The base name the shapefile writers use: a trailing .shp, .shx or .dbf (any
// letter case) of a name longer than three characters is removed. Blank-only
// trailing characters are not part of the name.
std::string strip_shapefile_extension(std::string_view filebase);

// What the mapping programs hand to a shapefile writer: a trailing .shp (any
// letter case) of a name of at least five characters is removed once.
std::string strip_shp_argument(std::string_view shapefilebase);

}  // namespace suite
