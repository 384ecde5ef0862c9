#include "ensemble/collect.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "common/casefile.h"
#include "common/console.h"
#include "common/numfmt.h"
#include "common/output_file.h"
#include "common/stochastic_csv.h"
#include "ensemble/results.h"
#include "ensemble/workdir.h"

namespace ensemble {

namespace {

// Numbers as ranges: 3, 7-9, 12.
std::string number_list(const std::vector<int32_t>& n, std::size_t most = 40) {
  std::string s;
  std::size_t shown = 0;
  for (std::size_t i = 0; i < n.size();) {
    std::size_t j = i;
    while (j + 1 < n.size() && n[j + 1] == n[j] + 1) ++j;
    if (shown == most) {
      s += ", ...";
      break;
    }
    if (!s.empty()) s += ", ";
    s += std::to_string(n[i]);
    if (j > i) {
      s += '-';
      s += std::to_string(n[j]);
    }
    ++shown;
    i = j + 1;
  }
  return s;
}

bool name_exists(const std::string& name) {
  struct stat st {};
  return lstat(name.c_str(), &st) == 0;
}

// Flows and travel times of every realization: flow[r - 1], and the time of
// active cell a in realization r at time[a + (r - 1) * NACTIVE]; the
// not-computed marker where a realization has no result.
struct Collected {
  std::vector<double> flow;
  std::vector<double> time;
  std::vector<int32_t> missing;  // realizations without a result
};

int gather_results(const std::string& workdir, const Manifest& m, Collected& c,
                   std::string& AMESSAGE) {
  const std::size_t nactive = static_cast<std::size_t>(m.NACTIVE);
  const std::size_t nreal = static_cast<std::size_t>(m.NREAL);
  c.flow.assign(nreal, suite::kNotComputed);
  c.time.assign(nactive * nreal, suite::kNotComputed);
  int32_t first_tracked = 0;
  Tracker tracker = Tracker::mf6;
  FlowEngine flow = FlowEngine::mf6;
  for (int32_t r = 1; r <= m.NREAL; ++r) {
    if (result_state(workdir, r) != ResultState::done) {
      c.missing.push_back(r);
      continue;
    }
    RealizationResult res;
    if (read_result(workdir, m, r, res, AMESSAGE) != 0) return 1;
    if (first_tracked == 0) {
      first_tracked = r;
      tracker = res.tracker;
      flow = res.flow_engine;
    } else if (res.flow_engine != flow) {
      AMESSAGE = "The flow of realization " + std::to_string(first_tracked) + " was solved by " +
                 std::string(flow_engine_name(flow)) + " and that of realization " +
                 std::to_string(r) + " by " + std::string(flow_engine_name(res.flow_engine)) +
                 "; one CSV file cannot mix flow engines.";
      return 1;
    } else if (res.tracker != tracker) {
      AMESSAGE = "Realization " + std::to_string(first_tracked) + " was tracked by " +
                 std::string(tracker_name(tracker)) + " and realization " + std::to_string(r) +
                 " by " + std::string(tracker_name(res.tracker)) +
                 "; one CSV file cannot mix trackers.";
      return 1;
    }
    c.flow[r - 1] = res.flow;
    std::copy(res.times.begin(), res.times.end(), c.time.begin() + (r - 1) * nactive);
  }
  return 0;
}

// Writes the completed file under the name tmp: FENTISK's rows byte for
// byte, then the simulated flow and the travel-time rows. Returns 0, or 1
// with the message in AMESSAGE.
int write_completed_csv(const std::string& workdir, const Manifest& m, const suite::CaseData& cd,
                        const Collected& c, const std::string& tmp, const std::string& outcsv,
                        std::string& AMESSAGE) {
  suite::OutputFile out;
  std::string ignored;
  if (out.open(tmp, ignored) != 0) {
    AMESSAGE = "Cannot write to file " + outcsv + ".";
    return 1;
  }
  {
    const std::string source = in_workdir(workdir, kCsvName);
    suite::FilePtr in = suite::open_file(source, "rb");
    if (!in) {
      out.close(ignored);
      AMESSAGE = "Cannot open file " + source + ".";
      return 1;
    }
    std::vector<char> buf(std::size_t{1} << 20);
    std::size_t n = 0;
    char last = '\n';
    while ((n = std::fread(buf.data(), 1, buf.size(), in.get())) > 0) {
      out.bytes(buf.data(), n);
      last = buf[n - 1];
    }
    if (last != '\n') out.end_line();
  }
  const std::size_t nactive = static_cast<std::size_t>(m.NACTIVE);
  std::vector<char> row(suite::csv_row_bound(static_cast<std::size_t>(m.NREAL)) + 64);
  auto put_row = [&](std::string_view name, long long number, const double* first,
                     std::size_t stride) {
    char* p = suite::put_csv_row_name(row.data(), name, number);
    p = suite::put_csv_values(p, first, stride, m.NREAL);
    out.bytes(row.data(), static_cast<std::size_t>(p - row.data()));
  };
  put_row(suite::simulated_flow_row(m.model_type), 0, c.flow.data(), 1);
  const std::vector<long long> cells = suite::active_cell_numbers(cd);
  for (std::size_t a = 0; a < cells.size(); ++a) {
    put_row(suite::kTravelTimeRow, cells[a], c.time.data() + a, nactive);
  }
  if (out.close(ignored) != 0) {
    AMESSAGE = "Cannot write to file " + outcsv + ".";
    return 1;
  }
  return 0;
}

}  // namespace

int collect_results(const std::string& workdir, const std::string& outcsv, bool replace,
                    bool allow_missing, std::string& AMESSAGE) {
  Manifest m;
  suite::CaseData cd;
  if (open_workdir(workdir, m, cd, AMESSAGE) != 0) return 1;
  if (!replace && name_exists(outcsv)) {
    AMESSAGE = "File " + outcsv + " already exists; give delcsv to replace it.";
    return 1;
  }
  Collected c;
  if (gather_results(workdir, m, c, AMESSAGE) != 0) return 1;
  if (!c.missing.empty() && !allow_missing) {
    AMESSAGE = std::to_string(c.missing.size()) + " of " + std::to_string(m.NREAL) +
               " realizations have no result: " + number_list(c.missing) +
               ". Run them (ensemble run), or collect with --allow-missing.";
    return 1;
  }
  // Written beside the target and renamed into place, so that a failed
  // write never leaves a half file under the name asked for.
  const std::string tmp = outcsv + ".tmp" + std::to_string(static_cast<long>(getpid()));
  bool ok = write_completed_csv(workdir, m, cd, c, tmp, outcsv, AMESSAGE) == 0;
  if (ok) {
    // Without replace, link() refuses a name that appeared meanwhile.
    ok = replace ? std::rename(tmp.c_str(), outcsv.c_str()) == 0
                 : link(tmp.c_str(), outcsv.c_str()) == 0;
    if (!ok) AMESSAGE = "Cannot write to file " + outcsv + ".";
  }
  std::remove(tmp.c_str());
  if (!ok) return 1;
  if (!c.missing.empty()) {
    suite::say(" - " + std::to_string(c.missing.size()) +
               " realizations without a result are marked not computed: " + number_list(c.missing));
  }
  suite::print_written_ok(outcsv);
  return 0;
}

int print_status(const std::string& workdir, std::string& AMESSAGE) {
  Manifest m;
  suite::CaseData cd;
  if (open_workdir(workdir, m, cd, AMESSAGE) != 0) return 1;
  std::vector<int32_t> done, pending;
  std::vector<std::pair<int32_t, std::string>> failed;
  for (int32_t r = 1; r <= m.NREAL; ++r) {
    std::string reason;
    switch (result_state(workdir, r, &reason)) {
      case ResultState::done:
        done.push_back(r);
        break;
      case ResultState::failed:
        failed.emplace_back(r, reason);
        break;
      case ResultState::pending:
        pending.push_back(r);
        break;
    }
  }
  suite::say(" - work folder " + workdir + ": " + std::to_string(m.NREAL) + " realizations of " +
             m.model_name);
  suite::say(" - done: " + std::to_string(done.size()) + ", failed: " +
             std::to_string(failed.size()) + ", pending: " + std::to_string(pending.size()));
  for (const auto& [r, reason] : failed) {
    suite::say("   failed realization " + std::to_string(r) + ": " + reason);
  }
  if (!pending.empty()) suite::say("   pending realizations: " + number_list(pending));
  return 0;
}

}  // namespace ensemble
