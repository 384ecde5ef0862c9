#include "ensemble/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace ensemble {

namespace {

// Frees the attributes and file actions on every way out.
struct SpawnSetup {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  bool have_attr = false;
  bool have_actions = false;
  ~SpawnSetup() {
    if (have_attr) posix_spawnattr_destroy(&attr);
    if (have_actions) posix_spawn_file_actions_destroy(&actions);
  }
};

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

// Starts the child; out and err, when not null, are the pipes its standard
// output and error go to.
int spawn(const ChildSetup& s, const Pipe* out, const Pipe* err, pid_t& pid,
          std::string& AMESSAGE) {
  SpawnSetup ss;
  int rc = posix_spawnattr_init(&ss.attr);
  ss.have_attr = rc == 0;
  if (rc == 0) rc = posix_spawn_file_actions_init(&ss.actions);
  ss.have_actions = ss.have_attr && rc == 0;
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGTERM, SIGCHLD, SIGPIPE, SIGHUP}) sigaddset(&defaults, sig);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (s.own_group) flags |= POSIX_SPAWN_SETPGROUP;
  if (rc == 0) rc = posix_spawnattr_setflags(&ss.attr, flags);
  if (rc == 0 && s.own_group) rc = posix_spawnattr_setpgroup(&ss.attr, 0);
  if (rc == 0) rc = posix_spawnattr_setsigmask(&ss.attr, &none);
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&ss.attr, &defaults);
  if (rc == 0 && !s.folder.empty()) {
    rc = posix_spawn_file_actions_addchdir_np(&ss.actions, s.folder.c_str());
  }
  if (rc == 0) {
    rc = s.input_fd >= 0
             ? posix_spawn_file_actions_adddup2(&ss.actions, s.input_fd, 0)
             : posix_spawn_file_actions_addopen(&ss.actions, 0, "/dev/null", O_RDONLY, 0);
  }
  if (s.output_fd >= 0) {
    if (rc == 0) rc = posix_spawn_file_actions_adddup2(&ss.actions, s.output_fd, 1);
  } else if (out != nullptr && err != nullptr) {
    if (rc == 0) rc = posix_spawn_file_actions_adddup2(&ss.actions, out->fd[1], 1);
    if (rc == 0) rc = posix_spawn_file_actions_adddup2(&ss.actions, err->fd[1], 2);
    for (const Pipe* p : {out, err}) {
      for (int f : p->fd) {
        if (rc == 0) rc = posix_spawn_file_actions_addclose(&ss.actions, f);
      }
    }
  } else if (!s.screen.empty()) {
    if (rc == 0) {
      rc = posix_spawn_file_actions_addopen(&ss.actions, 1, s.screen.c_str(),
                                            O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    if (rc == 0) rc = posix_spawn_file_actions_adddup2(&ss.actions, 1, 2);
  }
  if (rc == 0) {
    std::vector<char*> argv{const_cast<char*>(s.exe.c_str())};
    for (const std::string& a : s.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    rc = s.search_path
             ? posix_spawnp(&pid, s.exe.c_str(), &ss.actions, &ss.attr, argv.data(), environ)
             : posix_spawn(&pid, s.exe.c_str(), &ss.actions, &ss.attr, argv.data(), environ);
  }
  if (rc != 0) {
    AMESSAGE = failure_text(s) + (rc == ENOENT && s.search_path
                                      ? std::string(": it is not on PATH.")
                                      : std::string(": ") + std::strerror(rc) + ".");
    return 1;
  }
  return 0;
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

}  // namespace ensemble
