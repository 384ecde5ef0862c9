// The end of an ensemble: the completed stochastic CSV file, and the state
// of a work folder.
#pragma once

#include <string>

namespace ensemble {

// Writes outcsv: FENTISK's rows as they are, then the simulated flow row
// ("sim_wflow" or "sim_sflow") and one travel-time row per active cell
// ("tcell{n}", n the global cell number), in the number layout of FENTISK.
// Refuses, naming them, when realizations have no result, unless
// allow_missing (their values are then the not-computed marker). Without
// replace an existing outcsv is never touched. Returns 0, or 1 with the
// message in AMESSAGE.
int collect_results(const std::string& workdir, const std::string& outcsv, bool replace,
                    bool allow_missing, std::string& AMESSAGE);

// Prints done, failed (with reasons) and pending counts and numbers.
int print_status(const std::string& workdir, std::string& AMESSAGE);

}  // namespace ensemble
