/*
 * Names each run folder after its realization and the process that made it, and clears folders
 * left by owners that no longer run on this host. run_folder_name builds names from the host,
 * process id and start time, while remove_abandoned_run_folders parses them back with owner_of and
 * removes only unmarked folders whose owner is gone.
 */
#include "ensemble/scratch.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "ensemble/child_process.h"
#include "ensemble/workdir.h"

namespace ensemble {

namespace {

namespace fs = std::filesystem;

// This host's name as it goes into a folder name.
std::string host_name() {
  // Zeroed, and gethostname gets one byte less than the buffer, so the name stays terminated even
  // when truncated; on failure the host is empty.
  char host[64] = {};
  if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  for (char* c = host; *c != '\0'; ++c) {
    // A slash in the host name would otherwise split the folder name into a path.
    if (*c == '/') *c = '_';
  }
  return host;
}

bool all_digits(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// The owner of a run folder, from its name; false for a name of another
// form. Host names may hold dashes, so the numbers are taken from the end.
bool owner_of(const std::string& name, std::string& host, pid_t& pid, unsigned long long& start) {
  const std::size_t first = name.find('-');
  if (name.size() < 2 || name[0] != 'r' || first == std::string::npos ||
      !all_digits(name.substr(1, first - 1))) {
    return false;
  }
  const std::size_t last = name.rfind('-');
  // For "r0000012-node-a-4321-998877" the last two dashes bound "4321" and "998877", leaving
  // "node-a" as host; a name with fewer than three dashes fails here.
  const std::size_t middle = last == first ? std::string::npos : name.rfind('-', last - 1);
  if (middle == std::string::npos || middle <= first) return false;
  const std::string pid_text = name.substr(middle + 1, last - middle - 1);
  const std::string start_text = name.substr(last + 1);
  // These length limits keep the numbers within the range of long and unsigned long long.
  if (!all_digits(pid_text) || !all_digits(start_text) || pid_text.size() > 9 ||
      start_text.size() > 19) {
    return false;
  }
  host = name.substr(first + 1, middle - first - 1);
  pid = static_cast<pid_t>(std::atol(pid_text.c_str()));
  start = std::strtoull(start_text.c_str(), nullptr, 10);
  return true;
}

}  // namespace

std::string run_folder_name(const std::string& scratch, int32_t r) {
  // Computed once per process, so every run folder it names carries the same owner.
  static const std::string host = host_name();
  static const unsigned long long start = own_start_time();
  char name[200];
  std::snprintf(name, sizeof name, "r%07d-%s-%ld-%llu", static_cast<int>(r), host.c_str(),
                static_cast<long>(getpid()), start);
  return in_workdir(scratch, name);
}

void mark_kept(const std::string& folder) {
  std::ofstream(in_workdir(folder, kKeptMark)) << "kept by ensemble run\n";
}

int remove_abandoned_run_folders(const std::string& scratch) {
  // Without /proc no owner can be told from a gone one.
  if (own_start_time() == 0) return 0;
  const std::string here = host_name();
  // Collected first, so nothing is removed while the directory is still being iterated.
  std::vector<fs::path> abandoned;
  std::error_code ec;
  for (fs::directory_iterator it(scratch, ec), end; !ec && it != end; it.increment(ec)) {
    std::string host;
    pid_t pid = 0;
    unsigned long long start = 0;
    std::error_code kind;
    if (!it->is_directory(kind) || it->is_symlink(kind) ||
        !owner_of(it->path().filename().string(), host, pid, start) || host != here ||
        process_running(pid, start) || fs::exists(it->path() / kKeptMark, kind)) {
      continue;
    }
    abandoned.push_back(it->path());
  }
  int removed = 0;
  for (const fs::path& folder : abandoned) {
    std::error_code gone;
    fs::remove_all(folder, gone);
    // A folder that cannot be fully removed is left as is and not counted.
    if (!gone) ++removed;
  }
  return removed;
}

}  // namespace ensemble
