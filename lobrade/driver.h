// LOBRADE's main program: maps the hydraulic conductivity or the porosity of
// a range of realizations from a stochastic CSV file onto the grid, as a
// polygon shapefile with one attribute column per realization.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/casefile.h"
#include "mapping/csvreader.h"

namespace lobrade {

// The realizations a run maps: one set of NCOL x NROW values per selected
// realization (inactive cells hold a value never written) and its label.
struct Selection {
  int32_t nselected = 0;
  std::vector<double> PROPARRAY;
  std::vector<std::string> LABEL;
};

// Reads the header and identifiers of the open CSV file, selects the
// realizations NREAL1 to NREAL2 and reads their conductivity (or porosity)
// rows, then closes the file. Returns 0, or 1 with the message in AMESSAGE.
int read_selection(suite::CsvFile& csv, const suite::CaseData& cd, bool porosity, int32_t NREAL1,
                   int32_t NREAL2, Selection& sel, std::string& AMESSAGE);

// Runs LOBRADE and returns its exit status: 0 after a completed run or the
// usage text, 1 after an error message.
int run(int argc, char** argv);

}  // namespace lobrade
