// The worker: the process `ensemble run` starts in a realization's run
// folder, where it runs MODFLOW 6 under guard:
//
//   ensemble track-run mf6                            (--tracker mf6)
//   ensemble track-run mf6 casefile [max_travel_time] (--tracker builtin)
//
// It runs MODFLOW 6 on the simulation in the folder with run_guarded
// (child_process.h): MODFLOW 6 in a process group of its own, everything it
// leaves behind ended when it ends, and all of it ended when the worker is
// asked to stop (the runner's timeout or interrupt) or its runner dies. With
// a case file, the simulation is the flow alone, and when MODFLOW 6 exited
// with 0 the worker tracks the particles on the flows it saved and leaves
// the travel times in the folder. Tracking thus runs in as many processes as
// MODFLOW 6 does, not in the runner. Its exit status is MODFLOW 6's (and it
// ends by the signal that ended MODFLOW 6), so the runner judges the run as
// any other.
#pragma once

#include <string>
#include <vector>

#include "common/casefile.h"

namespace ensemble {

// Files the worker leaves: NACTIVE little-endian doubles, or one line with
// the reason tracking failed.
inline constexpr const char* kTravelTimesFile = "travel_times.bin";
inline constexpr const char* kTrackerFailureFile = "tracker.fail";

int track_run(int argc, char** argv);

// Travel times by the built-in tracker from a flow-only run in folder: its
// budget file, the porosity of every grid cell, the stop travel time as
// given to prepare (0: none) and the release points of the case, by the
// capture rule of common/track_file.h. Returns 0, or 1 with a one-line
// reason in AMESSAGE.
struct ReleasePoint;
int builtin_travel_times(const std::string& folder, const suite::CaseData& cd,
                         const std::vector<double>& porosity, double max_travel_time,
                         const std::vector<ReleasePoint>& releases, std::vector<double>& times,
                         std::string& AMESSAGE);

// Travel times by the built-in tracker through a flow field, by the capture
// rule of common/track_file.h: particles stop at the stop travel time as the
// release file writes it (none when max_travel_time is not above 0). Returns
// 0, or 1 with a one-line reason in AMESSAGE.
struct FlowField;
int field_travel_times(const FlowField& field, const suite::CaseData& cd, double max_travel_time,
                       const std::vector<ReleasePoint>& releases, std::vector<double>& times,
                       std::string& AMESSAGE);

// The worker's travel times from a run folder. Returns 0, or 1 with a
// one-line reason in AMESSAGE when it left none or reported a failure.
int read_worker_times(const std::string& folder, const suite::CaseData& cd,
                      std::vector<double>& times, std::string& AMESSAGE);

}  // namespace ensemble
