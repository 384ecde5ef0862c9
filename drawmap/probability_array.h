// Reader of MIRVOTH's capture-probability array file, kept here until the
// suite's shared reader of that file is in place.
#pragma once

#include <string>
#include <vector>

#include "common/casefile.h"

namespace suite {

// Reads the array file: one value per line, NCOL x NROW lines, row by row
// from the northern row, west to east. values gets them in grid order.
// Returns 0, or 1 with the reason in AMESSAGE.
int read_probability_array(const std::string& name, const CaseData& cd,
                           std::vector<double>& values, std::string& AMESSAGE);

}  // namespace suite
