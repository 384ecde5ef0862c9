#include "ensemble/outcome.h"

#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/console.h"
#include "common/model_names.h"
#include "common/stochastic_csv.h"
#include "common/track_file.h"
#include "ensemble/mf6_process.h"
#include "ensemble/workdir.h"

namespace ensemble {

namespace {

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
  std::string screen, ignored;
  if (read_file(in_workdir(folder, kScreenFile), screen, ignored) != 0) return {};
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

int judge_run(const std::string& folder, int wait_status, std::string& AMESSAGE) {
  if (WIFSIGNALED(wait_status)) {
    AMESSAGE = "MODFLOW 6 was ended by signal " + std::to_string(WTERMSIG(wait_status)) + ".";
    return 1;
  }
  if (!WIFEXITED(wait_status) || WEXITSTATUS(wait_status) != 0) {
    const std::string error = first_error(folder);
    AMESSAGE = "MODFLOW 6 stopped with exit status " + std::to_string(WEXITSTATUS(wait_status)) +
               (error.empty() ? " (see its mfsim.lst)." : ": " + error);
    return 1;
  }
  std::string lst;
  if (read_file(in_workdir(folder, "mfsim.lst"), lst, AMESSAGE) != 0) {
    AMESSAGE = "MODFLOW 6 wrote no mfsim.lst.";
    return 1;
  }
  if (contains_nocase(lst, "convergence failure")) {
    AMESSAGE = "The flow solution did not converge (mfsim.lst reports a convergence failure).";
    return 1;
  }
  if (lst.find("Normal termination") == std::string::npos) {
    AMESSAGE = "mfsim.lst does not report normal termination.";
    return 1;
  }
  return 0;
}

int read_flow(const std::string& folder, const suite::CaseData& cd, double& flow,
              std::string& AMESSAGE) {
  const std::string name =
      suite::feature_observation_output_name(suite::model_name(cd), cd.MODEL_TYPE);
  std::string text;
  if (read_file(in_workdir(folder, name), text, AMESSAGE) != 0) {
    AMESSAGE = "MODFLOW 6 wrote no " + name + ".";
    return 1;
  }
  // A header line, then one line per time: the steady model's flow is on
  // the last, after the time and a comma.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const std::size_t line = text.rfind('\n');
  const std::size_t comma = text.find(',', line == std::string::npos ? 0 : line + 1);
  if (line == std::string::npos || comma == std::string::npos) {
    AMESSAGE = "File " + name + " holds no observed flow.";
    return 1;
  }
  std::string field = text.substr(comma + 1);
  while (!field.empty() && (field.back() == '\r' || field.back() == ' ')) field.pop_back();
  double v = 0.0;
  if (suite::DREALREAD(field, v) != 0) {
    AMESSAGE = "File " + name + " holds no observed flow.";
    return 1;
  }
  flow = -v;
  return 0;
}

int travel_times_from_records(const unsigned char* data, std::size_t bytes,
                              const suite::CaseData& cd, std::vector<double>& times,
                              int32_t& missing, std::string& AMESSAGE) {
  if (bytes % suite::TRACK_RECORD_BYTES != 0) {
    AMESSAGE = "The track file ends in a cut record.";
    return 1;
  }
  const std::size_t nactive = static_cast<std::size_t>(cd.NACTIVE);
  times.assign(nactive, suite::kNotComputed);
  std::vector<char> seen(nactive, 0);
  const int64_t feature = suite::feature_cell_number(cd);
  for (std::size_t at = 0; at < bytes; at += suite::TRACK_RECORD_BYTES) {
    const suite::TrackRecord r = suite::decode_track_record(data + at);
    if (r.ireason != suite::TRACK_REASON_TERMINATED) continue;
    const int32_t irpt = r.irpt;
    if (irpt < 1 || static_cast<std::size_t>(irpt) > nactive) {
      AMESSAGE = "The track file names release point " + std::to_string(irpt) + " of " +
                 std::to_string(nactive) + ".";
      return 1;
    }
    // A particle terminates once; should a record repeat, the first counts.
    if (seen[irpt - 1]) continue;
    seen[irpt - 1] = 1;
    if (r.istatus == suite::TRACK_STATUS_UNRELEASED) continue;
    times[irpt - 1] =
        suite::is_captured(r.istatus, r.icell, feature) ? r.t - r.trelease : suite::kNotCaptured;
  }
  missing = 0;
  for (char s : seen) missing += s ? 0 : 1;
  return 0;
}

int read_travel_times(const std::string& folder, const suite::CaseData& cd,
                      std::vector<double>& times, int32_t& missing, std::string& AMESSAGE) {
  const std::string name = suite::track_file_name(suite::model_name(cd));
  std::string bytes;
  if (read_file(in_workdir(folder, name), bytes, AMESSAGE) != 0) {
    AMESSAGE = "MODFLOW 6 wrote no track file " + name + ".";
    return 1;
  }
  return travel_times_from_records(reinterpret_cast<const unsigned char*>(bytes.data()),
                                   bytes.size(), cd, times, missing, AMESSAGE);
}

}  // namespace ensemble
