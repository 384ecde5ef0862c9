#include "ensemble/runner.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <system_error>

#include "common/console.h"
#include "common/numfmt.h"
#include "ensemble/child_process.h"
#include "ensemble/mf6_process.h"
#include "ensemble/realization.h"
#include "ensemble/results.h"
#include "ensemble/scratch.h"

namespace ensemble {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Time a child gets between SIGTERM and SIGKILL.
constexpr double kGraceSeconds = 2.0;

double seconds_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

std::string seconds_text(double s) { return suite::fix_w(s, 0, s < 10.0 ? 3 : 1); }

std::string duration_text(double s) {
  const long long t = static_cast<long long>(s + 0.5);
  if (t < 60) return std::to_string(t) + " s";
  if (t < 3600) return std::to_string(t / 60) + " min " + std::to_string(t % 60) + " s";
  return std::to_string(t / 3600) + " h " + std::to_string(t / 60 % 60) + " min";
}

struct Slot {
  pid_t pid = 0;
  int32_t r = 0;
  int attempt = 1;
  std::string folder;
  Clock::time_point started;
  bool timed_out = false;
  bool term_sent = false;
  Clock::time_point term_at;
};

class Progress {
 public:
  Progress(int32_t total, bool enabled)
      : total_(total),
        enabled_(enabled && total > 0),
        tty_(isatty(STDOUT_FILENO) != 0),
        start_(Clock::now()) {}

  void step(int32_t done, int32_t failed) {
    if (!enabled_) return;
    const int32_t k = done + failed;
    const double elapsed = seconds_between(start_, Clock::now());
    std::string line = " - " + std::to_string(k) + " of " + std::to_string(total_) +
                       " realizations run, " + std::to_string(failed) + " failed";
    if (k > 0 && k < total_) {
      line += ", about " + duration_text(elapsed / k * (total_ - k)) + " left";
    }
    if (tty_) {
      std::string padded = "\r" + line;
      if (line.size() < width_) padded.append(width_ - line.size(), ' ');
      width_ = std::max(width_, line.size());
      std::fputs(padded.c_str(), stdout);
      if (k == total_) std::fputc('\n', stdout);
      std::fflush(stdout);
      return;
    }
    // In a log, one line per twentieth of the work.
    const int32_t stage = static_cast<int32_t>(static_cast<int64_t>(k) * 20 / total_);
    if (stage > stage_ || k == total_) {
      stage_ = stage;
      suite::say(line);
      std::fflush(stdout);
    }
  }
  // Ends an in-place line early (interrupt).
  void break_line() {
    if (enabled_ && tty_ && width_ > 0) std::fputc('\n', stdout);
  }

 private:
  int32_t total_;
  bool enabled_;
  bool tty_;
  Clock::time_point start_;
  std::size_t width_ = 0;
  int32_t stage_ = 0;
};

// Blocks the signals the run loop waits for, and restores the mask after.
class SignalGuard {
 public:
  SignalGuard() {
    sigemptyset(&set_);
    for (int sig : {SIGCHLD, SIGINT, SIGTERM, SIGHUP}) sigaddset(&set_, sig);
    sigprocmask(SIG_BLOCK, &set_, &old_);
  }
  ~SignalGuard() {
    // Drain a pending SIGCHLD so it does not reach a default handler late.
    timespec zero{0, 0};
    sigset_t chld;
    sigemptyset(&chld);
    sigaddset(&chld, SIGCHLD);
    sigtimedwait(&chld, nullptr, &zero);
    sigprocmask(SIG_SETMASK, &old_, nullptr);
  }
  const sigset_t& set() const { return set_; }

 private:
  sigset_t set_;
  sigset_t old_;
};

// The local pool: up to options.jobs realizations at a time. What it is
// given stays fixed; the slots, the retry queue and the counts change.
struct Pool {
  const std::string& workdir;
  const RunOptions& options;
  const suite::CaseData& cd;
  const Manifest& manifest;
  const Engine& engine;
  const std::string& scratch;
  std::vector<Slot> slots{};
  std::deque<std::pair<int32_t, int>> retry{};  // realization, attempt
  int32_t done = 0;
  int32_t failed = 0;
  int32_t incomplete = 0;  // done, but some particles without a termination record
  double mf6_seconds = 0.0;
  std::vector<std::pair<int32_t, std::string>> failures{};
  // The signal that interrupts the run, once one came; the runs it stopped
  // stay pending.
  int interrupt = 0;
  int32_t stopped = 0;
};

void remove_folder(const Pool& pool, const std::string& folder, bool failed) {
  if (pool.options.keep == Keep::all || (failed && pool.options.keep == Keep::failed)) {
    mark_kept(folder);
    return;
  }
  std::error_code ec;
  fs::remove_all(folder, ec);
}

// Starts attempt `attempt` of realization r in a run folder of its own.
int start(Pool& pool, int32_t r, int attempt, std::string& AMESSAGE) {
  Slot s;
  s.r = r;
  s.attempt = attempt;
  s.folder = run_folder_name(pool.scratch, r);
  if (start_realization(pool.engine, pool.cd, pool.manifest, r, s.folder, s.pid, AMESSAGE) != 0) {
    return 1;
  }
  s.started = Clock::now();
  pool.slots.push_back(std::move(s));
  return 0;
}

// Retries first, then new realizations, until every slot is busy.
int start_free_slots(Pool& pool, std::deque<int32_t>& queue, std::string& AMESSAGE) {
  const int jobs = std::max(1, pool.options.jobs);
  while (static_cast<int>(pool.slots.size()) < jobs && (!pool.retry.empty() || !queue.empty())) {
    int status = 0;
    if (!pool.retry.empty()) {
      const auto [r, attempt] = pool.retry.front();
      pool.retry.pop_front();
      status = start(pool, r, attempt, AMESSAGE);
    } else {
      const int32_t r = queue.front();
      queue.pop_front();
      status = start(pool, r, 1, AMESSAGE);
    }
    if (status != 0) return 1;
  }
  return 0;
}

// Stores the result of a run that ended, or queues it again, or records its
// failure once its attempts are spent. Fails only when a file cannot be
// written.
int finish(Pool& pool, Slot& s, int wait_status, std::string& AMESSAGE) {
  const double seconds = seconds_between(s.started, Clock::now());
  RealizationResult res;
  res.realization = s.r;
  res.mf6_seconds = seconds;
  std::string reason;
  bool ok = false;
  if (s.timed_out) {
    reason = "MODFLOW 6 ran longer than the timeout of " + suite::gen9(pool.options.timeout) +
             " s and was stopped.";
  } else {
    ok = finish_realization(pool.engine, s.folder, pool.cd, wait_status, res, reason) == 0;
  }
  if (ok) {
    if (write_result(pool.workdir, pool.manifest, res, AMESSAGE) != 0) return 1;
    ++pool.done;
    if (res.missing > 0) ++pool.incomplete;
    pool.mf6_seconds += seconds;
    remove_folder(pool, s.folder, false);
    return 0;
  }
  if (s.attempt <= pool.options.retries) {
    pool.retry.emplace_back(s.r, s.attempt + 1);
    return 0;
  }
  if (write_failure(pool.workdir, s.r, reason, AMESSAGE) != 0) return 1;
  ++pool.failed;
  pool.failures.emplace_back(s.r, reason);
  remove_folder(pool, s.folder, true);
  return 0;
}

// Ends every running child: SIGTERM to each group, SIGKILL to what is left
// after the grace time, and waits for all of them; then for whatever they
// left behind.
void stop_all(Pool& pool) {
  for (const Slot& s : pool.slots) signal_group(s.pid, SIGTERM);
  const Clock::time_point until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(kGraceSeconds));
  while (!pool.slots.empty() && Clock::now() < until) {
    int st = 0;
    pid_t pid = 0;
    if (reap_ended_child(pid, st)) {
      for (std::size_t i = 0; i < pool.slots.size(); ++i) {
        if (pool.slots[i].pid == pid) {
          remove_folder(pool, pool.slots[i].folder, true);
          pool.slots.erase(pool.slots.begin() + static_cast<std::ptrdiff_t>(i));
          break;
        }
      }
    } else {
      usleep(10000);
    }
  }
  for (const Slot& s : pool.slots) {
    signal_group(s.pid, SIGKILL);
    int st = 0;
    wait_child(s.pid, st);
    remove_folder(pool, s.folder, true);
  }
  pool.slots.clear();
  end_all_children(kGraceSeconds);
}

// Time until the first run reaches its timeout or the end of its grace
// time, at most a second.
double seconds_to_next_deadline(const Pool& pool) {
  double wait = 1.0;
  const Clock::time_point now = Clock::now();
  for (const Slot& s : pool.slots) {
    double left = 1.0;
    if (s.term_sent) {
      left = kGraceSeconds - seconds_between(s.term_at, now);
    } else if (pool.options.timeout > 0.0) {
      left = pool.options.timeout - seconds_between(s.started, now);
    }
    wait = std::min(wait, std::max(left, 0.0));
  }
  return wait;
}

// The signals that interrupt a run: Ctrl-C, a scheduler's cancel or time
// limit (Slurm sends SIGTERM to every process of the job), a closed
// terminal.
bool is_interrupt(int sig) { return sig == SIGINT || sig == SIGTERM || sig == SIGHUP; }

// Waits up to the grace time for an interrupt of this process. Slurm signals
// every process of a job, ENSEMBLE and its children alike, in no set order:
// a run ended by such a signal that the pool did not send is an interrupted
// run when ENSEMBLE's own signal follows, and a failed one otherwise.
int interrupt_soon() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, sig);
  timespec ts{static_cast<time_t>(kGraceSeconds), 0};
  for (;;) {
    const int sig = sigtimedwait(&set, nullptr, &ts);
    if (sig > 0 || errno != EINTR) return sig > 0 ? sig : 0;
  }
}

// Takes the outcome of every child that has ended, and ends the processes
// a run left behind: its process group goes with it, and orphans handed to
// this process as their subreaper are ended as soon as they are seen. Sets
// pool.interrupt when a run was stopped from outside as part of an interrupt
// of this process.
int reap_ended(Pool& pool, Progress& progress, std::string& AMESSAGE) {
  int status = 0;
  bool any = false;
  bool waited = false;  // for an interrupt, once for all runs ended now
  int st = 0;
  pid_t pid = 0;
  while (reap_ended_child(pid, st)) {
    any = true;
    for (std::size_t i = 0; i < pool.slots.size(); ++i) {
      if (pool.slots[i].pid != pid) continue;
      Slot s = std::move(pool.slots[i]);
      pool.slots.erase(pool.slots.begin() + static_cast<std::ptrdiff_t>(i));
      if (!s.term_sent && WIFSIGNALED(st) && is_interrupt(WTERMSIG(st)) && pool.interrupt == 0 &&
          !waited) {
        pool.interrupt = interrupt_soon();
        waited = true;
      }
      // Once interrupted, only a run that completed is taken; any other
      // was stopped by the interrupt and stays pending.
      if (pool.interrupt != 0 && !(WIFEXITED(st) && WEXITSTATUS(st) == 0)) {
        remove_folder(pool, s.folder, true);
        ++pool.stopped;
        break;
      }
      if (finish(pool, s, st, AMESSAGE) != 0) status = 1;
      progress.step(pool.done, pool.failed);
      break;
    }
  }
  if (any) {
    std::vector<pid_t> running;
    for (const Slot& s : pool.slots) running.push_back(s.pid);
    end_strays(running);
  }
  return status;
}

// SIGTERM to runs past their time, SIGKILL to those past their grace time.
void stop_overdue(Pool& pool) {
  const Clock::time_point now = Clock::now();
  for (Slot& s : pool.slots) {
    if (s.term_sent) {
      if (seconds_between(s.term_at, now) >= kGraceSeconds) signal_group(s.pid, SIGKILL);
    } else if (pool.options.timeout > 0.0 &&
               seconds_between(s.started, now) >= pool.options.timeout) {
      s.timed_out = true;
      s.term_sent = true;
      s.term_at = now;
      signal_group(s.pid, SIGTERM);
    }
  }
}

// The summary of the run; fails when realizations failed.
int report(const Pool& pool, int32_t total, double wall, std::string& AMESSAGE) {
  suite::say();
  suite::say(" - realizations done: " + std::to_string(pool.done) + " of " + std::to_string(total) +
             ", failed: " + std::to_string(pool.failed));
  for (const auto& [r, reason] : pool.failures) {
    suite::say("   realization " + std::to_string(r) + ": " + reason);
  }
  if (pool.incomplete > 0) {
    suite::say(" - in " + std::to_string(pool.incomplete) +
               " realizations some particles have no termination record; their cells are "
               "marked not computed");
  }
  std::string times = " - wall time " + seconds_text(wall) + " s";
  if (pool.done > 0) {
    times += ", mean MODFLOW 6 time per realization " + seconds_text(pool.mf6_seconds / pool.done) +
             " s";
  }
  suite::say(times);
  if (pool.failed > 0) {
    AMESSAGE = std::to_string(pool.failed) + (pool.failed == 1 ? " realization" : " realizations") +
               " failed. Run ensemble run again to retry, or collect with --allow-missing.";
    return 1;
  }
  return 0;
}

std::string_view signal_name(int sig) {
  return sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : "SIGHUP";
}

// Stops every run after an interrupt: none of them counts as an attempt.
int interrupted(Pool& pool, Progress& progress, std::string& AMESSAGE) {
  const int32_t running = static_cast<int32_t>(pool.slots.size()) + pool.stopped;
  stop_all(pool);
  progress.break_line();
  AMESSAGE = "Interrupted by " + std::string(signal_name(pool.interrupt)) + ": " +
             std::to_string(running) +
             (running == 1 ? " running realization was stopped and stays"
                           : " running realizations were stopped and stay") +
             " pending; " + std::to_string(pool.done) +
             " realizations finished in this run are kept. Run ensemble run again to go on.";
  return 1;
}

int run_pool(Pool& pool, std::deque<int32_t> queue, std::string& AMESSAGE) {
  const int32_t total = static_cast<int32_t>(queue.size());
  const Clock::time_point begin = Clock::now();
  Progress progress(total, pool.options.progress);
  SignalGuard guard;
  progress.step(0, 0);

  int status = 0;
  while (status == 0 && (!queue.empty() || !pool.retry.empty() || !pool.slots.empty())) {
    if (start_free_slots(pool, queue, AMESSAGE) != 0) {
      status = 1;
      break;
    }
    // Wait for a child to end, a signal, or the next deadline.
    const double wait = seconds_to_next_deadline(pool);
    timespec ts;
    ts.tv_sec = static_cast<time_t>(wait);
    ts.tv_nsec = static_cast<long>((wait - static_cast<double>(ts.tv_sec)) * 1e9);
    const int sig = sigtimedwait(&guard.set(), nullptr, &ts);
    if (is_interrupt(sig)) pool.interrupt = sig;
    if (pool.interrupt == 0) status = reap_ended(pool, progress, AMESSAGE);
    if (pool.interrupt != 0) return interrupted(pool, progress, AMESSAGE);
    stop_overdue(pool);
  }
  if (status != 0) {
    stop_all(pool);
    progress.break_line();
    return 1;
  }
  end_all_children(kGraceSeconds);
  return report(pool, total, seconds_between(begin, Clock::now()), AMESSAGE);
}

int make_folder(const std::string& dir, std::string& AMESSAGE) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec || access(dir.c_str(), W_OK) != 0) {
    AMESSAGE = "Cannot create or write to folder " + dir + ".";
    return 1;
  }
  return 0;
}

std::string engine_words(const EngineChoice& e) {
  return "tracker " + std::string(tracker_name(e.tracker)) + " and flow engine " +
         std::string(flow_engine_name(e.flow));
}

// Refuses a run that names another tracker or flow engine than the folder's.
int keep_to(const std::string& workdir, const EngineChoice& folder, const RunOptions& o,
            std::string& AMESSAGE) {
  const bool other_tracker = o.tracker_given && o.tracker != folder.tracker;
  const bool other_flow = o.flow_given && o.flow != folder.flow;
  if (!other_tracker && !other_flow) return 0;
  AMESSAGE = "Work folder " + workdir + " computes its results with " + engine_words(folder) +
             ", fixed by its first run; run it with --tracker " +
             std::string(tracker_name(folder.tracker)) +
             ", or start its results afresh with ensemble reset " + workdir + ".";
  return 1;
}

// The engine a run asks for: what it names, else the defaults (RunOptions).
EngineChoice wanted_engine(const Manifest& m, const RunOptions& o) {
  EngineChoice e;
  e.tracker = o.tracker_given                       ? o.tracker
              : m.tracks == suite::TrackEvents::all ? Tracker::mf6
                                                    : Tracker::builtin;
  e.flow = o.flow_given ? o.flow : FlowEngine::mf6;
  return e;
}

int check_tracks(const std::string& workdir, const Manifest& m, const EngineChoice& e,
                 std::string& AMESSAGE) {
  if (e.tracker == Tracker::builtin && m.tracks == suite::TrackEvents::all) {
    AMESSAGE = "Work folder " + workdir +
               " was prepared with --tracks all, which only "
               "MODFLOW 6's tracking writes; run it with --tracker mf6.";
    return 1;
  }
  return 0;
}

// The folder's engine once fixed, else the one asked for, fixed now: one
// tracker and one flow engine per work folder, so that no CSV file mixes
// results computed in two ways. Of two first runs started at once, the one
// that records its choice first wins; the other keeps to it or is refused.
int fix_engine(const std::string& workdir, const Manifest& m, const RunOptions& o,
               EngineChoice& engine, std::string& AMESSAGE) {
  const EngineChoice wanted = wanted_engine(m, o);
  if (check_tracks(workdir, m, wanted, AMESSAGE) != 0) return 1;
  if (fix_engine_choice(workdir, wanted, engine, AMESSAGE) != 0) return 1;
  if (keep_to(workdir, engine, o, AMESSAGE) != 0) return 1;
  return check_tracks(workdir, m, engine, AMESSAGE);
}

// Results of the share that fail their check go into results/rejected/, one
// line each on the screen, and are run again; at most `most` lines.
int set_aside_rejected(const std::string& workdir,
                       const std::vector<std::pair<int32_t, std::string>>& rejected,
                       std::string& AMESSAGE, std::size_t most = 20) {
  for (std::size_t i = 0; i < rejected.size(); ++i) {
    std::string moved_to;
    if (reject_result(workdir, rejected[i].first, moved_to, AMESSAGE) != 0) return 1;
    if (i < most) {
      suite::say(" - " + rejected[i].second + " Moved to " +
                 (moved_to.empty() ? "results/rejected/" : moved_to) + "; run again.");
    }
  }
  if (rejected.size() > most) {
    suite::say(" - and " + std::to_string(rejected.size() - most) +
               " more rejected results moved into results/rejected/ to run again.");
  }
  return 0;
}

}  // namespace

int run_realizations(const std::string& workdir, const RunOptions& given, std::string& AMESSAGE) {
  RunOptions o = given;
  Manifest m;
  suite::CaseData cd;
  if (open_workdir(workdir, m, cd, AMESSAGE) != 0) return 1;
  if (o.tasks > 0 && (o.task < 0 || o.task >= o.tasks)) {
    AMESSAGE = "--task must be from 0 to --tasks - 1.";
    return 1;
  }
  // A run that would be refused is refused before anything is fixed.
  bool recorded = false;
  EngineChoice engine;
  if (read_engine_choice(workdir, recorded, engine, AMESSAGE) != 0) return 1;
  if (recorded && keep_to(workdir, engine, o, AMESSAGE) != 0) return 1;
  if (!recorded && check_tracks(workdir, m, wanted_engine(m, o), AMESSAGE) != 0) return 1;
  std::string exe;
  if (find_mf6(o.mf6, exe, AMESSAGE) != 0) return 1;
  if (fix_engine(workdir, m, o, engine, AMESSAGE) != 0) return 1;
  o.tracker = engine.tracker;
  o.flow = engine.flow;
  Engine run_engine;
  if (set_up_engine(workdir, cd, m, engine.tracker, exe, run_engine, AMESSAGE) != 0) return 1;
  run_engine.flow = engine.flow;
  const std::string scratch = o.scratch.empty() ? in_workdir(workdir, kScratchDir) : o.scratch;
  if (make_folder(scratch, AMESSAGE) != 0) return 1;
  // What the runs leave behind becomes this process's to end (child_process.h).
  become_subreaper();
  const int abandoned = remove_abandoned_run_folders(scratch);
  if (abandoned > 0) {
    suite::say(" - removed " + std::to_string(abandoned) + " run folder" +
               (abandoned == 1 ? "" : "s") + " of runs that ended without cleaning up");
  }
  if (make_folder(in_workdir(workdir, kResultsDir), AMESSAGE) != 0) return 1;

  int32_t first = 1, last = m.NREAL;
  task_share(m.NREAL, o.task, o.tasks, first, last);
  std::deque<int32_t> queue;
  std::vector<std::pair<int32_t, std::string>> rejected;
  int32_t already = 0;
  for (int32_t r = first; r <= last; ++r) {
    std::string reason;
    const ResultState state = result_state(workdir, {m, r, &engine}, &reason);
    if (state == ResultState::done) {
      ++already;
      continue;
    }
    if (state == ResultState::rejected) rejected.emplace_back(r, reason);
    queue.push_back(r);
  }
  if (set_aside_rejected(workdir, rejected, AMESSAGE) != 0) return 1;

  suite::say(" - realizations " + std::to_string(first) + " to " + std::to_string(last) + ": " +
             std::to_string(already) + " already done, " + std::to_string(queue.size()) +
             " to run with " + std::to_string(std::max(1, o.jobs)) +
             " MODFLOW 6 processes at a time");
  Pool pool{workdir, o, cd, m, run_engine, scratch};
  return run_pool(pool, std::move(queue), AMESSAGE);
}

}  // namespace ensemble
