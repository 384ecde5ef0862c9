/*
 * Reads what a finished MODFLOW 6 run left in its work folder and turns it into a realization's
 * outcome, or into the one-line reason it failed. judge_run is meant to come first: it looks at
 * the wait status, then the screen file for MODFLOW 6's first error, then mfsim.lst. read_flow
 * takes the flow from the last line of the observation CSV. read_travel_times loads the binary
 * track file and hands its bytes to travel_times_from_records, which checks every record with
 * check_record before using the termination records. The functions share no state; each reports 0,
 * or 1 with AMESSAGE set.
 */
#include "ensemble/outcome.h"

#include <sys/wait.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/console.h"
#include "common/model_names.h"
#include "common/numfmt.h"
#include "common/stochastic_csv.h"
#include "common/track_file.h"
#include "ensemble/mf6_process.h"
#include "ensemble/workdir.h"

namespace ensemble {

namespace {

// Only the text is lowercased, so word must already be lowercase: "Convergence Failure" in the
// text matches "convergence failure".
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
  // A missing screen file gives "", and the caller then points the user to mfsim.lst instead.
  if (read_file(in_workdir(folder, kScreenFile), screen, ignored) != 0) return {};
  std::size_t at = screen.find("ERROR REPORT:");
  if (at == std::string::npos) return {};
  at = screen.find('\n', at);
  // at is always the line feed before the candidate line; blank lines after the marker are passed
  // over until one holds text.
  while (at != std::string::npos && at + 1 < screen.size()) {
    const std::size_t end = screen.find('\n', at + 1);
    std::string line =
        screen.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    std::string squeezed;
    for (char c : line) {
      if (c == '\r') continue;
      // Drops leading blanks and collapses runs of them, so "  ERROR:   bad  " becomes "ERROR:
      // bad" once the trailing blank is trimmed below.
      if (c == ' ' && (squeezed.empty() || squeezed.back() == ' ')) continue;
      squeezed += c;
    }
    while (!squeezed.empty() && squeezed.back() == ' ') squeezed.pop_back();
    // The quote is capped at 200 characters to keep AMESSAGE a single line.
    if (!squeezed.empty()) return squeezed.size() > 200 ? squeezed.substr(0, 200) : squeezed;
    at = end;
  }
  return {};
}

}  // namespace

int judge_run(const std::string& folder, int wait_status, std::string& AMESSAGE) {
  // The signal is tested first, since a killed process has no exit status to report.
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
  // read_file's own message is replaced by one that names the missing listing.
  if (read_file(in_workdir(folder, "mfsim.lst"), lst, AMESSAGE) != 0) {
    AMESSAGE = "MODFLOW 6 wrote no mfsim.lst.";
    return 1;
  }
  // This is tested before normal termination, because a run under CONTINUE can end normally after
  // a failed solve.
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
  // A file holding only its header has no line break left after trimming, so it fails here.
  if (line == std::string::npos || comma == std::string::npos) {
    AMESSAGE = "File " + name + " holds no observed flow.";
    return 1;
  }
  // Example: "time,Q\n1.0,-250.0\n" leaves "-250.0" here, and the flow becomes 250.0.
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

namespace {

// The statuses MODFLOW 6 writes (4 is unused), and those that end a track.
bool known_status(int32_t s) { return s >= 0 && s <= suite::TRACK_STATUS_STOP_TIME && s != 4; }
// A status ends a track only when it is at least TRACK_STATUS_BOUNDARY and also a status MODFLOW 6
// writes.
bool ending_status(int32_t s) { return s >= suite::TRACK_STATUS_BOUNDARY && known_status(s); }
// Why a record was written: release, cell exit, end of a time step,
// termination, weak sink entry, a user's tracking time.
bool known_reason(int32_t r) { return r >= 0 && r <= 5; }

// Whether a record could have come from MODFLOW 6 tracking this case's
// particles; the fault, when not, in AMESSAGE. A file of another model, or
// bytes that are no track file at all, fail here rather than pass as
// particles that never ended.
int check_record(const suite::TrackRecord& r, std::size_t index, const suite::CaseData& cd,
                 std::string& AMESSAGE) {
  // The product is taken in 64 bits so a large grid's cell count cannot overflow int.
  const int64_t cells = static_cast<int64_t>(cd.NROW) * cd.NCOL;
  std::string fault;
  // The release point is checked first; travel_times_from_records relies on this to index seen and
  // times by irpt - 1. Only the first fault found is reported.
  if (r.irpt < 1 || r.irpt > cd.NACTIVE) {
    fault = "names release point " + std::to_string(r.irpt) + " of " + std::to_string(cd.NACTIVE);
  } else if (r.icell < 1 || r.icell > cells) {
    fault = "names cell " + std::to_string(r.icell) + " of a grid of " + std::to_string(cells);
  } else if (r.ilay != 1) {
    fault = "names layer " + std::to_string(r.ilay) + " of a model of one layer";
  } else if (r.kper < 1 || r.kstp < 1 || r.imdl < 1 || r.iprp < 1) {
    fault = "names stress period " + std::to_string(r.kper) + ", time step " +
            std::to_string(r.kstp) + ", model " + std::to_string(r.imdl) + " and release package " +
            std::to_string(r.iprp);
  } else if (!known_status(r.istatus)) {
    fault = "has status " + std::to_string(r.istatus) + ", which MODFLOW 6 does not write";
  } else if (!known_reason(r.ireason)) {
    fault = "has reason " + std::to_string(r.ireason) + ", which MODFLOW 6 does not write";
  } else if (r.ireason == suite::TRACK_REASON_TERMINATED && !ending_status(r.istatus)) {
    fault = "ends a track with status " + std::to_string(r.istatus) + ", which ends none";
  } else if (!std::isfinite(r.trelease) || !std::isfinite(r.t) || r.trelease < 0.0 ||
             r.t < r.trelease) {
    fault = "has release time " + suite::gen9(r.trelease) + " and time " + suite::gen9(r.t);
  } else if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.z)) {
    fault = "has a position that is not finite";
  } else {
    return 0;
  }
  // The record is numbered from 1, so the first record of the file is "record 1".
  AMESSAGE = "The track file is not one of this model: its record " + std::to_string(index + 1) +
             " " + fault + ".";
  return 1;
}

}  // namespace

int travel_times_from_records(const unsigned char* data, std::size_t bytes,
                              const suite::CaseData& cd, std::vector<double>& times,
                              int32_t& missing, std::string& AMESSAGE) {
  // A file whose length is not a whole number of records is refused before any record is decoded.
  if (bytes % suite::TRACK_RECORD_BYTES != 0) {
    AMESSAGE = "The track file ends in a cut record.";
    return 1;
  }
  const std::size_t nactive = static_cast<std::size_t>(cd.NACTIVE);
  // Particles that never get a termination record keep kNotComputed.
  times.assign(nactive, suite::kNotComputed);
  std::vector<char> seen(nactive, 0);
  std::size_t ended = 0;
  const int64_t feature = suite::feature_cell_number(cd);
  for (std::size_t at = 0; at < bytes; at += suite::TRACK_RECORD_BYTES) {
    const suite::TrackRecord r = suite::decode_track_record(data + at);
    if (check_record(r, at / suite::TRACK_RECORD_BYTES, cd, AMESSAGE) != 0) return 1;
    if (r.ireason != suite::TRACK_REASON_TERMINATED) continue;
    const int32_t irpt = r.irpt;
    // A particle terminates once; should a record repeat, the first counts.
    if (seen[irpt - 1]) continue;
    seen[irpt - 1] = 1;
    ++ended;
    // An unreleased particle counts as ended, but its time stays kNotComputed.
    if (r.istatus == suite::TRACK_STATUS_UNRELEASED) continue;
    // Example: a particle released at 0.0 and captured at t = 365.25 gets 365.25; a particle that
    // terminates anywhere else gets kNotCaptured.
    times[irpt - 1] =
        suite::is_captured(r.istatus, r.icell, feature) ? r.t - r.trelease : suite::kNotCaptured;
  }
  // Some particles without an end are marked not computed; none at all is
  // a run that tracked nothing, however normally MODFLOW 6 ended.
  if (ended == 0) {
    AMESSAGE = "The track file holds no termination record: no particle of the " +
               std::to_string(nactive) + " was tracked to its end.";
    return 1;
  }
  // ended cannot exceed nactive, because seen counts each release point once.
  missing = static_cast<int32_t>(nactive - ended);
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
