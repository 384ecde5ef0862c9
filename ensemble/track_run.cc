#include "ensemble/track_run.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "common/bytes.h"
#include "common/console.h"
#include "common/model_names.h"
#include "ensemble/outcome.h"
#include "ensemble/tracker.h"
#include "ensemble/workdir.h"

extern char** environ;

namespace ensemble {

namespace {

// The worker's own outputs in its run folder; the runner reads them only
// after the worker has ended, but a file cut short must never pass as whole.
int write_file(const std::string& name, const void* data, std::size_t n) {
  std::string ignored;
  return write_file_atomic(name, data, n, ignored);
}

// Tracks the particles of the flow run in the current folder.
bool track_here(const std::string& casefile, double max_travel_time, std::vector<double>& times,
                std::string& reason) {
  suite::CaseData cd;
  {
    suite::FilePtr f = suite::open_file(casefile, "rb");
    if (!f) {
      reason = "Cannot open file " + casefile + ".";
      return false;
    }
    if (suite::READCASE(f.get(), casefile, cd, reason) != 0) return false;
  }
  // The porosity as MODFLOW 6 would read it: the realization's array file.
  const std::string por_file = suite::porosity_file_name(suite::model_name(cd));
  std::vector<double> por;
  {
    suite::FilePtr f = suite::open_file(por_file, "rb");
    if (!f) {
      reason = "Cannot open file " + por_file + ".";
      return false;
    }
    char line[256];
    while (std::fgets(line, sizeof line, f.get()) != nullptr) {
      std::string_view text(line);
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
      double value = 0.0;
      if (suite::DREALREAD(text, value) != 0) {
        reason = "Error reading file " + por_file + ".";
        return false;
      }
      por.push_back(value);
    }
  }
  return builtin_travel_times(".", cd, por, max_travel_time, release_points(cd), times, reason);
}

}  // namespace

int track_run(int argc, char** argv) {
  if (argc < 4 || argc > 5) return 2;
  const std::string mf6 = argv[2];
  const std::string casefile = argv[3];
  const double max_travel_time = argc == 5 ? std::strtod(argv[4], nullptr) : 0.0;

  pid_t pid = 0;
  char* mf6_argv[] = {argv[2], nullptr};
  const int rc = posix_spawn(&pid, mf6.c_str(), nullptr, nullptr, mf6_argv, environ);
  if (rc != 0) {
    std::printf("Cannot start %s: %s.\n", mf6.c_str(), std::strerror(rc));
    return 127;
  }
  int st = 0;
  while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(st)) {
    // Ended the way MODFLOW 6 ended, so the runner reports its signal.
    signal(WTERMSIG(st), SIG_DFL);
    raise(WTERMSIG(st));
    return 128 + WTERMSIG(st);
  }
  if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) return WIFEXITED(st) ? WEXITSTATUS(st) : 1;

  std::vector<double> times;
  std::string reason;
  if (!track_here(casefile, max_travel_time, times, reason)) {
    reason += '\n';
    return write_file(kTrackerFailureFile, reason.data(), reason.size()) == 0 ? 0 : 1;
  }
  std::vector<unsigned char> b(8 * times.size());
  for (std::size_t i = 0; i < times.size(); ++i) suite::put_f64_le(&b[8 * i], times[i]);
  return write_file(kTravelTimesFile, b.data(), b.size()) == 0 ? 0 : 1;
}

bool read_worker_times(const std::string& folder, const suite::CaseData& cd,
                       std::vector<double>& times, std::string& reason) {
  if (suite::FilePtr f = suite::open_file(in_workdir(folder, kTrackerFailureFile), "rb")) {
    char line[1024] = {};
    const std::size_t n = std::fread(line, 1, sizeof line - 1, f.get());
    reason.assign(line, n);
    while (!reason.empty() && reason.back() == '\n') reason.pop_back();
    reason = "The built-in tracker failed: " + reason;
    return false;
  }
  const std::size_t n = static_cast<std::size_t>(cd.NACTIVE);
  std::vector<unsigned char> b(8 * n + 1);
  suite::FilePtr f = suite::open_file(in_workdir(folder, kTravelTimesFile), "rb");
  if (!f || std::fread(b.data(), 1, b.size(), f.get()) != 8 * n) {
    reason = "The built-in tracker left no travel times.";
    return false;
  }
  times.resize(n);
  for (std::size_t i = 0; i < n; ++i) times[i] = suite::get_f64_le(&b[8 * i]);
  return true;
}

}  // namespace ensemble
