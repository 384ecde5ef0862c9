// The results of one realization, one small file each under results/:
//   r{n}.res   a finished run: flow and one travel time per active cell,
//              exact doubles, so collect writes the same text on any machine
//   r{n}.fail  the last attempt failed: one line with the reason
// Files are written under a temporary name and renamed, so a file that exists
// is whole; an interrupted write leaves at most a stray temporary.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ensemble/workdir.h"

namespace ensemble {

struct RealizationResult {
  int32_t realization = 0;
  double flow = 0.0;                         // rate out of the aquifer
  double mf6_seconds = 0.0;                  // wall time of the successful computation
  int32_t missing = 0;                       // particles without a termination record
  Tracker tracker = Tracker::mf6;            // who tracked the particles
  FlowEngine flow_engine = FlowEngine::mf6;  // who solved the flow
  std::vector<double> times;                 // NACTIVE travel times
};

enum class ResultState { pending, done, failed };

std::string result_file(const std::string& workdir, int32_t r);
std::string failure_file(const std::string& workdir, int32_t r);

int write_result(const std::string& workdir, const RealizationResult& res, std::string& AMESSAGE);
// Records a failure (and keeps any earlier result file out of the way: a
// failure is written only for realizations that have none).
int write_failure(const std::string& workdir, int32_t r, const std::string& reason,
                  std::string& AMESSAGE);

// Reads a result; returns 0, or 1 with the reason when the file is missing
// or does not hold NACTIVE travel times.
int read_result(const std::string& workdir, const Manifest& m, int32_t r, RealizationResult& res,
                std::string& AMESSAGE);

// Who tracked the particles of a finished realization and who solved its
// flow, from its result's header. Returns 0, or 1 with the reason in
// AMESSAGE.
int result_engines(const std::string& workdir, int32_t r, Tracker& tracker, FlowEngine& flow,
                   std::string& AMESSAGE);

// The state of a realization from the files present; reason is set for a
// failed one.
ResultState result_state(const std::string& workdir, int32_t r, std::string* reason = nullptr);

}  // namespace ensemble
