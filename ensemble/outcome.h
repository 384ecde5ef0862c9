// What a finished MODFLOW 6 run left in its folder: whether it succeeded, the
// simulated flow of the well or spring, and one travel time per active cell.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/casefile.h"

namespace ensemble {

// Travel time of a particle that was tracked but ended outside the well or
// spring cell (elsewhere, or stopped at the maximum travel time): below
// MIRVOTH's not-computed limit and above any sensible threshold.
inline constexpr double kNotCaptured = 1.0e30;
// Travel time not computed: a failed run, a particle without a termination
// record or one that was never released. MIRVOTH leaves such cells out.
inline constexpr double kNotComputed = 1.1e40;

// Judges a run from its wait status and its folder: MODFLOW 6 exited with 0,
// mfsim.lst reports normal termination and no convergence failure (a
// simulation under CONTINUE goes on after a failed solve). Returns true, or
// false with a one-line reason, quoting MODFLOW 6's first error when it
// stopped with one.
bool judge_run(const std::string& folder, int wait_status, std::string& reason);

// The flow of the well or spring from the observation CSV, as a rate out of
// the aquifer (MODFLOW 6 writes outflow negative). Returns true, or false
// with a one-line reason.
bool read_flow(const std::string& folder, const suite::CaseData& cd, double& flow,
               std::string& reason);

// Travel times of the particles, indexed by active cell (release point
// number - 1), from the termination records of the track file. missing
// counts the particles without a termination record. Returns true, or false
// with a one-line reason when the file is missing or damaged.
bool read_travel_times(const std::string& folder, const suite::CaseData& cd,
                       std::vector<double>& times, int32_t& missing, std::string& reason);

// The same rules over track records already in memory (whole 120-byte
// records), for the reader above and the tests.
bool travel_times_from_records(const unsigned char* data, std::size_t bytes,
                               const suite::CaseData& cd, std::vector<double>& times,
                               int32_t& missing, std::string& reason);

}  // namespace ensemble
