// Steps that LOBRADE and MIRVOTH take alike: reading numbers from their
// command lines, reading the case file, sizing their arrays and writing and
// reporting their shapefile.
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "common/casefile.h"

namespace suite {

// The first item of a command-line argument in free format: leading blanks
// skipped, the item ending at a blank, comma or slash. False when the item is
// missing or is not a number of the kind asked for.
bool first_item_int(std::string_view arg, int32_t& value);
bool first_item_real(std::string_view arg, double& value);

// " - reading file {casefile}...", the case data, " - file {casefile} read
// ok." and an empty line; on failure the message is left in AMESSAGE.
int read_case_step(const std::string& casefile, CaseData& cd, std::string& AMESSAGE);

// Writes the grid-cell shapefile of the case's active cells with NSETS
// value sets (NCOL x NROW values each) and reports it: an empty line first
// when blank_line_first, then " - file {base}.shp written ok." and the same
// for .shx and .dbf. shapefilebase is the argument as typed: a trailing .shp
// of it is dropped, then the writer drops one .shp, .shx or .dbf more.
int write_shapefile_step(const CaseData& cd, int32_t NSETS, const double* values,
                         const std::vector<std::string>& labels, std::string_view shapefilebase,
                         bool blank_line_first, std::string& AMESSAGE);

// Sizes come from the user's files, so an array that cannot be had is an
// ordinary failure of the run, not a crash.
template <class T>
bool allocate(std::vector<T>& array, uint64_t n, const T& fill) {
  if (n > array.max_size()) return false;
  try {
    array.assign(static_cast<std::size_t>(n), fill);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace suite
