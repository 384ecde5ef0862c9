// What a finished MODFLOW 6 run left in its folder: whether it succeeded, the
// simulated flow of the well or spring, and one travel time per active cell.
// Each returns 0, or 1 with a one-line reason in AMESSAGE: the reason the
// realization is recorded as failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/casefile.h"

namespace ensemble {

// Judges a run from its wait status and its folder: MODFLOW 6 exited with 0,
// mfsim.lst reports normal termination and no convergence failure (a
// simulation under CONTINUE goes on after a failed solve). The reason quotes
// MODFLOW 6's first error when it stopped with one.
int judge_run(const std::string& folder, int wait_status, std::string& AMESSAGE);

// The flow of the well or spring from the observation CSV, as a rate out of
// the aquifer (MODFLOW 6 writes outflow negative).
int read_flow(const std::string& folder, const suite::CaseData& cd, double& flow,
              std::string& AMESSAGE);

// Travel times of the particles, indexed by active cell (release point
// number - 1), from the termination records of the track file, by the
// capture rule of common/track_file.h. missing counts the particles without
// a termination record. Fails when the file is missing, is not a track file
// of this model (its length is not a whole number of records, or a record
// holds what MODFLOW 6 never writes for it: a release point, cell, layer,
// status or reason out of range, a time that is not finite, negative or
// before its release), or when no particle has a termination record.
int read_travel_times(const std::string& folder, const suite::CaseData& cd,
                      std::vector<double>& times, int32_t& missing, std::string& AMESSAGE);

// The same rules over track records already in memory (whole 120-byte
// records), for the reader above and the tests.
int travel_times_from_records(const unsigned char* data, std::size_t bytes,
                              const suite::CaseData& cd, std::vector<double>& times,
                              int32_t& missing, std::string& AMESSAGE);

}  // namespace ensemble
