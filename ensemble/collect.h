// The end of an ensemble: the completed stochastic CSV file, and the state
// of a work folder.
#pragma once

#include <string>

namespace ensemble {

// Writes outcsv: FENTISK's rows as they are, then the simulated flow row
// ("sim_wflow" or "sim_sflow") and one travel-time row per active cell
// ("tcell{n}", n the global cell number), in the number layout of FENTISK.
// Refuses, naming them, when realizations have no result or a result that
// fails its check (results.h), unless allow_missing (their values are then
// the not-computed marker); refuses an outcsv inside the work folder. Without
// replace an existing outcsv is never touched. Returns 0, or 1 with the
// message in AMESSAGE.
int collect_results(const std::string& workdir, const std::string& outcsv, bool replace,
                    bool allow_missing, std::string& AMESSAGE);

// Refuses (1, with the message in AMESSAGE) an outcsv inside the work
// folder, by its real path (through links, "..") or as a hard link to one
// of the folder's files: the folder's inputs and results are never written
// over. The work folder need not exist yet.
int check_outside_workdir(const std::string& workdir, const std::string& outcsv,
                          std::string& AMESSAGE);

// Prints done, failed (with reasons), rejected (results that fail their
// check, with the fault) and pending counts and numbers.
int print_status(const std::string& workdir, std::string& AMESSAGE);

// Deletes every result, failure and rejected result of the work folder and
// its engine record, so that the next run starts its results afresh and may
// choose another tracker or flow engine. Returns 0, or 1 with the message in
// AMESSAGE.
int reset_workdir(const std::string& workdir, std::string& AMESSAGE);

}  // namespace ensemble
