#include "zonestats/workdir_source.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "common/capture_probability.h"
#include "common/console.h"
#include "common/numfmt.h"
#include "common/result_file.h"
#include "common/stochastic_csv.h"
#include "common/work_folder.h"
#include "mapping/driver_steps.h"

namespace zonestats {

namespace {

// The completed CSV file holds every value with nine significant digits.
constexpr int kCsvDigits = 9;

// A flow or travel time as the completed CSV file holds it. The marker of a
// particle not captured, most of a study's times, comes back as itself.
double as_stored(double v) {
  return v == suite::kNotCaptured ? v : suite::gen_read_back(v, kCsvDigits);
}

// What the headers say of every realization: its flow as stored (the
// not-computed marker without a result), whether it has a result, and the
// realizations without one.
struct Heads {
  std::vector<double> flow;     // realization r at r - 1
  std::vector<uint8_t> result;  // 1 where a result passed its header's check
  std::vector<int32_t> missing;
  std::vector<int32_t> rejected;
  std::vector<std::string> reasons;  // one per rejected realization
};

std::string engine_words(const suite::RealizationResult& res) {
  return "tracker " + std::string(suite::tracker_name(res.tracker)) + " and flow engine " +
         std::string(suite::flow_engine_name(res.flow_engine));
}

// The folder must have been prepared from this very case file.
int check_case(const std::string& workdir, const std::string& casefile, const suite::Manifest& m,
               const suite::CaseData& cd, std::string& AMESSAGE) {
  uint64_t mine = 0, listed = 0;
  if (suite::fingerprint_file(casefile, mine, AMESSAGE) != 0) return 1;
  if (!suite::listed_fingerprint(m, suite::kCaseName, listed) || listed != mine ||
      m.NACTIVE != cd.NACTIVE || m.NVERT != cd.NVERT || m.model_type != cd.MODEL_TYPE) {
    AMESSAGE = "Work folder " + workdir + " was not prepared from case file " + casefile + ".";
    return 1;
  }
  return 0;
}

int read_heads(const std::string& workdir, const suite::Manifest& m,
               const suite::EngineChoice* engine, Heads& h, std::string& AMESSAGE) {
  const std::size_t nreal = static_cast<std::size_t>(m.NREAL);
  if (!suite::allocate(h.flow, nreal, suite::kNotComputed) ||
      !suite::allocate(h.result, nreal, uint8_t{0})) {
    AMESSAGE = "Memory allocation error.";
    return 1;
  }
  int32_t first_done = 0;
  suite::RealizationResult first;
  for (int32_t r = 1; r <= m.NREAL; ++r) {
    suite::RealizationResult head;
    std::string reason;
    const suite::ResultState state =
        suite::result_head_state(workdir, {m, r, engine}, &reason, &head);
    if (state == suite::ResultState::rejected) {
      h.rejected.push_back(r);
      h.reasons.push_back(reason);
      continue;
    }
    if (state != suite::ResultState::done) {
      h.missing.push_back(r);
      continue;
    }
    if (first_done == 0) {
      first_done = r;
      first = head;
    } else if (head.tracker != first.tracker || head.flow_engine != first.flow_engine) {
      AMESSAGE = "Realization " + std::to_string(first_done) + " of work folder " + workdir +
                 " was computed with " + engine_words(first) + " and realization " +
                 std::to_string(r) + " with " + engine_words(head) +
                 "; their capture zones cannot be mixed.";
      return 1;
    }
    h.flow[static_cast<std::size_t>(r - 1)] = as_stored(head.flow);
    h.result[static_cast<std::size_t>(r - 1)] = 1;
  }
  return 0;
}

// Realizations without a result that passes its check: refused, naming
// them, or with allow_missing counted as not computed, and said so.
int handle_missing(const std::string& workdir, const suite::Manifest& m, const Heads& h,
                   bool allow_missing, std::string& AMESSAGE) {
  constexpr std::size_t kShown = 20;
  for (std::size_t i = 0; i < h.reasons.size() && i < kShown; ++i) suite::say(" - " + h.reasons[i]);
  if (h.reasons.size() > kShown) {
    suite::say(" - and " + std::to_string(h.reasons.size() - kShown) + " more rejected results");
  }
  if (h.missing.empty() && h.rejected.empty()) return 0;
  if (allow_missing) {
    if (!h.missing.empty()) {
      suite::say(" - " + std::to_string(h.missing.size()) +
                 " realizations without a result count as not computed: " +
                 suite::number_ranges(h.missing));
    }
    if (!h.rejected.empty()) {
      suite::say(" - " + std::to_string(h.rejected.size()) +
                 " realizations whose result fails its check count as not computed: " +
                 suite::number_ranges(h.rejected));
    }
    return 0;
  }
  const std::string of =
      " of the " + std::to_string(m.NREAL) + " realizations of work folder " + workdir;
  std::string what;
  if (!h.missing.empty()) {
    what = std::to_string(h.missing.size()) + of +
           " have no result: " + suite::number_ranges(h.missing);
  }
  if (!h.rejected.empty()) {
    what += what.empty() ? std::to_string(h.rejected.size()) + of
                         : ", and " + std::to_string(h.rejected.size());
    what +=
        " have a result that fails its check: " + suite::number_ranges(h.rejected) + " (see above)";
  }
  AMESSAGE = what + ". Run them (ensemble run " + workdir +
             "), or give --allow-missing to count them as not computed.";
  return 1;
}

// The realizations to use, by their stored flow, in order.
int choose_realizations(const suite::Manifest& m, const Heads& h, const FlowWindow& window,
                        Realizations& used, std::string& AMESSAGE) {
  used.NDIM = m.NREAL;
  try {
    for (int32_t i = 0; i < m.NREAL; ++i) {
      const double flow = h.flow[static_cast<std::size_t>(i)];
      if (!window.given || (flow >= window.min && flow <= window.max)) used.columns.push_back(i);
    }
  } catch (const std::bad_alloc&) {
    AMESSAGE = "Memory allocation error.";
    return 1;
  }
  if (used.columns.empty()) {
    AMESSAGE = "None of the " + suite::int_text(m.NREAL) +
               " realizations has a simulated flow from " + window.min_text + " to " +
               window.max_text + ".";
    return 1;
  }
  return 0;
}

// The running counts of every active cell for every threshold, now and at
// the checkpoint before: counts[t * nactive + a].
struct Running {
  std::vector<suite::CaptureCount> now;
  std::vector<suite::CaptureCount> before;
  std::vector<double> times;        // one realization's, as stored
  std::vector<std::size_t> active;  // grid cell of each active cell
};

int size_running(const suite::CaseData& cd, std::size_t nthresholds, Running& run) {
  std::size_t nactive = 0;
  for (int d : cd.IDOMAIN) nactive += d != 0 ? 1 : 0;
  if (!suite::allocate(run.now, nthresholds * nactive, suite::CaptureCount{}) ||
      !suite::allocate(run.before, nthresholds * nactive, suite::CaptureCount{}) ||
      !suite::allocate(run.times, nactive, 0.0) ||
      !suite::allocate(run.active, nactive, std::size_t{0})) {
    return 1;
  }
  std::size_t a = 0;
  for (std::size_t cell = 0; cell < cd.IDOMAIN.size(); ++cell) {
    if (cd.IDOMAIN[cell] != 0) run.active[a++] = cell;
  }
  return 0;
}

// Realization r's travel times as stored, from its result read whole; the
// not-computed marker without one. A result whose header passed but whose
// whole check fails, or that changed since its header was read, stops the
// reading: the realizations used were chosen from what it said.
int stored_times(const std::string& workdir, const suite::Manifest& m,
                 const suite::EngineChoice* engine, const Heads& h, int32_t r,
                 std::vector<double>& times, std::string& AMESSAGE) {
  const std::size_t i = static_cast<std::size_t>(r - 1);
  if (h.result[i] == 0) {
    std::fill(times.begin(), times.end(), suite::kNotComputed);
    return 0;
  }
  suite::RealizationResult res;
  std::string reason;
  if (suite::result_state(workdir, {m, r, engine}, &reason, &res) != suite::ResultState::done) {
    AMESSAGE = reason.empty() ? "Result " + suite::result_file(workdir, r) + " has gone." : reason;
    AMESSAGE += " Run ensemble run " + workdir + " to compute it again.";
    return 1;
  }
  const double flow = as_stored(res.flow);
  if (std::memcmp(&flow, &h.flow[i], sizeof flow) != 0) {
    AMESSAGE = "Result " + suite::result_file(workdir, r) +
               " changed while ZONESTATS read the work folder. Run ZONESTATS again once no run "
               "writes into it.";
    return 1;
  }
  for (std::size_t a = 0; a < times.size(); ++a) times[a] = as_stored(res.times[a]);
  return 0;
}

// The one pass over the results used, into the tally checkpoint by
// checkpoint.
int count_results(const std::string& workdir, const suite::Manifest& m,
                  const suite::EngineChoice* engine, const Heads& h, const Realizations& used,
                  const std::vector<double>& thresholds, Running& run, ZoneTally& tally,
                  std::string& AMESSAGE) {
  const std::vector<int32_t>& sizes = tally.checkpoint_sizes();
  const std::size_t nactive = run.active.size();
  std::size_t k = 0;
  for (std::size_t n = 1; n <= used.columns.size(); ++n) {
    const int32_t r = used.columns[n - 1] + 1;
    if (stored_times(workdir, m, engine, h, r, run.times, AMESSAGE) != 0) return 1;
    for (std::size_t t = 0; t < thresholds.size(); ++t) {
      suite::count_realization(run.times.data(), static_cast<int64_t>(nactive), thresholds[t],
                               run.now.data() + t * nactive);
    }
    if (k < sizes.size() && n == static_cast<std::size_t>(sizes[k])) {
      for (std::size_t t = 0; t < thresholds.size(); ++t) {
        tally.add_checkpoint(k, t, run.active, run.now.data() + t * nactive,
                             k > 0 ? run.before.data() + t * nactive : nullptr);
      }
      run.before = run.now;
      ++k;
    }
  }
  return 0;
}

}  // namespace

int read_work_folder(const std::string& workdir, const std::string& casefile,
                     const suite::CaseData& cd, const FlowWindow& window, bool allow_missing,
                     const std::vector<double>& thresholds, const std::vector<double>& levels,
                     Realizations& used, ZoneTally& tally, std::string& AMESSAGE) {
  suite::say(" - reading work folder " + workdir + "...");
  suite::Manifest m;
  if (suite::read_manifest(workdir, m, AMESSAGE) != 0) return 1;
  if (check_case(workdir, casefile, m, cd, AMESSAGE) != 0) return 1;
  bool recorded = false;
  suite::EngineChoice choice;
  if (suite::read_engine_choice(workdir, recorded, choice, AMESSAGE) != 0) return 1;
  const suite::EngineChoice* engine = recorded ? &choice : nullptr;

  Heads h;
  if (read_heads(workdir, m, engine, h, AMESSAGE) != 0) return 1;
  if (handle_missing(workdir, m, h, allow_missing, AMESSAGE) != 0) return 1;
  if (choose_realizations(m, h, window, used, AMESSAGE) != 0) return 1;

  Running run;
  if (!tally.reset(cd.IDOMAIN.size(), thresholds,
                   checkpoints(static_cast<int32_t>(used.columns.size())), levels) ||
      size_running(cd, thresholds.size(), run) != 0) {
    AMESSAGE = "Memory allocation error.";
    return 1;
  }
  if (count_results(workdir, m, engine, h, used, thresholds, run, tally, AMESSAGE) != 0) return 1;
  // As from a CSV file, a cell without any computed time is reported once
  // every result has read well.
  for (std::size_t a = 0; a < run.active.size(); ++a) {
    if (run.now[a].NVALID == 0) {
      AMESSAGE = suite::kNoTravelTimesMessage;
      return 1;
    }
  }
  suite::say(" - work folder " + workdir + " read ok: the results of " +
             suite::int_text(static_cast<long long>(used.columns.size())) + " realizations.");
  return 0;
}

}  // namespace zonestats
