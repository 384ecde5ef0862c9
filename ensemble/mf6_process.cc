/*
 * Locates the MODFLOW 6 program and starts a child process in a run folder. find_mf6 turns the
 * given name, or "mf6" when none is given, into an absolute path to an executable regular file. A
 * name with a slash is checked as it stands; any other name is searched for along PATH, entry by
 * entry. start_in_run_folder fills a ChildSetup and hands it to start_child.
 */
#include "ensemble/mf6_process.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "ensemble/child_process.h"

namespace ensemble {

namespace {

// Needs both a regular file and execute permission for this process, so a folder or a file without
// execute permission on PATH is passed over.
bool is_executable_file(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The worker starts MODFLOW 6 in a run folder: a path relative to this
// process's folder would name nothing there.
std::string full_path(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(path, ec);
  // When the path cannot be made absolute, it is returned as given.
  return ec ? path : full.string();
}

}  // namespace

int find_mf6(const std::string& given, std::string& exe, std::string& AMESSAGE) {
  const std::string name = given.empty() ? "mf6" : given;
  if (name.find('/') != std::string::npos) {
    if (is_executable_file(name)) {
      exe = full_path(name);
      return 0;
    }
  } else if (const char* path = std::getenv("PATH")) {
    std::string dirs = path;
    std::size_t start = 0;
    // The <= lets a trailing colon produce a final empty entry. For PATH "/bin:" the loop tries
    // /bin and then ".", and ends once start passes the size.
    while (start <= dirs.size()) {
      std::size_t end = dirs.find(':', start);
      if (end == std::string::npos) end = dirs.size();
      // An empty entry of PATH stands for the current folder.
      std::string candidate = end > start ? dirs.substr(start, end - start) : std::string(".");
      candidate += '/';
      candidate += name;
      if (is_executable_file(candidate)) {
        exe = full_path(candidate);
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

int start_in_run_folder(const std::string& exe, const std::vector<std::string>& args,
                        const std::string& folder, pid_t& pid, std::string& AMESSAGE) {
  ChildSetup setup;
  setup.exe = exe;
  setup.args = args;
  setup.folder = folder;
  setup.screen = kScreenFile;
  setup.own_group = true;
  setup.parent_death_signal = SIGTERM;
  return start_child(setup, pid, AMESSAGE);
}

}  // namespace ensemble
