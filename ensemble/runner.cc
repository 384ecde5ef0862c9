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
#include "ensemble/mf6_process.h"
#include "ensemble/model_files.h"
#include "ensemble/outcome.h"
#include "ensemble/results.h"
#include "ensemble/track_run.h"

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

// The files every run folder receives unchanged, read once.
struct Template {
  std::vector<std::pair<std::string, std::string>> files;  // name, bytes
};

int load_template(const std::string& workdir, const suite::CaseData& cd, Tracker tracker,
                  Template& t, std::string& AMESSAGE) {
  const std::string dir = in_workdir(workdir, kTemplateDir);
  for (const TemplateFile& tf : template_files(cd)) {
    const std::string name = in_workdir(dir, tf.target);
    std::string bytes;
    if (!read_file(name, bytes)) {
      AMESSAGE = "Cannot open file " + name + ".";
      return 1;
    }
    t.files.emplace_back(tf.target, std::move(bytes));
  }
  if (tracker == Tracker::builtin) {
    // The flow model alone, saving the flows the built-in tracker reads.
    const std::string model = suite::text_of(cd.MODEL_NAME);
    std::string* mfsim = nullptr;
    std::string* nam = nullptr;
    std::string* oc = nullptr;
    for (auto& [name, bytes] : t.files) {
      if (name == "mfsim.nam") mfsim = &bytes;
      if (name == model + ".nam") nam = &bytes;
      if (name == model + ".oc") oc = &bytes;
    }
    if (mfsim == nullptr || nam == nullptr || oc == nullptr ||
        make_flow_only(cd, *mfsim, *nam, *oc) != 0) {
      AMESSAGE = "The template files in " + dir + " cannot be set to save the flow budget.";
      return 1;
    }
  }
  return 0;
}

// Step 1: the run folder, emptied, with the template and the files of this
// realization's values.
int write_run_folder(const std::string& folder, const std::string& workdir,
                     const suite::CaseData& cd, const Manifest& m, const Template& t, int32_t r,
                     std::string& AMESSAGE) {
  std::error_code ec;
  fs::remove_all(folder, ec);
  if (mkdir(folder.c_str(), 0755) != 0) {
    AMESSAGE = "Cannot create folder " + folder + ".";
    return 1;
  }
  for (const auto& [name, bytes] : t.files) {
    if (write_file(in_workdir(folder, name), bytes.data(), bytes.size(), AMESSAGE) != 0) return 1;
  }
  RealizationInputs in;
  if (read_inputs(workdir, m, r, in, AMESSAGE) != 0) return 1;
  return write_realization_files(folder, cd, m, in, AMESSAGE);
}

// Steps 3 to 5: judge the run and take its results. With the built-in
// tracker the run was the worker (track_run.h), which left the travel times.
bool take_results(const std::string& folder, const suite::CaseData& cd, Tracker tracker,
                  int wait_status, RealizationResult& res, std::string& reason) {
  if (!judge_run(folder, wait_status, reason)) return false;
  if (!read_flow(folder, cd, res.flow, reason)) return false;
  res.tracker = tracker;
  if (tracker == Tracker::mf6) return read_travel_times(folder, cd, res.times, res.missing, reason);
  res.missing = 0;
  return read_worker_times(folder, cd, res.times, reason);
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

class Runner {
 public:
  Runner(const std::string& workdir, const RunOptions& o, const suite::CaseData& cd,
         const Manifest& m, const Template& t, const std::string& exe, const std::string& scratch)
      : workdir_(workdir), o_(o), cd_(cd), m_(m), t_(t), exe_(exe), scratch_(scratch) {
    if (o.tracker == Tracker::builtin) {
      // The worker is this program: ensemble track-run mf6 casefile [T].
      char self[4096];
      const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
      worker_ = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string();
      worker_args_ = {"track-run", exe, fs::absolute(in_workdir(workdir, kCaseName)).string()};
      if (m.max_travel_time > 0.0) worker_args_.push_back(suite::gen9(m.max_travel_time));
    }
  }

  int run(std::deque<int32_t> queue, std::string& AMESSAGE);

 private:
  int start(int32_t r, int attempt, std::string& AMESSAGE);
  int finish(Slot& s, int wait_status, std::string& AMESSAGE);
  void stop_all();
  void remove_folder(const std::string& folder, bool failed) const {
    if (o_.keep == Keep::all || (failed && o_.keep == Keep::failed)) return;
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  // Named after the realization, the host and the process: tasks on several
  // nodes may share one scratch folder.
  std::string folder_of(int32_t r) const {
    char host[64] = {};
    if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    for (char* c = host; *c != '\0'; ++c) {
      if (*c == '/') *c = '_';
    }
    char name[160];
    std::snprintf(name, sizeof name, "r%07d-%s-%ld", static_cast<int>(r), host,
                  static_cast<long>(getpid()));
    return in_workdir(scratch_, name);
  }

  const std::string& workdir_;
  const RunOptions& o_;
  const suite::CaseData& cd_;
  const Manifest& m_;
  const Template& t_;
  const std::string& exe_;
  const std::string& scratch_;
  std::string worker_;                    // with the built-in tracker: this program, and
  std::vector<std::string> worker_args_;  // its arguments as the worker
  std::vector<Slot> slots_;
  std::deque<std::pair<int32_t, int>> retry_;
  int32_t done_ = 0;
  int32_t failed_ = 0;
  int32_t incomplete_ = 0;  // done, but some particles without a termination record
  double mf6_seconds_ = 0.0;
  std::vector<std::pair<int32_t, std::string>> failures_;
};

int Runner::start(int32_t r, int attempt, std::string& AMESSAGE) {
  Slot s;
  s.r = r;
  s.attempt = attempt;
  s.folder = folder_of(r);
  if (write_run_folder(s.folder, workdir_, cd_, m_, t_, r, AMESSAGE) != 0) return 1;
  s.started = Clock::now();
  const int rc = o_.tracker == Tracker::builtin
                     ? start_in_folder(worker_, worker_args_, s.folder, s.pid, AMESSAGE)
                     : start_in_folder(exe_, s.folder, s.pid, AMESSAGE);
  if (rc != 0) return 1;
  slots_.push_back(std::move(s));
  return 0;
}

int Runner::finish(Slot& s, int wait_status, std::string& AMESSAGE) {
  const double seconds = seconds_between(s.started, Clock::now());
  RealizationResult res;
  res.realization = s.r;
  res.mf6_seconds = seconds;
  std::string reason;
  bool ok = false;
  if (s.timed_out) {
    reason = "MODFLOW 6 ran longer than the timeout of " + suite::gen9(o_.timeout) +
             " s and was stopped.";
  } else {
    ok = take_results(s.folder, cd_, o_.tracker, wait_status, res, reason);
  }
  if (ok) {
    if (write_result(workdir_, res, AMESSAGE) != 0) return 1;
    ++done_;
    if (res.missing > 0) ++incomplete_;
    mf6_seconds_ += seconds;
    remove_folder(s.folder, false);
    return 0;
  }
  if (s.attempt <= o_.retries) {
    retry_.emplace_back(s.r, s.attempt + 1);
    return 0;
  }
  if (write_failure(workdir_, s.r, reason, AMESSAGE) != 0) return 1;
  ++failed_;
  failures_.emplace_back(s.r, reason);
  remove_folder(s.folder, true);
  return 0;
}

// Ends every running child: SIGTERM to each group, SIGKILL to what is left
// after the grace time, and waits for all of them.
void Runner::stop_all() {
  for (const Slot& s : slots_) signal_group(s.pid, SIGTERM);
  const Clock::time_point until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(kGraceSeconds));
  while (!slots_.empty() && Clock::now() < until) {
    int st = 0;
    const pid_t pid = waitpid(-1, &st, WNOHANG);
    if (pid > 0) {
      for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i].pid == pid) {
          signal_group(pid, SIGKILL);
          remove_folder(slots_[i].folder, true);
          slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(i));
          break;
        }
      }
    } else {
      usleep(10000);
    }
  }
  for (const Slot& s : slots_) {
    signal_group(s.pid, SIGKILL);
    int st = 0;
    while (waitpid(s.pid, &st, 0) < 0 && errno == EINTR) {
    }
    signal_group(s.pid, SIGKILL);
    remove_folder(s.folder, true);
  }
  slots_.clear();
}

int Runner::run(std::deque<int32_t> queue, std::string& AMESSAGE) {
  const int32_t total = static_cast<int32_t>(queue.size());
  const Clock::time_point begin = Clock::now();
  Progress progress(total, o_.progress);
  SignalGuard guard;
  const int jobs = std::max(1, o_.jobs);
  progress.step(0, 0);

  int status = 0;
  while (status == 0 && (!queue.empty() || !retry_.empty() || !slots_.empty())) {
    while (status == 0 && static_cast<int>(slots_.size()) < jobs &&
           (!retry_.empty() || !queue.empty())) {
      if (!retry_.empty()) {
        const auto [r, attempt] = retry_.front();
        retry_.pop_front();
        status = start(r, attempt, AMESSAGE);
      } else {
        const int32_t r = queue.front();
        queue.pop_front();
        status = start(r, 1, AMESSAGE);
      }
    }
    if (status != 0) break;

    // Wait for a child to end, a signal, or the next deadline.
    double wait = 1.0;
    const Clock::time_point now = Clock::now();
    for (const Slot& s : slots_) {
      double left = 1.0;
      if (s.term_sent) {
        left = kGraceSeconds - seconds_between(s.term_at, now);
      } else if (o_.timeout > 0.0) {
        left = o_.timeout - seconds_between(s.started, now);
      }
      wait = std::min(wait, std::max(left, 0.0));
    }
    timespec ts;
    ts.tv_sec = static_cast<time_t>(wait);
    ts.tv_nsec = static_cast<long>((wait - static_cast<double>(ts.tv_sec)) * 1e9);
    const int sig = sigtimedwait(&guard.set(), nullptr, &ts);
    if (sig == SIGINT || sig == SIGTERM || sig == SIGHUP) {
      const std::size_t running = slots_.size();
      stop_all();
      progress.break_line();
      AMESSAGE = "Interrupted: " + std::to_string(running) +
                 " running MODFLOW 6 processes were stopped; " + std::to_string(done_) +
                 " realizations finished in this run are kept. Run ensemble run again to go on.";
      return 1;
    }

    // Reap every child that has ended.
    for (;;) {
      int st = 0;
      const pid_t pid = waitpid(-1, &st, WNOHANG);
      if (pid <= 0) break;
      for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i].pid != pid) continue;
        Slot s = std::move(slots_[i]);
        slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(i));
        // What the stopped run had started goes too: its group outlives it.
        if (s.term_sent) signal_group(s.pid, SIGKILL);
        if (finish(s, st, AMESSAGE) != 0) status = 1;
        progress.step(done_, failed_);
        break;
      }
    }

    // Stop runs past their time.
    const Clock::time_point later = Clock::now();
    for (Slot& s : slots_) {
      if (s.term_sent) {
        if (seconds_between(s.term_at, later) >= kGraceSeconds) signal_group(s.pid, SIGKILL);
      } else if (o_.timeout > 0.0 && seconds_between(s.started, later) >= o_.timeout) {
        s.timed_out = true;
        s.term_sent = true;
        s.term_at = later;
        signal_group(s.pid, SIGTERM);
      }
    }
  }
  if (status != 0) {
    stop_all();
    progress.break_line();
    return 1;
  }

  const double wall = seconds_between(begin, Clock::now());
  suite::say();
  suite::say(" - realizations done: " + std::to_string(done_) + " of " + std::to_string(total) +
             ", failed: " + std::to_string(failed_));
  for (const auto& [r, reason] : failures_) {
    suite::say("   realization " + std::to_string(r) + ": " + reason);
  }
  if (incomplete_ > 0) {
    suite::say(" - in " + std::to_string(incomplete_) +
               " realizations some particles have no termination record; their cells are "
               "marked not computed");
  }
  std::string times = " - wall time " + seconds_text(wall) + " s";
  if (done_ > 0) {
    times += ", mean MODFLOW 6 time per realization " + seconds_text(mf6_seconds_ / done_) + " s";
  }
  suite::say(times);
  if (failed_ > 0) {
    AMESSAGE = std::to_string(failed_) + (failed_ == 1 ? " realization" : " realizations") +
               " failed. Run ensemble run again to retry, or collect with --allow-missing.";
    return 1;
  }
  return 0;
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

}  // namespace

void task_share(int32_t NREAL, int task, int tasks, int32_t& first, int32_t& last) {
  if (tasks < 1 || task < 0) {
    first = 1;
    last = NREAL;
    return;
  }
  first = static_cast<int32_t>(static_cast<int64_t>(task) * NREAL / tasks + 1);
  last = static_cast<int32_t>(static_cast<int64_t>(task + 1) * NREAL / tasks);
}

// The tracker of the work folder's results, or none yet.
int folder_tracker(const std::string& workdir, const Manifest& m, bool& any, Tracker& tracker,
                   std::string& AMESSAGE) {
  any = false;
  for (int32_t r = 1; r <= m.NREAL; ++r) {
    if (result_state(workdir, r) != ResultState::done) continue;
    Tracker used = Tracker::mf6;
    if (result_tracker(workdir, r, used, AMESSAGE) != 0) return 1;
    if (any && used != tracker) {
      AMESSAGE = "Work folder " + workdir +
                 " holds results of both trackers; prepare a new "
                 "work folder.";
      return 1;
    }
    any = true;
    tracker = used;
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
  // One tracker per work folder: results of the other would be mixed into
  // the same CSV without notice.
  bool any = false;
  Tracker used = Tracker::mf6;
  if (folder_tracker(workdir, m, any, used, AMESSAGE) != 0) return 1;
  if (!o.tracker_given) {
    o.tracker = any ? used : m.tracks == Tracks::all ? Tracker::mf6 : Tracker::builtin;
  } else if (any && used != o.tracker) {
    AMESSAGE = "Work folder " + workdir + " holds results tracked by " +
               std::string(tracker_name(used)) + "; go on with --tracker " +
               std::string(tracker_name(used)) + ", or prepare a new work folder.";
    return 1;
  }
  if (o.tracker == Tracker::builtin && m.tracks == Tracks::all) {
    AMESSAGE = "Work folder " + workdir +
               " was prepared with --tracks all, which only "
               "MODFLOW 6's tracking writes; run it with --tracker mf6.";
    return 1;
  }
  std::string exe;
  if (find_mf6(o.mf6, exe, AMESSAGE) != 0) return 1;
  Template t;
  if (load_template(workdir, cd, o.tracker, t, AMESSAGE) != 0) return 1;
  const std::string scratch = o.scratch.empty() ? in_workdir(workdir, kScratchDir) : o.scratch;
  if (make_folder(scratch, AMESSAGE) != 0) return 1;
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

  suite::say(" - realizations " + std::to_string(first) + " to " + std::to_string(last) + ": " +
             std::to_string(already) + " already done, " + std::to_string(queue.size()) +
             " to run with " + std::to_string(std::max(1, o.jobs)) +
             " MODFLOW 6 processes at a time");
  Runner runner(workdir, o, cd, m, t, exe, scratch);
  return runner.run(std::move(queue), AMESSAGE);
}

}  // namespace ensemble
