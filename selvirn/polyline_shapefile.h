// Polyline shapefile of particle tracks: one single-part line per track in
// base.shp and base.shx, and a dBASE table base.dbf with one integer column
// LABEL that says whether the track was captured by the well or spring.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace selvirn {

// Writes the three files. Line s (from 1) has NUMVERT[s-1] vertices, at most
// MAXVERT; vertex t of line s is (XVERT[FIRSTVERT[s-1] + t-1], YVERT[...]).
// The lines' vertices may follow one another without gaps (as SELVIRN keeps
// them) or sit in slots of MAXVERT each (FIRSTVERT[s-1] = (s-1)*MAXVERT).
// ILABEL holds 0 or 1 for each line.
// SHAPEFILEBASE may end in .shp, .shx or .dbf; that extension is dropped.
//
// The three files replace those of the same names only once all three are
// complete on the disk (see suite::ShapefileFiles).
//
// Returns 0 on success. On failure it has already printed one screen line
// " CREATE_PARTICLE_SHAPEFILE error: {reason}" and returns 1; the argument
// checks fail before any file is touched.
int CREATE_PARTICLE_SHAPEFILE(int32_t NLINE, int32_t MAXVERT, std::span<const int32_t> NUMVERT,
                              std::span<const int64_t> FIRSTVERT, std::span<const double> XVERT,
                              std::span<const double> YVERT, std::span<const int32_t> ILABEL,
                              std::string_view SHAPEFILEBASE);

}  // namespace selvirn
