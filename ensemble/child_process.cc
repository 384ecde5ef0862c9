#include "ensemble/child_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace ensemble {

namespace {

// A pipe whose ends are closed on every way out unless handed on.
struct Pipe {
  int fd[2] = {-1, -1};
  ~Pipe() {
    for (int f : fd) {
      if (f >= 0) ::close(f);
    }
  }
  void close_end(int k) {
    if (fd[k] >= 0) ::close(fd[k]);
    fd[k] = -1;
  }
};

std::string failure_text(const ChildSetup& s) {
  if (!s.failure.empty()) return s.failure;
  return "Cannot start " + s.exe + (s.folder.empty() ? "" : " in " + s.folder);
}

// The signals ENSEMBLE waits for itself; a child gets them back at their
// defaults, unblocked.
constexpr int kHeldSignals[] = {SIGINT, SIGTERM, SIGCHLD, SIGPIPE, SIGHUP};

// Where the start of a child failed, as the child reports it.
enum Step : int { kSetUp = 1, kExec = 2 };

// Everything the child does between fork and exec, prepared beforehand: it
// may call only async-signal-safe functions there, so nothing is allocated.
struct ChildPlan {
  const ChildSetup* setup = nullptr;
  pid_t parent = 0;
  std::vector<std::string> programs;  // paths to try, in order
  std::vector<char*> argv;
  const Pipe* out = nullptr;  // standard output and error, when captured
  const Pipe* err = nullptr;
  int report = -1;  // write end of the pipe that reports a failure
};

// The paths execvp would try: the name itself when it holds a slash, else
// the name in every folder of PATH, an empty entry standing for the current
// folder.
std::vector<std::string> program_paths(const ChildSetup& s) {
  if (!s.search_path || s.exe.find('/') != std::string::npos) return {s.exe};
  const char* path = std::getenv("PATH");
  const std::string dirs = path != nullptr ? path : "/bin:/usr/bin";
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
    out.push_back(dir + "/" + s.exe);
    start = end + 1;
  }
  return out;
}

[[noreturn]] void fail_in_child(const ChildPlan& p, int step, int error) {
  const int report[2] = {step, error};
  ssize_t ignored = ::write(p.report, report, sizeof report);
  (void)ignored;
  _exit(127);
}

bool move_fd(int from, int to) {
  if (from == to) return true;
  if (::dup2(from, to) < 0) return false;
  ::close(from);
  return true;
}

// The child's side of start_child; never returns.
[[noreturn]] void become_child(const ChildPlan& p) {
  const ChildSetup& s = *p.setup;
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int sig : kHeldSignals) sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // Tied to the parent's life. The parent may have ended already, before
  // the request took effect: then this process has been handed to another
  // parent and must not go on.
  if (prctl(PR_SET_PDEATHSIG, s.parent_death_signal) != 0) fail_in_child(p, kSetUp, errno);
  if (getppid() != p.parent) _exit(127);
  if (s.own_group && setpgid(0, 0) != 0) fail_in_child(p, kSetUp, errno);
  if (!s.folder.empty() && chdir(s.folder.c_str()) != 0) fail_in_child(p, kSetUp, errno);
  if (s.input_fd >= 0) {
    if (::dup2(s.input_fd, 0) < 0) fail_in_child(p, kSetUp, errno);
  } else {
    const int in = ::open("/dev/null", O_RDONLY);
    if (in < 0 || !move_fd(in, 0)) fail_in_child(p, kSetUp, errno);
  }
  if (s.output_fd >= 0) {
    if (::dup2(s.output_fd, 1) < 0) fail_in_child(p, kSetUp, errno);
  } else if (p.out != nullptr && p.err != nullptr) {
    if (::dup2(p.out->fd[1], 1) < 0 || ::dup2(p.err->fd[1], 2) < 0) {
      fail_in_child(p, kSetUp, errno);
    }
    for (const Pipe* pipe : {p.out, p.err}) {
      for (int f : pipe->fd) ::close(f);
    }
  } else if (!s.screen.empty()) {
    const int screen = ::open(s.screen.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (screen < 0 || !move_fd(screen, 1) || ::dup2(1, 2) < 0) fail_in_child(p, kSetUp, errno);
  }
  // As execvp: a program not in one folder of PATH is looked for in the
  // next; one found but not executable is reported as such.
  int error = ENOENT;
  bool denied = false;
  for (const std::string& program : p.programs) {
    execve(program.c_str(), p.argv.data(), environ);
    error = errno;
    if (error == EACCES) {
      denied = true;
    } else if (error != ENOENT && error != ENOTDIR) {
      break;
    }
  }
  fail_in_child(p, kExec, denied && (error == ENOENT || error == ENOTDIR) ? EACCES : error);
}

// Starts the child; out and err, when not null, are the pipes its standard
// output and error go to. Returns once the child runs its program or has
// failed to.
int spawn(const ChildSetup& s, const Pipe* out, const Pipe* err, pid_t& pid,
          std::string& AMESSAGE) {
  ChildPlan plan;
  plan.setup = &s;
  plan.parent = getpid();
  plan.programs = program_paths(s);
  plan.argv.push_back(const_cast<char*>(s.exe.c_str()));
  for (const std::string& a : s.args) plan.argv.push_back(const_cast<char*>(a.c_str()));
  plan.argv.push_back(nullptr);
  plan.out = out;
  plan.err = err;
  // Closed by a successful exec, so reading it ends there.
  Pipe report;
  if (pipe2(report.fd, O_CLOEXEC) != 0) {
    AMESSAGE = failure_text(s) + ": no pipe.";
    return 1;
  }
  plan.report = report.fd[1];
  std::fflush(nullptr);
  pid = fork();
  if (pid < 0) {
    AMESSAGE = failure_text(s) + ": " + std::strerror(errno) + ".";
    return 1;
  }
  if (pid == 0) become_child(plan);
  report.close_end(1);
  int failure[2] = {0, 0};
  std::size_t got = 0;
  while (got < sizeof failure) {
    const ssize_t n =
        ::read(report.fd[0], reinterpret_cast<char*>(failure) + got, sizeof failure - got);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  if (got == 0) return 0;
  int status = 0;
  wait_child(pid, status);
  const int error = got == sizeof failure ? failure[1] : 0;
  AMESSAGE = failure_text(s) + (failure[0] == kExec && error == ENOENT && s.search_path
                                    ? std::string(": it is not on PATH.")
                                    : std::string(": ") + std::strerror(error) + ".");
  return 1;
}

// The numbers in a text, such as a children file of /proc.
void append_pids(const std::string& text, std::vector<pid_t>& pids) {
  std::istringstream in(text);
  long p = 0;
  while (in >> p) pids.push_back(static_cast<pid_t>(p));
}

// The fields of /proc/PID/stat after the command name, which may itself
// hold blanks and parentheses; empty when there is no such process.
std::string stat_fields(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(f, text)) return {};
  const std::size_t paren = text.rfind(')');
  return paren == std::string::npos || paren + 2 > text.size() ? std::string()
                                                               : text.substr(paren + 2);
}

// The children of this process: from the children lists of its threads,
// or, where the kernel keeps none, by the parent of every process.
std::vector<pid_t> child_pids() {
  std::vector<pid_t> pids;
  bool listed = false;
  if (DIR* d = opendir("/proc/self/task")) {
    while (const dirent* e = readdir(d)) {
      if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
      std::ifstream f(std::string("/proc/self/task/") + e->d_name + "/children");
      if (!f) continue;
      listed = true;
      std::stringstream text;
      text << f.rdbuf();
      append_pids(text.str(), pids);
    }
    closedir(d);
  }
  if (listed) return pids;
  const pid_t self = getpid();
  if (DIR* d = opendir("/proc")) {
    while (const dirent* e = readdir(d)) {
      const pid_t pid = static_cast<pid_t>(std::atol(e->d_name));
      if (pid <= 0) continue;
      std::istringstream fields(stat_fields(pid));
      char state = 0;
      long ppid = 0;
      if (fields >> state >> ppid && ppid == self) pids.push_back(pid);
    }
    closedir(d);
  }
  return pids;
}

void kill_with_group(pid_t pid) {
  killpg(pid, SIGKILL);
  kill(pid, SIGKILL);
}

}  // namespace

int start_child(const ChildSetup& setup, pid_t& pid, std::string& AMESSAGE) {
  return spawn(setup, nullptr, nullptr, pid, AMESSAGE);
}

void wait_child(pid_t pid, int& status) {
  status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

int run_captured(const ChildSetup& setup, std::string& out, std::string& err, int& status,
                 std::string& AMESSAGE) {
  Pipe pipes[2];
  for (Pipe& p : pipes) {
    if (::pipe(p.fd) != 0) {
      AMESSAGE = failure_text(setup) + ": no pipe.";
      return 1;
    }
  }
  pid_t pid = 0;
  const int rc = spawn(setup, &pipes[0], &pipes[1], pid, AMESSAGE);
  pipes[0].close_end(1);
  pipes[1].close_end(1);
  if (rc != 0) return 1;

  std::string* text[2] = {&out, &err};
  pollfd fds[2] = {{pipes[0].fd[0], POLLIN, 0}, {pipes[1].fd[0], POLLIN, 0}};
  int open_streams = 2;
  while (open_streams > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      char buf[4096];
      const ssize_t n = ::read(fds[k].fd, buf, sizeof buf);
      if (n > 0) {
        text[k]->append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        pipes[k].close_end(0);
        fds[k].fd = -1;
        --open_streams;
      }
    }
  }
  pipes[0].close_end(0);
  pipes[1].close_end(0);
  wait_child(pid, status);
  return 0;
}

void signal_group(pid_t pid, int sig) {
  if (pid > 0) killpg(pid, sig);
}

void become_subreaper() { prctl(PR_SET_CHILD_SUBREAPER, 1); }

bool reap_ended_child(pid_t& pid, int& status) {
  siginfo_t info;
  std::memset(&info, 0, sizeof info);
  if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0) {
    return false;
  }
  pid = info.si_pid;
  killpg(pid, SIGKILL);
  wait_child(pid, status);
  return true;
}

void end_strays(const std::vector<pid_t>& keep) {
  for (pid_t pid : child_pids()) {
    if (std::find(keep.begin(), keep.end(), pid) == keep.end()) kill_with_group(pid);
  }
}

void end_all_children(double seconds) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(seconds));
  for (;;) {
    const std::vector<pid_t> children = child_pids();
    if (children.empty()) return;
    for (pid_t pid : children) kill_with_group(pid);
    pid_t pid = 0;
    int status = 0;
    while (reap_ended_child(pid, status)) {
    }
    if (Clock::now() >= until) return;
    // A killed child takes a moment to become a zombie.
    const timespec pause{0, 2000000};
    nanosleep(&pause, nullptr);
  }
}

int run_guarded(const ChildSetup& setup, int& status, int& stopped_by, std::string& AMESSAGE) {
  // Time given to the family of the child to go once killed.
  constexpr double kEndSeconds = 5.0;
  status = 0;
  stopped_by = 0;
  sigset_t held, old;
  sigemptyset(&held);
  for (int sig : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) sigaddset(&held, sig);
  sigprocmask(SIG_BLOCK, &held, &old);
  become_subreaper();
  ChildSetup own = setup;
  own.own_group = true;
  pid_t child = 0;
  if (start_child(own, child, AMESSAGE) != 0) {
    sigprocmask(SIG_SETMASK, &old, nullptr);
    return 1;
  }
  for (bool ended = false; !ended;) {
    pid_t pid = 0;
    int st = 0;
    while (reap_ended_child(pid, st)) {
      if (pid == child) {
        status = st;
        ended = true;
      }
    }
    if (ended) break;
    // SIGCHLD wakes the wait; the time limit only guards against a lost one.
    const timespec second{1, 0};
    const int sig = sigtimedwait(&held, nullptr, &second);
    if (sig == SIGTERM || sig == SIGINT || sig == SIGHUP) {
      stopped_by = sig;
      break;
    }
  }
  end_all_children(kEndSeconds);
  // Only SIGCHLD may be left pending: a stop request now ends this process
  // as it would have without the guard.
  sigprocmask(SIG_SETMASK, &old, nullptr);
  return 0;
}

bool process_running(pid_t pid, unsigned long long start_time) {
  if (pid <= 0) return false;
  std::istringstream fields(stat_fields(pid));
  // State, then 18 fields up to the start time (the 22nd of the line).
  char state = 0;
  if (!(fields >> state) || state == 'Z' || state == 'X') return false;
  std::string skip;
  for (int k = 0; k < 18; ++k) fields >> skip;
  unsigned long long start = 0;
  return fields >> start && start == start_time;
}

unsigned long long own_start_time() {
  std::istringstream fields(stat_fields(getpid()));
  std::string skip;
  for (int k = 0; k < 19; ++k) fields >> skip;
  unsigned long long start = 0;
  return fields >> start ? start : 0;
}

}  // namespace ensemble
