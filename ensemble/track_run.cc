/*
 * Runs the worker side of one realization, and also reads back, for the runner, what the worker
 * leaves. track_run starts MODFLOW 6 under guard and passes on how it ended. Given a case file, it
 * then tracks the particles of the flow run in the current folder: track_here reads the case and
 * porosity, builtin_travel_times reads the budget file and builds a flow field, and
 * field_travel_times tracks the release points through it. The worker writes either the travel
 * times or a one-line failure reason. read_worker_times checks the failure file first, then
 * expects exactly NACTIVE doubles.
 */
#include "ensemble/track_run.h"

#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include "common/bytes.h"
#include "common/console.h"
#include "common/mf6_budget.h"
#include "common/model_inputs.h"
#include "common/model_names.h"
#include "ensemble/child_process.h"
#include "ensemble/tracker.h"
#include "ensemble/workdir.h"

namespace ensemble {

namespace {

// Tracks the particles of the flow run in the current folder.
int track_here(const std::string& casefile, double max_travel_time, std::vector<double>& times,
               std::string& AMESSAGE) {
  // Stops at the first failing step with its reason in AMESSAGE, which track_run writes into the
  // failure file.
  suite::CaseData cd;
  if (suite::read_case_file_quietly(casefile, cd, AMESSAGE) != 0) return 1;
  // The porosity as MODFLOW 6 would read it: the realization's array file.
  std::vector<double> por;
  if (suite::read_porosity_array(".", cd, por, AMESSAGE) != 0) return 1;
  return builtin_travel_times(".", cd, por, max_travel_time, release_points(cd), times, AMESSAGE);
}

// The worker's own outputs in its run folder; the runner reads them only
// after the worker has ended, but a file cut short must never pass as whole.
int leave_output(const char* name, const void* data, std::size_t n) {
  // The write's own reason is dropped: only track_run's exit status tells the runner that the
  // output could not be written.
  std::string ignored;
  return write_file_atomic(name, data, n, ignored);
}

// Ends this process by the signal sig, as the process it stands for ended.
int end_by(int sig) {
  // The default action is restored and the signal unblocked first, so raise ends this process as
  // the signal ended MODFLOW 6; 128 + sig is returned only when that signal's default action does
  // not end a process.
  signal(sig, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  sigprocmask(SIG_UNBLOCK, &one, nullptr);
  raise(sig);
  return 128 + sig;
}

}  // namespace

int builtin_travel_times(const std::string& folder, const suite::CaseData& cd,
                         const std::vector<double>& porosity, double max_travel_time,
                         const std::vector<ReleasePoint>& releases, std::vector<double>& times,
                         std::string& AMESSAGE) {
  std::vector<suite::BudgetRecord> budget;
  const std::string budget_file =
      in_workdir(folder, suite::budget_file_name(suite::model_name(cd)));
  if (suite::read_budget_file(budget_file, budget, AMESSAGE) != 0) return 1;
  FlowField field;
  if (build_flow_field(cd, porosity, budget, field, AMESSAGE) != 0) return 1;
  return field_travel_times(field, cd, max_travel_time, releases, times, AMESSAGE);
}

int field_travel_times(const FlowField& field, const suite::CaseData& cd, double max_travel_time,
                       const std::vector<ReleasePoint>& releases, std::vector<double>& times,
                       std::string& AMESSAGE) {
  TrackOptions options;
  // MODFLOW 6 would stop particles at the travel time as the release file
  // writes it.
  if (max_travel_time > 0.0) options.stop_time = as_written(max_travel_time);
  std::vector<ParticleEnd> ends;
  if (track_particles(field, releases, options, ends, AMESSAGE) != 0) return 1;
  // Only particles that is_captured counts as captured by the feature cell get their time; the
  // rest keep suite::kNotCaptured, one entry per release point.
  times = travel_times(ends,
                       static_cast<int32_t>(suite::cell_index(cd, cd.FEATURE_COL, cd.FEATURE_ROW)));
  return 0;
}

int track_run(int argc, char** argv) {
  // Any other word count is a usage error and exits with status 2.
  if (argc < 3 || argc > 5) return 2;
  ChildSetup mf6;
  mf6.exe = argv[2];
  int st = 0, stopped_by = 0;
  std::string AMESSAGE;
  // 127 when MODFLOW 6 could not be run under guard, with the reason printed on standard output.
  if (run_guarded(mf6, st, stopped_by, AMESSAGE) != 0) {
    std::printf("%s\n", AMESSAGE.c_str());
    return 127;
  }
  // A stop request to the worker takes precedence over how MODFLOW 6 itself ended.
  if (stopped_by != 0) return end_by(stopped_by);
  if (WIFSIGNALED(st)) return end_by(WTERMSIG(st));
  // An exit with 0 goes on; any other exit status is passed on unchanged, and an end that is
  // neither an exit nor a signal becomes 1.
  if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) return WIFEXITED(st) ? WEXITSTATUS(st) : 1;
  // MODFLOW 6 tracked the particles itself.
  if (argc == 3) return 0;

  const std::string casefile = argv[3];
  // strtod reads text that is not a number as 0, which means no stop time.
  const double max_travel_time = argc == 5 ? std::strtod(argv[4], nullptr) : 0.0;
  std::vector<double> times;
  std::string reason;
  if (track_here(casefile, max_travel_time, times, reason) != 0) {
    // A tracking failure still exits 0 once its reason is saved: the flow run succeeded, and the
    // runner learns of the failure from kTrackerFailureFile.
    reason += '\n';
    return leave_output(kTrackerFailureFile, reason.data(), reason.size()) == 0 ? 0 : 1;
  }
  // Eight bytes per travel time, in release-point order: 3 times make a 24-byte file.
  std::vector<unsigned char> b(8 * times.size());
  for (std::size_t i = 0; i < times.size(); ++i) suite::put_f64_le(&b[8 * i], times[i]);
  return leave_output(kTravelTimesFile, b.data(), b.size()) == 0 ? 0 : 1;
}

int read_worker_times(const std::string& folder, const suite::CaseData& cd,
                      std::vector<double>& times, std::string& AMESSAGE) {
  // The failure file is checked first, so it wins when both files exist; at most 1023 bytes of the
  // reason are kept, with trailing newlines dropped.
  if (suite::FilePtr f = suite::open_file(in_workdir(folder, kTrackerFailureFile), "rb")) {
    char line[1024] = {};
    const std::size_t n = std::fread(line, 1, sizeof line - 1, f.get());
    std::string reason(line, n);
    while (!reason.empty() && reason.back() == '\n') reason.pop_back();
    AMESSAGE = "The built-in tracker failed: " + reason;
    return 1;
  }
  const std::size_t n = static_cast<std::size_t>(cd.NACTIVE);
  // One byte more than expected is requested so that a longer file is caught too: with NACTIVE =
  // 3, fread must return exactly 24, and a file of 25 bytes or more returns 25.
  std::vector<unsigned char> b(8 * n + 1);
  suite::FilePtr f = suite::open_file(in_workdir(folder, kTravelTimesFile), "rb");
  if (!f || std::fread(b.data(), 1, b.size(), f.get()) != 8 * n) {
    AMESSAGE = "The built-in tracker left no travel times.";
    return 1;
  }
  times.resize(n);
  for (std::size_t i = 0; i < n; ++i) times[i] = suite::get_f64_le(&b[8 * i]);
  return 0;
}

}  // namespace ensemble
