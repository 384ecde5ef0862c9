#include "ensemble/runner.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <system_error>

#include "common/console.h"
#include "common/numfmt.h"
#include "ensemble/child_process.h"
#include "ensemble/flow_worker.h"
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

// A realization being computed.
struct Slot {
  // The process computing it: MODFLOW 6's worker in its run folder, or the
  // flow worker it was given to.
  pid_t pid = 0;
  int32_t r = 0;
  int attempt = 1;
  std::string folder;  // its run folder (MODFLOW 6)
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

// A flow worker of the built-in flow engine (flow_worker.h).
struct Worker {
  pid_t pid = 0;
  int to = -1;           // its standard input: the realizations it is given
  int from = -1;         // its standard output: its answers
  std::string received;  // answer text short of a line end
  bool ready = false;    // set up (it said so)
  bool busy = false;     // computing the realization of a slot
  bool said_error = false;
};

// Blocks the signals the run loop waits for, and restores the mask after.
// They arrive through a descriptor, so the loop can wait for them and for
// the flow workers' answers at once. A worker that ends leaves its input
// pipe broken: writing to it must fail, not end the pool.
class SignalGuard {
 public:
  SignalGuard() {
    sigemptyset(&set_);
    for (int sig : {SIGCHLD, SIGINT, SIGTERM, SIGHUP}) sigaddset(&set_, sig);
    sigprocmask(SIG_BLOCK, &set_, &old_);
    fd_ = signalfd(-1, &set_, SFD_NONBLOCK | SFD_CLOEXEC);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &old_pipe_);
  }
  ~SignalGuard() {
    if (fd_ >= 0) close(fd_);
    // Drain a pending SIGCHLD so it does not reach a default handler late.
    timespec zero{0, 0};
    sigset_t chld;
    sigemptyset(&chld);
    sigaddset(&chld, SIGCHLD);
    sigtimedwait(&chld, nullptr, &zero);
    sigaction(SIGPIPE, &old_pipe_, nullptr);
    sigprocmask(SIG_SETMASK, &old_, nullptr);
  }
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;
  int fd() const { return fd_; }

  // The first SIGINT, SIGTERM or SIGHUP that has arrived, or 0. SIGCHLD only
  // wakes the loop.
  int take() {
    int stop = 0;
    signalfd_siginfo info;
    while (fd_ >= 0 && read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      const int sig = static_cast<int>(info.ssi_signo);
      if (stop == 0 && sig != SIGCHLD) stop = sig;
    }
    return stop;
  }

 private:
  sigset_t set_;
  sigset_t old_;
  struct sigaction old_pipe_ {};
  int fd_ = -1;
};

// The local pool: up to options.jobs realizations at a time. What it is
// given stays fixed; the slots, the workers, the retry queue and the counts
// change.
struct Pool {
  const std::string& workdir;
  const RunOptions& options;
  const suite::CaseData& cd;
  const Manifest& manifest;
  const EngineChoice& choice;
  const Engine& engine;
  const std::string& scratch;
  std::vector<Slot> slots{};
  std::vector<Worker> workers{};                // with the built-in flow engine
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

bool in_process(const Pool& pool) { return pool.engine.flow == FlowEngine::builtin; }

void remove_folder(const Pool& pool, const std::string& folder, bool failed) {
  if (folder.empty()) return;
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

// Gives attempt `attempt` of realization r to an idle flow worker. Returns
// false when none is ready, or the one found has just ended.
bool give(Pool& pool, int32_t r, int attempt) {
  for (Worker& w : pool.workers) {
    if (!w.ready || w.busy || w.to < 0) continue;
    if (give_realization(w.to, r) != 0) {
      // It has ended; reaping it tells why.
      close(w.to);
      w.to = -1;
      return false;
    }
    w.busy = true;
    Slot s;
    s.pid = w.pid;
    s.r = r;
    s.attempt = attempt;
    s.started = Clock::now();
    pool.slots.push_back(std::move(s));
    return true;
  }
  return false;
}

// Starts flow workers up to one per realization that can run at once. A
// worker sets up the case before it takes realizations, so it is started
// ahead of them.
int start_workers(Pool& pool, std::size_t pending, std::string& AMESSAGE) {
  const std::size_t jobs = static_cast<std::size_t>(std::max(1, pool.options.jobs));
  while (pool.workers.size() < jobs && pool.workers.size() < pool.slots.size() + pending) {
    Worker w;
    if (start_flow_worker(pool.engine.worker, pool.engine.workdir, w.pid, w.to, w.from, AMESSAGE) !=
        0) {
      return 1;
    }
    pool.workers.push_back(std::move(w));
  }
  return 0;
}

// Retries first, then new realizations, until every slot is busy (or, with
// the flow workers, until no worker is free).
int start_free_slots(Pool& pool, std::deque<int32_t>& queue, std::string& AMESSAGE) {
  const int jobs = std::max(1, pool.options.jobs);
  if (in_process(pool) && start_workers(pool, pool.retry.size() + queue.size(), AMESSAGE) != 0) {
    return 1;
  }
  while (static_cast<int>(pool.slots.size()) < jobs && (!pool.retry.empty() || !queue.empty())) {
    const bool from_retry = !pool.retry.empty();
    const auto [r, attempt] = from_retry ? pool.retry.front() : std::make_pair(queue.front(), 1);
    if (in_process(pool)) {
      if (!give(pool, r, attempt)) break;
    } else if (start(pool, r, attempt, AMESSAGE) != 0) {
      return 1;
    }
    if (from_retry) {
      pool.retry.pop_front();
    } else {
      queue.pop_front();
    }
  }
  return 0;
}

void count_done(Pool& pool, const Slot& s, int32_t missing) {
  ++pool.done;
  if (missing > 0) ++pool.incomplete;
  pool.mf6_seconds += seconds_between(s.started, Clock::now());
}

// A failed attempt: queued again, or recorded as failed once its attempts
// are spent. Fails only when a file cannot be written.
int fail_attempt(Pool& pool, const Slot& s, const std::string& reason, std::string& AMESSAGE) {
  // A flow worker stopped just after it wrote the result still leaves it
  // whole: the realization is done.
  if (in_process(pool) &&
      result_state(pool.workdir, {pool.manifest, s.r, &pool.choice}) == ResultState::done) {
    count_done(pool, s, 0);
    return 0;
  }
  if (s.attempt <= pool.options.retries) {
    pool.retry.emplace_back(s.r, s.attempt + 1);
    return 0;
  }
  if (write_failure(pool.workdir, s.r, reason, AMESSAGE) != 0) return 1;
  ++pool.failed;
  pool.failures.emplace_back(s.r, reason);
  return 0;
}

std::string timeout_reason(const Pool& pool) {
  const std::string limit = suite::gen9(pool.options.timeout) + " s";
  return in_process(pool)
             ? "The computation ran longer than the timeout of " + limit + " and was stopped."
             : "MODFLOW 6 ran longer than the timeout of " + limit + " and was stopped.";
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
    reason = timeout_reason(pool);
  } else {
    ok = finish_realization(pool.engine, s.folder, pool.cd, wait_status, res, reason) == 0;
  }
  if (ok) {
    if (write_result(pool.workdir, pool.manifest, res, AMESSAGE) != 0) return 1;
    count_done(pool, s, res.missing);
    remove_folder(pool, s.folder, false);
    return 0;
  }
  if (fail_attempt(pool, s, reason, AMESSAGE) != 0) return 1;
  remove_folder(pool, s.folder, true);
  return 0;
}

std::vector<Slot>::iterator slot_of(Pool& pool, pid_t pid) {
  return std::find_if(pool.slots.begin(), pool.slots.end(),
                      [pid](const Slot& s) { return s.pid == pid; });
}

// One answer of a flow worker. Returns 1 with the message in AMESSAGE when
// the run cannot go on.
int take_answer(Pool& pool, Worker& w, const std::string& line, Progress& progress,
                std::string& AMESSAGE) {
  WorkerReport a;
  if (!parse_worker_report(line, a)) {
    AMESSAGE = "A flow worker answered \"" + line.substr(0, 200) + "\", which is no answer.";
    return 1;
  }
  if (a.kind == WorkerReport::Kind::ready) {
    w.ready = true;
    return 0;
  }
  if (a.kind == WorkerReport::Kind::error) {
    w.said_error = true;
    AMESSAGE = a.reason;
    return 1;
  }
  const auto it = slot_of(pool, w.pid);
  if (it == pool.slots.end() || it->r != a.realization) {
    AMESSAGE = "A flow worker answered for realization " + std::to_string(a.realization) +
               ", which it was not given.";
    return 1;
  }
  const Slot s = std::move(*it);
  pool.slots.erase(it);
  w.busy = false;
  if (a.kind == WorkerReport::Kind::done) {
    count_done(pool, s, 0);
  } else if (fail_attempt(pool, s, a.reason, AMESSAGE) != 0) {
    return 1;
  }
  progress.step(pool.done, pool.failed);
  return 0;
}

// Reads what a worker has written so far and takes each whole line; closes
// the pipe at its end.
int read_answers(Pool& pool, Worker& w, Progress& progress, std::string& AMESSAGE) {
  while (w.from >= 0) {
    char buf[4096];
    const ssize_t n = read(w.from, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;  // nothing more for now
    if (n == 0) {
      close(w.from);
      w.from = -1;
      break;
    }
    w.received.append(buf, static_cast<std::size_t>(n));
  }
  for (std::size_t end; (end = w.received.find('\n')) != std::string::npos;) {
    const std::string line = w.received.substr(0, end);
    w.received.erase(0, end + 1);
    if (take_answer(pool, w, line, progress, AMESSAGE) != 0) return 1;
  }
  return 0;
}

int read_all_answers(Pool& pool, Progress& progress, std::string& AMESSAGE) {
  for (Worker& w : pool.workers) {
    if (read_answers(pool, w, progress, AMESSAGE) != 0) return 1;
  }
  return 0;
}

std::string ending_text(int wait_status) {
  if (WIFSIGNALED(wait_status)) {
    return "was ended by signal " + std::to_string(WTERMSIG(wait_status));
  }
  return "stopped with exit status " + std::to_string(WEXITSTATUS(wait_status));
}

void close_worker(Worker& w) {
  for (int* fd : {&w.to, &w.from}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

// Ends every running child, the flow workers with them: SIGTERM to each
// group, SIGKILL to what is left after the grace time, and waits for all of
// them; then for whatever they left behind.
void stop_all(Pool& pool) {
  std::vector<pid_t> running;
  if (!in_process(pool)) {
    for (const Slot& s : pool.slots) running.push_back(s.pid);
  }
  for (Worker& w : pool.workers) {
    running.push_back(w.pid);
    close_worker(w);
  }
  for (pid_t pid : running) signal_group(pid, SIGTERM);
  const Clock::time_point until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(kGraceSeconds));
  while (!running.empty() && Clock::now() < until) {
    int st = 0;
    pid_t pid = 0;
    if (reap_ended_child(pid, st)) {
      running.erase(std::remove(running.begin(), running.end(), pid), running.end());
    } else {
      usleep(10000);
    }
  }
  for (pid_t pid : running) {
    signal_group(pid, SIGKILL);
    int st = 0;
    wait_child(pid, st);
  }
  for (const Slot& s : pool.slots) remove_folder(pool, s.folder, true);
  pool.slots.clear();
  pool.workers.clear();
  end_all_children(kGraceSeconds);
}

// The flow workers' input ends: each ends when it has read it, and is
// waited for.
void end_workers(Pool& pool) {
  for (Worker& w : pool.workers) close_worker(w);
  for (Worker& w : pool.workers) {
    int st = 0;
    wait_child(w.pid, st);
  }
  pool.workers.clear();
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

// A flow worker has ended: what it said last is taken, and the realization
// it was computing fails (a timeout, a crash), or stays pending when the
// worker was stopped by an interrupt of this run (as a MODFLOW 6 run is,
// see reap_ended). One that ends before it is set up ends the run: a new one
// would do the same.
int worker_ended(Pool& pool, Worker& w, int wait_status, bool& waited, Progress& progress,
                 std::string& AMESSAGE) {
  int status = read_answers(pool, w, progress, AMESSAGE);
  const auto it = slot_of(pool, w.pid);
  const bool by_signal = WIFSIGNALED(wait_status) && is_interrupt(WTERMSIG(wait_status));
  if (status == 0 && it != pool.slots.end()) {
    const Slot s = std::move(*it);
    pool.slots.erase(it);
    if (!s.term_sent && by_signal && pool.interrupt == 0 && !waited) {
      pool.interrupt = interrupt_soon();
      waited = true;
    }
    if (pool.interrupt != 0) {
      ++pool.stopped;
    } else {
      const std::string reason =
          s.timed_out ? timeout_reason(pool) : "The flow worker " + ending_text(wait_status) + ".";
      status = fail_attempt(pool, s, reason, AMESSAGE);
      progress.step(pool.done, pool.failed);
    }
  } else if (status == 0 && !w.ready && !w.said_error && pool.interrupt == 0) {
    if (by_signal && !waited) {
      pool.interrupt = interrupt_soon();
      waited = true;
    }
    if (pool.interrupt == 0) {
      AMESSAGE = "A flow worker " + ending_text(wait_status) + " before it was set up.";
      status = 1;
    }
  }
  close_worker(w);
  return status;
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
    const auto worker = std::find_if(pool.workers.begin(), pool.workers.end(),
                                     [pid](const Worker& w) { return w.pid == pid; });
    if (worker != pool.workers.end()) {
      if (worker_ended(pool, *worker, st, waited, progress, AMESSAGE) != 0) status = 1;
      pool.workers.erase(worker);
      continue;
    }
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
    for (const Worker& w : pool.workers) running.push_back(w.pid);
    end_strays(running);
  }
  return status;
}

// Waits up to `seconds` for a signal or a worker's answer. Returns the
// signal that asks the run to stop, or 0.
int wait_for_event(const Pool& pool, SignalGuard& guard, double seconds) {
  std::vector<pollfd> fds{{guard.fd(), POLLIN, 0}};
  for (const Worker& w : pool.workers) {
    if (w.from >= 0) fds.push_back({w.from, POLLIN, 0});
  }
  const int ms = static_cast<int>(std::ceil(seconds * 1000.0));
  poll(fds.data(), fds.size(), ms);
  return guard.take();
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
  // In the order of the realizations, not of their ends.
  std::vector<std::pair<int32_t, std::string>> failures = pool.failures;
  std::sort(failures.begin(), failures.end());
  for (const auto& [r, reason] : failures) {
    suite::say("   realization " + std::to_string(r) + ": " + reason);
  }
  if (pool.incomplete > 0) {
    suite::say(" - in " + std::to_string(pool.incomplete) +
               " realizations some particles have no termination record; their cells are "
               "marked not computed");
  }
  std::string times = " - wall time " + seconds_text(wall) + " s";
  if (pool.done > 0) {
    times += std::string(in_process(pool) ? ", mean time" : ", mean MODFLOW 6 time") +
             " per realization " + seconds_text(pool.mf6_seconds / pool.done) + " s";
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
    // Wait for a child to end, a worker to answer, a signal, or the next
    // deadline.
    const int sig = wait_for_event(pool, guard, seconds_to_next_deadline(pool));
    if (is_interrupt(sig)) pool.interrupt = sig;
    // Answers first: a worker's last answer is in its pipe before it ends.
    if (pool.interrupt == 0) status = read_all_answers(pool, progress, AMESSAGE);
    if (pool.interrupt == 0 && status == 0) status = reap_ended(pool, progress, AMESSAGE);
    if (pool.interrupt != 0) return interrupted(pool, progress, AMESSAGE);
    stop_overdue(pool);
  }
  if (status != 0) {
    stop_all(pool);
    progress.break_line();
    return 1;
  }
  end_workers(pool);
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
             ", fixed by its first run; run it with --flow " +
             std::string(flow_engine_name(folder.flow)) + " --tracker " +
             std::string(tracker_name(folder.tracker)) +
             ", or start its results afresh with ensemble reset " + workdir + ".";
  return 1;
}

// The engine a run asks for: what it names, else the defaults (RunOptions).
// MODFLOW 6's tracking runs in MODFLOW 6's flow simulation, so asking for
// it asks for MODFLOW 6's flow too.
EngineChoice wanted_engine(const Manifest& m, const RunOptions& o) {
  EngineChoice e;
  e.tracker = o.tracker_given                       ? o.tracker
              : m.tracks == suite::TrackEvents::all ? Tracker::mf6
                                                    : Tracker::builtin;
  e.flow = o.flow_given                ? o.flow
           : e.tracker == Tracker::mf6 ? FlowEngine::mf6
                                       : FlowEngine::builtin;
  return e;
}

// Refuses the pairs that cannot run.
int check_engine(const std::string& workdir, const Manifest& m, const EngineChoice& e,
                 std::string& AMESSAGE) {
  if (m.tracks == suite::TrackEvents::all &&
      (e.tracker == Tracker::builtin || e.flow == FlowEngine::builtin)) {
    AMESSAGE = "Work folder " + workdir +
               " was prepared with --tracks all, which only "
               "MODFLOW 6's tracking writes; run it with --flow mf6 --tracker mf6.";
    return 1;
  }
  if (e.flow == FlowEngine::builtin && e.tracker == Tracker::mf6) {
    AMESSAGE =
        "MODFLOW 6's tracking (--tracker mf6) runs in MODFLOW 6's flow simulation; "
        "give --flow mf6 with it.";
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
  if (check_engine(workdir, m, wanted, AMESSAGE) != 0) return 1;
  if (fix_engine_choice(workdir, wanted, engine, AMESSAGE) != 0) return 1;
  if (keep_to(workdir, engine, o, AMESSAGE) != 0) return 1;
  return check_engine(workdir, m, engine, AMESSAGE);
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

int planned_engine(const std::string& workdir, const Manifest& m, const RunOptions& o,
                   EngineChoice& engine, std::string& AMESSAGE) {
  // A pair that can never run is refused as such, whatever the folder's.
  if ((o.flow_given || o.tracker_given) &&
      check_engine(workdir, m, wanted_engine(m, o), AMESSAGE) != 0) {
    return 1;
  }
  bool recorded = false;
  if (read_engine_choice(workdir, recorded, engine, AMESSAGE) != 0) return 1;
  if (recorded) return keep_to(workdir, engine, o, AMESSAGE);
  engine = wanted_engine(m, o);
  return check_engine(workdir, m, engine, AMESSAGE);
}

int run_realizations(const std::string& workdir, const RunOptions& given, std::string& AMESSAGE) {
  RunOptions o = given;
  Manifest m;
  suite::CaseData cd;
  if (open_workdir(workdir, m, cd, AMESSAGE) != 0) return 1;
  if (o.tasks > 0 && (o.task < 0 || o.task >= o.tasks)) {
    AMESSAGE = "--task must be from 0 to --tasks - 1.";
    return 1;
  }
  // A run that would be refused is refused before anything is fixed; and
  // MODFLOW 6 is needed only where it runs.
  EngineChoice engine;
  if (planned_engine(workdir, m, o, engine, AMESSAGE) != 0) return 1;
  std::string exe;
  if (engine.flow == FlowEngine::mf6 && find_mf6(o.mf6, exe, AMESSAGE) != 0) return 1;
  if (fix_engine(workdir, m, o, engine, AMESSAGE) != 0) return 1;
  // Another first run may have fixed MODFLOW 6 meanwhile.
  if (engine.flow == FlowEngine::mf6 && exe.empty() && find_mf6(o.mf6, exe, AMESSAGE) != 0) {
    return 1;
  }
  o.tracker = engine.tracker;
  o.flow = engine.flow;
  Engine run_engine;
  if (set_up_engine(workdir, cd, m, engine, exe, run_engine, AMESSAGE) != 0) return 1;
  const std::string scratch = o.scratch.empty() ? in_workdir(workdir, kScratchDir) : o.scratch;
  // What the runs leave behind becomes this process's to end (child_process.h).
  become_subreaper();
  if (engine.flow == FlowEngine::mf6) {
    if (make_folder(scratch, AMESSAGE) != 0) return 1;
    const int abandoned = remove_abandoned_run_folders(scratch);
    if (abandoned > 0) {
      suite::say(" - removed " + std::to_string(abandoned) + " run folder" +
                 (abandoned == 1 ? "" : "s") + " of runs that ended without cleaning up");
    }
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

  const std::string jobs = std::to_string(std::max(1, o.jobs));
  suite::say(" - realizations " + std::to_string(first) + " to " + std::to_string(last) + ": " +
             std::to_string(already) + " already done, " + std::to_string(queue.size()) +
             (engine.flow == FlowEngine::builtin
                  ? " to run, " + jobs + " at a time, by the built-in flow solver"
                  : " to run with " + jobs + " MODFLOW 6 processes at a time"));
  Pool pool{workdir, o, cd, m, engine, run_engine, scratch};
  return run_pool(pool, std::move(queue), AMESSAGE);
}

}  // namespace ensemble
