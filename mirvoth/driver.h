// MIRVOTH's main program: from the particle travel times of many
// realizations, the probability that each active cell lies within the capture
// zone of the well or spring for a travel-time threshold, written as an array
// file of the whole grid and as a polygon shapefile.
#pragma once

#include <string>
#include <vector>

#include "common/casefile.h"
#include "mapping/csvreader.h"

namespace mirvoth {

// Reads the header of the open CSV file, skips the blocks before the travel
// times and turns each active cell's row into its capture probability for
// TIMETHRESH, then closes the file. PROBABILITY gets one value per grid cell
// (0 for an inactive one). Returns 0, or 1 with the message in AMESSAGE.
int read_probabilities(suite::CsvFile& csv, const suite::CaseData& cd, double TIMETHRESH,
                       std::vector<double>& PROBABILITY, std::string& AMESSAGE);

// Runs MIRVOTH and returns its exit status: 0 after a completed run or the
// usage text, 1 after an error message.
int run(int argc, char** argv);

}  // namespace mirvoth
