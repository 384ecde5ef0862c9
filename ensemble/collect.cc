#include "ensemble/collect.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "common/casefile.h"
#include "common/console.h"
#include "common/numfmt.h"
#include "common/output_file.h"
#include "common/stochastic_csv.h"
#include "ensemble/outcome.h"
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

  // Flows and travel times by realization: FLOW(r), TIME(a, r) at a + r * NACTIVE.
  const std::size_t nactive = static_cast<std::size_t>(m.NACTIVE);
  const std::size_t nreal = static_cast<std::size_t>(m.NREAL);
  std::vector<double> flow(nreal, kNotComputed);
  std::vector<double> time;
  time.assign(nactive * nreal, kNotComputed);
  std::vector<int32_t> missing;
  for (int32_t r = 1; r <= m.NREAL; ++r) {
    if (result_state(workdir, r) != ResultState::done) {
      missing.push_back(r);
      continue;
    }
    RealizationResult res;
    if (read_result(workdir, m, r, res, AMESSAGE) != 0) return 1;
    flow[r - 1] = res.flow;
    std::copy(res.times.begin(), res.times.end(), time.begin() + (r - 1) * nactive);
  }
  if (!missing.empty() && !allow_missing) {
    AMESSAGE = std::to_string(missing.size()) + " of " + std::to_string(m.NREAL) +
               " realizations have no result: " + number_list(missing) +
               ". Run them (ensemble run), or collect with --allow-missing.";
    return 1;
  }

  // Written beside the target and renamed into place, so that a failed
  // write never leaves a half file under the name asked for.
  const std::string tmp = outcsv + ".tmp" + std::to_string(static_cast<long>(getpid()));
  suite::OutputFile out;
  std::string ignored;
  if (out.open(tmp, ignored) != 0) {
    AMESSAGE = "Cannot write to file " + outcsv + ".";
    return 1;
  }
  {
    // FENTISK's rows, byte for byte.
    const std::string source = in_workdir(workdir, kCsvName);
    suite::FilePtr in = suite::open_file(source, "rb");
    if (!in) {
      out.close(ignored);
      std::remove(tmp.c_str());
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
  std::vector<char> row(suite::csv_row_bound(nreal) + 64);
  auto put_row = [&](std::string_view name, long long number, const double* first,
                     std::size_t stride) {
    char* p = suite::put_csv_row_name(row.data(), name, number);
    p = suite::put_csv_values(p, first, stride, m.NREAL);
    out.bytes(row.data(), static_cast<std::size_t>(p - row.data()));
  };
  put_row(suite::simulated_flow_row(m.model_type), 0, flow.data(), 1);
  const std::vector<long long> cells = suite::active_cell_numbers(cd);
  for (std::size_t a = 0; a < cells.size(); ++a) {
    put_row(suite::kTravelTimeRow, cells[a], time.data() + a, nactive);
  }
  bool ok = out.close(ignored) == 0;
  if (ok) {
    // Without replace, link() refuses a name that appeared meanwhile.
    ok = replace ? std::rename(tmp.c_str(), outcsv.c_str()) == 0
                 : link(tmp.c_str(), outcsv.c_str()) == 0;
  }
  std::remove(tmp.c_str());
  if (!ok) {
    AMESSAGE = "Cannot write to file " + outcsv + ".";
    return 1;
  }
  if (!missing.empty()) {
    suite::say(" - " + std::to_string(missing.size()) +
               " realizations without a result are marked not computed: " + number_list(missing));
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
