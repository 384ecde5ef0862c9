#include "ensemble/outcome.h"

#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/console.h"
#include "common/mf6_budget.h"
#include "common/model_names.h"
#include "common/track_file.h"
#include "ensemble/model_files.h"
#include "ensemble/tracker.h"
#include "ensemble/workdir.h"

namespace ensemble {

namespace {

// Terminations that mean the particle reached the sink of its cell: in a
// weak sink, in a cell with no exit face, in a subcell with no exit face.
constexpr int32_t kStatusWeakSink = 3;
constexpr int32_t kStatusNoExit = 5;
constexpr int32_t kStatusNoExitSubcell = 9;
// Terminated on release into a dry cell: never tracked.
constexpr int32_t kStatusUnreleased = 8;

bool contains_nocase(const std::string& text, std::string_view word) {
  if (word.size() > text.size()) return false;
  for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < word.size() && std::tolower(static_cast<unsigned char>(text[i + k])) == word[k]) {
      ++k;
    }
    if (k == word.size()) return true;
  }
  return false;
}

// The first error MODFLOW 6 reported on its screen, blanks squeezed, or ""
// when it reported none: the line after "ERROR REPORT:".
std::string first_error(const std::string& folder) {
  std::string screen;
  if (!read_file(in_workdir(folder, "mf6.screen"), screen)) return {};
  std::size_t at = screen.find("ERROR REPORT:");
  if (at == std::string::npos) return {};
  at = screen.find('\n', at);
  while (at != std::string::npos && at + 1 < screen.size()) {
    const std::size_t end = screen.find('\n', at + 1);
    std::string line =
        screen.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    std::string squeezed;
    for (char c : line) {
      if (c == '\r') continue;
      if (c == ' ' && (squeezed.empty() || squeezed.back() == ' ')) continue;
      squeezed += c;
    }
    while (!squeezed.empty() && squeezed.back() == ' ') squeezed.pop_back();
    if (!squeezed.empty()) return squeezed.size() > 200 ? squeezed.substr(0, 200) : squeezed;
    at = end;
  }
  return {};
}

}  // namespace

bool judge_run(const std::string& folder, int wait_status, std::string& reason) {
  if (WIFSIGNALED(wait_status)) {
    reason = "MODFLOW 6 was ended by signal " + std::to_string(WTERMSIG(wait_status)) + ".";
    return false;
  }
  if (!WIFEXITED(wait_status) || WEXITSTATUS(wait_status) != 0) {
    const std::string error = first_error(folder);
    reason = "MODFLOW 6 stopped with exit status " + std::to_string(WEXITSTATUS(wait_status)) +
             (error.empty() ? " (see its mfsim.lst)." : ": " + error);
    return false;
  }
  std::string lst;
  if (!read_file(in_workdir(folder, "mfsim.lst"), lst)) {
    reason = "MODFLOW 6 wrote no mfsim.lst.";
    return false;
  }
  if (contains_nocase(lst, "convergence failure")) {
    reason = "The flow solution did not converge (mfsim.lst reports a convergence failure).";
    return false;
  }
  if (lst.find("Normal termination") == std::string::npos) {
    reason = "mfsim.lst does not report normal termination.";
    return false;
  }
  return true;
}

bool read_flow(const std::string& folder, const suite::CaseData& cd, double& flow,
               std::string& reason) {
  const std::string name =
      suite::feature_observation_output_name(suite::model_name(cd), cd.MODEL_TYPE);
  std::string text;
  if (!read_file(in_workdir(folder, name), text)) {
    reason = "MODFLOW 6 wrote no " + name + ".";
    return false;
  }
  // A header line, then one line per time: the steady model's flow is on
  // the last, after the time and a comma.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const std::size_t line = text.rfind('\n');
  const std::size_t comma = text.find(',', line == std::string::npos ? 0 : line + 1);
  if (line == std::string::npos || comma == std::string::npos) {
    reason = "File " + name + " holds no observed flow.";
    return false;
  }
  std::string field = text.substr(comma + 1);
  while (!field.empty() && (field.back() == '\r' || field.back() == ' ')) field.pop_back();
  double v = 0.0;
  if (suite::DREALREAD(field, v) != 0) {
    reason = "File " + name + " holds no observed flow.";
    return false;
  }
  flow = -v;
  return true;
}

bool travel_times_from_records(const unsigned char* data, std::size_t bytes,
                               const suite::CaseData& cd, std::vector<double>& times,
                               int32_t& missing, std::string& reason) {
  if (bytes % suite::TRACK_RECORD_BYTES != 0) {
    reason = "The track file ends in a cut record.";
    return false;
  }
  const std::size_t nactive = static_cast<std::size_t>(cd.NACTIVE);
  times.assign(nactive, kNotComputed);
  std::vector<char> seen(nactive, 0);
  const int64_t feature = static_cast<int64_t>(cd.FEATURE_ROW - 1) * cd.NCOL + cd.FEATURE_COL;
  for (std::size_t at = 0; at < bytes; at += suite::TRACK_RECORD_BYTES) {
    const suite::TrackRecord r = suite::decode_track_record(data + at);
    if (r.ireason != suite::TRACK_REASON_TERMINATED) continue;
    const int32_t irpt = r.irpt;
    if (irpt < 1 || static_cast<std::size_t>(irpt) > nactive) {
      reason = "The track file names release point " + std::to_string(irpt) + " of " +
               std::to_string(nactive) + ".";
      return false;
    }
    // A particle terminates once; should a record repeat, the first counts.
    if (seen[irpt - 1]) continue;
    seen[irpt - 1] = 1;
    if (r.istatus == kStatusUnreleased) continue;
    const bool in_sink = r.istatus == kStatusWeakSink || r.istatus == kStatusNoExit ||
                         r.istatus == kStatusNoExitSubcell;
    if (in_sink && r.icell == feature) {
      times[irpt - 1] = r.t - r.trelease;
    } else {
      times[irpt - 1] = kNotCaptured;
    }
  }
  missing = 0;
  for (char s : seen) missing += s ? 0 : 1;
  return true;
}

bool read_travel_times(const std::string& folder, const suite::CaseData& cd,
                       std::vector<double>& times, int32_t& missing, std::string& reason) {
  const std::string name = suite::track_file_name(suite::model_name(cd));
  std::string bytes;
  if (!read_file(in_workdir(folder, name), bytes)) {
    reason = "MODFLOW 6 wrote no track file " + name + ".";
    return false;
  }
  return travel_times_from_records(reinterpret_cast<const unsigned char*>(bytes.data()),
                                   bytes.size(), cd, times, missing, reason);
}

bool builtin_travel_times(const std::string& folder, const suite::CaseData& cd,
                          const std::vector<double>& porosity, double max_travel_time,
                          const std::vector<ReleasePoint>& releases, std::vector<double>& times,
                          std::string& reason) {
  std::vector<suite::BudgetRecord> budget;
  if (suite::read_budget_file(in_workdir(folder, budget_file_name(cd)), budget, reason) != 0) {
    return false;
  }
  FlowField field;
  if (build_flow_field(cd, porosity, budget, field, reason) != 0) return false;
  TrackOptions options;
  // MODFLOW 6 would stop particles at the travel time as the release file
  // writes it.
  if (max_travel_time > 0.0) {
    options.stop_time = as_written(max_travel_time);
  }
  std::vector<ParticleEnd> ends;
  if (track_particles(field, releases, options, ends, reason) != 0) return false;
  times = travel_times(ends,
                       static_cast<int32_t>(suite::cell_index(cd, cd.FEATURE_COL, cd.FEATURE_ROW)));
  return true;
}

}  // namespace ensemble
