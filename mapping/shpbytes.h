// Byte-level pieces of the ESRI shapefile and dBASE formats, shared by the
// polygon writer (LOBRADE, MIRVOTH) and the polyline writer (SELVIRN).
//
// Shapefiles mix byte orders inside one header (file code and lengths
// big-endian, everything else little-endian), so every field is written with
// its order spelled out and never by dumping memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/output_file.h"

namespace suite {

// True in HOSTLE when the host stores integers least significant byte first.
// The writers below produce the same bytes either way; the flag is kept for
// callers that report it.
void SHP_HOSTORDER(bool& HOSTLE);
// The 4 bytes of an integer, big-endian when BIGENDIAN is true.
void SHP_WRI4(OutputFile& f, int32_t value, bool BIGENDIAN, bool HOSTLE);
// The 8 bytes of an IEEE double, always little-endian.
void SHP_WR8(OutputFile& f, double value, bool HOSTLE);
// One byte, the low 8 bits of value.
void SHP_WBYTE(OutputFile& f, int value);
// N zero bytes.
void SHP_ZEROS(OutputFile& f, int N);

// The 100-byte main header of a .shp or .shx file: file code 9994, five zero
// words, the file length in 16-bit words (big-endian), version 1000, the shape
// type, the bounding box and four zero doubles for the Z and M ranges.
void write_main_header(OutputFile& f, int32_t length_words, int32_t shape_type, double xmin,
                       double ymin, double xmax, double ymax, bool HOSTLE);

// The 32-byte head of a dBASE III table without memo: version 3, the local
// date of the run, record count, header length and record length.
void write_dbase_header(OutputFile& f, int32_t records, int header_length, int record_length);

// One 32-byte field descriptor: the name in 11 bytes padded with zeros, the
// type letter, the field length and the decimal count.
void write_dbase_field(OutputFile& f, std::string_view name, char type, int length, int decimals);

// The local date as the three dBASE header bytes: year - 1900, month, day.
void local_date_bytes(unsigned char out[3]);

// The base name the shapefile writers use: a trailing .shp, .shx or .dbf (any
// letter case) of a name longer than three characters is removed. Blank-only
// trailing characters are not part of the name.
std::string strip_shapefile_extension(std::string_view filebase);

// What the mapping programs hand to a shapefile writer: a trailing .shp (any
// letter case) of a name of at least five characters is removed once.
std::string strip_shp_argument(std::string_view shapefilebase);

// The three files of one shapefile, base.shp, base.shx and base.dbf. They are
// written under temporary names and put in place together once all three are
// complete on the disk: a reader takes a set whose .dbf header promises more
// records than the file holds for a good one, so a set cut short by a full
// disk must never stand under the names a user opens.
class ShapefileFiles {
 public:
  // Opens the three files in the order .shp, .shx, .dbf. Returns 0, or 1
  // with "cannot open .shx output file {file}." (or .shp, .dbf) in reason;
  // files of those names are left as they were.
  int open(const std::string& base, std::string& reason);

  OutputFile& shp() { return files_[0]; }
  OutputFile& shx() { return files_[1]; }
  OutputFile& dbf() { return files_[2]; }

  // Closes the three files, flushed to the disk, and only then puts them in
  // place. Returns 0, or 1 with "cannot write .dbf output file {file}:
  // {the system's reason}." (or .shp, .shx) in reason. Nothing of the new set
  // is left then; an earlier set of the base name stays as it was, unless
  // putting the files in place itself failed half-way, when the part of it
  // already replaced is gone rather than mixed with the new files.
  int finish(std::string& reason);

 private:
  OutputFile files_[3];
};

}  // namespace suite
