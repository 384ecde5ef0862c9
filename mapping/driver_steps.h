// Steps that LOBRADE and MIRVOTH take alike: reading numbers from their
// command lines, reading the case file, sizing their arrays and reporting the
// shapefile they wrote.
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

// The three " - file {base}.ext written ok." lines of a shapefile; base is
// the name the writer formed, without its extension.
void print_shapefile_written(std::string_view base);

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
