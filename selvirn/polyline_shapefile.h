// Polyline shapefile of particle tracks: one single-part line per track in
// base.shp and base.shx, and a dBASE table base.dbf with one integer column
// LABEL that says whether the track was captured by the well or spring.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace selvirn {

// Writes the three files. Line s (from 1) has NUMVERT[s-1] vertices; vertex t
// of line s is (XVERT[(s-1)*MAXVERT + t-1], YVERT[...]), so XVERT and YVERT
// hold MAXVERT x NLINE values each. ILABEL holds 0 or 1 for each line.
// SHAPEFILEBASE may end in .shp, .shx or .dbf; that extension is dropped.
//
// Returns 0 on success. On failure it has already printed one screen line
// " CREATE_PARTICLE_SHAPEFILE error: {reason}" and returns 1; the argument
// checks fail before any file is touched.
int CREATE_PARTICLE_SHAPEFILE(int32_t NLINE, int32_t MAXVERT, std::span<const int32_t> NUMVERT,
                              std::span<const double> XVERT, std::span<const double> YVERT,
                              std::span<const int32_t> ILABEL, std::string_view SHAPEFILEBASE);

}  // namespace selvirn
