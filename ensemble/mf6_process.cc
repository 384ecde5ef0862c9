#include "ensemble/mf6_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace ensemble {

namespace {

bool is_executable_file(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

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

}  // namespace

int find_mf6(const std::string& given, std::string& exe, std::string& AMESSAGE) {
  const std::string name = given.empty() ? "mf6" : given;
  if (name.find('/') != std::string::npos) {
    if (is_executable_file(name)) {
      exe = name;
      return 0;
    }
  } else if (const char* path = std::getenv("PATH")) {
    std::string dirs = path;
    std::size_t start = 0;
    while (start <= dirs.size()) {
      std::size_t end = dirs.find(':', start);
      if (end == std::string::npos) end = dirs.size();
      // An empty entry of PATH stands for the current folder.
      std::string candidate = end > start ? dirs.substr(start, end - start) : std::string(".");
      candidate += '/';
      candidate += name;
      if (is_executable_file(candidate)) {
        exe = candidate;
        return 0;
      }
      start = end + 1;
    }
  }
  AMESSAGE = "MODFLOW 6 (" + name +
             ") was not found. Install MODFLOW 6 and put mf6 on PATH, or give its path with "
             "--mf6.";
  return 1;
}

int start_in_folder(const std::string& exe, const std::string& folder, pid_t& pid,
                    std::string& AMESSAGE) {
  SpawnSetup s;
  int rc = posix_spawnattr_init(&s.attr);
  s.have_attr = rc == 0;
  if (rc == 0) rc = posix_spawn_file_actions_init(&s.actions);
  s.have_actions = s.have_attr && rc == 0;
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGTERM, SIGCHLD, SIGPIPE, SIGHUP}) sigaddset(&defaults, sig);
  if (rc == 0) {
    rc = posix_spawnattr_setflags(
        &s.attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  if (rc == 0) rc = posix_spawnattr_setpgroup(&s.attr, 0);
  if (rc == 0) rc = posix_spawnattr_setsigmask(&s.attr, &none);
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&s.attr, &defaults);
  if (rc == 0) rc = posix_spawn_file_actions_addchdir_np(&s.actions, folder.c_str());
  if (rc == 0) {
    rc = posix_spawn_file_actions_addopen(&s.actions, 0, "/dev/null", O_RDONLY, 0);
  }
  if (rc == 0) {
    rc = posix_spawn_file_actions_addopen(&s.actions, 1, "mf6.screen", O_WRONLY | O_CREAT | O_TRUNC,
                                          0644);
  }
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(&s.actions, 1, 2);
  if (rc == 0) {
    char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
    rc = posix_spawn(&pid, exe.c_str(), &s.actions, &s.attr, argv, environ);
  }
  if (rc != 0) {
    AMESSAGE = "Cannot start " + exe + " in " + folder + ": " + std::strerror(rc) + ".";
    return 1;
  }
  return 0;
}

void signal_group(pid_t pid, int sig) {
  if (pid > 0) killpg(pid, sig);
}

}  // namespace ensemble
