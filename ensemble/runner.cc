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
  // The process computing it: MODFLOW 6 (or the built-in tracker's worker)
  // in its run folder, or the flow worker it was given to.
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

// The run folder of realization r, named after the realization, the host
// and the process: tasks on several nodes may share one scratch folder.
std::string run_folder_name(const std::string& scratch, int32_t r) {
  char host[64] = {};
  if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  for (char* c = host; *c != '\0'; ++c) {
    if (*c == '/') *c = '_';
  }
  char name[160];
  std::snprintf(name, sizeof name, "r%07d-%s-%ld", static_cast<int>(r), host,
                static_cast<long>(getpid()));
  return in_workdir(scratch, name);
}

// The local pool: up to options.jobs realizations at a time. What it is
// given stays fixed; the slots, the workers, the retry queue and the counts
// change.
struct Pool {
  const std::string& workdir;
  const RunOptions& options;
  const suite::CaseData& cd;
  const Manifest& manifest;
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
};

bool in_process(const Pool& pool) { return pool.engine.flow == FlowEngine::builtin; }

void remove_folder(const Pool& pool, const std::string& folder, bool failed) {
  if (folder.empty()) return;
  if (pool.options.keep == Keep::all || (failed && pool.options.keep == Keep::failed)) return;
  std::error_code ec;
  fs::remove_all(folder, ec);
}

// Starts attempt `attempt` of realization r in a run folder of its own.
int start(Pool& pool, int32_t r, int attempt, std::string& AMESSAGE) {
  Slot s;
  s.r = r;
  s.attempt = attempt;
  s.folder = run_folder_name(pool.scratch, r);
  if (start_realization(pool.engine, pool.workdir, pool.cd, pool.manifest, r, s.folder, s.pid,
                        AMESSAGE) != 0) {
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
  if (in_process(pool) && result_state(pool.workdir, s.r) == ResultState::done) {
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

// Stores the result of a MODFLOW 6 run that ended, or queues it again, or
// records its failure once its attempts are spent. Fails only when a file
// cannot be written.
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
    if (write_result(pool.workdir, res, AMESSAGE) != 0) return 1;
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
  if (WIFSIGNALED(wait_status))
    return "was ended by signal " + std::to_string(WTERMSIG(wait_status));
  return "stopped with exit status " + std::to_string(WEXITSTATUS(wait_status));
}

void close_worker(Worker& w) {
  for (int* fd : {&w.to, &w.from}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

// A flow worker has ended: what it said last is taken, and the realization
// it was computing fails (a timeout, a crash). One that ends before it is
// set up ends the run: a new one would do the same.
int worker_ended(Pool& pool, std::size_t k, int wait_status, Progress& progress,
                 std::string& AMESSAGE) {
  Worker& w = pool.workers[k];
  int status = read_answers(pool, w, progress, AMESSAGE);
  const auto it = slot_of(pool, w.pid);
  if (status == 0 && it != pool.slots.end()) {
    const Slot s = std::move(*it);
    pool.slots.erase(it);
    if (s.term_sent) signal_group(s.pid, SIGKILL);
    const std::string reason =
        s.timed_out ? timeout_reason(pool) : "The flow worker " + ending_text(wait_status) + ".";
    status = fail_attempt(pool, s, reason, AMESSAGE);
    progress.step(pool.done, pool.failed);
  } else if (status == 0 && !w.ready && !w.said_error) {
    AMESSAGE = "A flow worker " + ending_text(wait_status) + " before it was set up.";
    status = 1;
  }
  close_worker(w);
  pool.workers.erase(pool.workers.begin() + static_cast<std::ptrdiff_t>(k));
  return status;
}

// Takes the outcome of every child that has ended.
int reap_ended(Pool& pool, Progress& progress, std::string& AMESSAGE) {
  int status = 0;
  for (;;) {
    int st = 0;
    const pid_t pid = waitpid(-1, &st, WNOHANG);
    if (pid <= 0) break;
    for (std::size_t k = 0; k < pool.workers.size(); ++k) {
      if (pool.workers[k].pid != pid) continue;
      if (worker_ended(pool, k, st, progress, AMESSAGE) != 0) status = 1;
      break;
    }
    const auto it = slot_of(pool, pid);
    if (it == pool.slots.end()) continue;
    Slot s = std::move(*it);
    pool.slots.erase(it);
    // What the stopped run had started goes too: its group outlives it.
    if (s.term_sent) signal_group(s.pid, SIGKILL);
    if (finish(pool, s, st, AMESSAGE) != 0) status = 1;
    progress.step(pool.done, pool.failed);
  }
  return status;
}

// Ends every running child: SIGTERM to each group, SIGKILL to what is left
// after the grace time, and waits for all of them.
void stop_all(Pool& pool) {
  std::vector<pid_t> running;
  for (const Slot& s : pool.slots) {
    if (!in_process(pool)) running.push_back(s.pid);
    remove_folder(pool, s.folder, true);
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
    const pid_t pid = waitpid(-1, &st, WNOHANG);
    const auto it = std::find(running.begin(), running.end(), pid);
    if (pid > 0 && it != running.end()) {
      signal_group(pid, SIGKILL);
      running.erase(it);
    } else if (pid <= 0) {
      usleep(10000);
    }
  }
  for (pid_t pid : running) {
    signal_group(pid, SIGKILL);
    int st = 0;
    wait_child(pid, st);
    signal_group(pid, SIGKILL);
  }
  pool.slots.clear();
  pool.workers.clear();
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
    if (sig == SIGINT || sig == SIGTERM || sig == SIGHUP) {
      const std::size_t running = pool.slots.size();
      stop_all(pool);
      progress.break_line();
      AMESSAGE = "Interrupted: " + std::to_string(running) +
                 (in_process(pool) ? " realizations being computed were stopped; "
                                   : " running MODFLOW 6 processes were stopped; ") +
                 std::to_string(pool.done) +
                 " realizations finished in this run are kept. Run ensemble run again to go on.";
      return 1;
    }
    // Answers first: a worker's last answer is in its pipe before it ends.
    status = read_all_answers(pool, progress, AMESSAGE);
    if (status == 0) status = reap_ended(pool, progress, AMESSAGE);
    stop_overdue(pool);
  }
  if (status != 0) {
    stop_all(pool);
    progress.break_line();
    return 1;
  }
  end_workers(pool);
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

// The tracker and flow engine of the work folder's results, or none yet.
int folder_engines(const std::string& workdir, const Manifest& m, bool& any, Tracker& tracker,
                   FlowEngine& flow, std::string& AMESSAGE) {
  any = false;
  for (int32_t r = 1; r <= m.NREAL; ++r) {
    if (result_state(workdir, r) != ResultState::done) continue;
    Tracker used = Tracker::mf6;
    FlowEngine solved = FlowEngine::mf6;
    if (result_engines(workdir, r, used, solved, AMESSAGE) != 0) return 1;
    if (any && (used != tracker || solved != flow)) {
      AMESSAGE = "Work folder " + workdir +
                 " holds results of both trackers or both flow engines; prepare a new work "
                 "folder.";
      return 1;
    }
    any = true;
    tracker = used;
    flow = solved;
  }
  return 0;
}

}  // namespace

int choose_engines(const std::string& workdir, const Manifest& m, RunOptions& o,
                   std::string& AMESSAGE) {
  bool any = false;
  Tracker used = Tracker::mf6;
  FlowEngine solved = FlowEngine::mf6;
  if (folder_engines(workdir, m, any, used, solved, AMESSAGE) != 0) return 1;
  const bool full_tracks = m.tracks == suite::TrackEvents::all;
  if (!o.flow_given) {
    // MODFLOW 6's tracking runs in MODFLOW 6's flow simulation.
    o.flow = any                                                             ? solved
             : (o.tracker_given && o.tracker == Tracker::mf6) || full_tracks ? FlowEngine::mf6
                                                                             : FlowEngine::builtin;
  }
  if (!o.tracker_given) {
    o.tracker = any && o.flow == solved                    ? used
                : o.flow == FlowEngine::mf6 && full_tracks ? Tracker::mf6
                                                           : Tracker::builtin;
  }
  const std::string folder = "Work folder " + workdir;
  if (o.flow == FlowEngine::builtin && o.tracker == Tracker::mf6) {
    AMESSAGE =
        "MODFLOW 6's tracking (--tracker mf6) runs in MODFLOW 6's flow simulation; "
        "give --flow mf6 with it.";
    return 1;
  }
  if (any && solved != o.flow) {
    AMESSAGE = folder + " holds results whose flow was solved by " +
               std::string(flow_engine_name(solved)) + "; go on with --flow " +
               std::string(flow_engine_name(solved)) + ", or prepare a new work folder.";
    return 1;
  }
  if (any && used != o.tracker) {
    AMESSAGE = folder + " holds results tracked by " + std::string(tracker_name(used)) +
               "; go on with --tracker " + std::string(tracker_name(used)) +
               ", or prepare a new work folder.";
    return 1;
  }
  if (full_tracks && (o.tracker == Tracker::builtin || o.flow == FlowEngine::builtin)) {
    AMESSAGE = folder +
               " was prepared with --tracks all, which only MODFLOW 6's tracking writes; run "
               "it with --flow mf6 --tracker mf6.";
    return 1;
  }
  return 0;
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
  if (choose_engines(workdir, m, o, AMESSAGE) != 0) return 1;
  // MODFLOW 6 is needed only where it runs.
  std::string exe;
  if (o.flow == FlowEngine::mf6 && find_mf6(o.mf6, exe, AMESSAGE) != 0) return 1;
  Engine engine;
  if (set_up_engine(workdir, cd, m, o.flow, o.tracker, exe, engine, AMESSAGE) != 0) return 1;
  const std::string scratch = o.scratch.empty() ? in_workdir(workdir, kScratchDir) : o.scratch;
  if (o.flow == FlowEngine::mf6 && make_folder(scratch, AMESSAGE) != 0) return 1;
  if (make_folder(in_workdir(workdir, kResultsDir), AMESSAGE) != 0) return 1;

  int32_t first = 1, last = m.NREAL;
  task_share(m.NREAL, o.task, o.tasks, first, last);
  std::deque<int32_t> queue;
  int32_t already = 0;
  for (int32_t r = first; r <= last; ++r) {
    if (result_state(workdir, r) == ResultState::done) {
      ++already;
    } else {
      queue.push_back(r);
    }
  }

  const std::string jobs = std::to_string(std::max(1, o.jobs));
  suite::say(" - realizations " + std::to_string(first) + " to " + std::to_string(last) + ": " +
             std::to_string(already) + " already done, " + std::to_string(queue.size()) +
             (o.flow == FlowEngine::builtin
                  ? " to run, " + jobs + " at a time, by the built-in flow solver"
                  : " to run with " + jobs + " MODFLOW 6 processes at a time"));
  Pool pool{workdir, o, cd, m, engine, scratch};
  return run_pool(pool, std::move(queue), AMESSAGE);
}

}  // namespace ensemble
