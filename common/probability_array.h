// The capture probability array file that MIRVOTH writes: one value per grid
// cell in the general nine-digit layout, alone on its line with no leading
// blank, NROW x NCOL lines in grid order (grid rows from the north, columns
// from the west), inactive cells included as 0.
#pragma once

#include <string>
#include <vector>

#include "common/casefile.h"

namespace suite {

// Creates (or replaces) the file and writes the values. Returns 0, or 1 with
// "Cannot write to file {name}." in AMESSAGE. Prints nothing.
int write_probability_array(const std::string& name, const std::vector<double>& values,
                            std::string& AMESSAGE);

// Reads the file written for the case's grid into values (NROW x NCOL of
// them, in grid order). Returns 0, or 1 with a message naming the file when
// it cannot be opened or read, a line does not hold one number, or the file
// holds more or fewer values than the grid has cells.
int read_probability_array(const std::string& name, const suite::CaseData& cd,
                           std::vector<double>& values, std::string& AMESSAGE);

}  // namespace suite
