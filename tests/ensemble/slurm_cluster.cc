/*
 * Helpers that let the Slurm tests find Slurm's client commands on PATH, decide whether a usable
 * cluster answers, build a prepared study with the suite's tools, and poll squeue until a job
 * array leaves the queue. unavailable checks in order: SLURM_CONF, each client through client,
 * then a live sinfo call, and it returns the first problem found. make_study chains quorlan,
 * fentisk and ensemble prepare, each reading the files the step before wrote. prepare and
 * make_study build the prepare command through the same prepare_words, so both give the same
 * arguments.
 */
#include "tests/ensemble/slurm_cluster.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <thread>

namespace slurm_test {

namespace fs = std::filesystem;

// Tries each PATH entry in turn and returns the first that access reports executable. For example,
// PATH "/a:/b" tries /a/name, then /b/name. An unset PATH, or no match, gives an empty string. An
// empty entry joins to the bare name, which is checked against the working folder.
std::string client(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path == nullptr ? "" : path;
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const fs::path candidate = fs::path(rest.substr(0, colon)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    // The last entry has no colon after it. Without this break, colon + 1 would wrap to 0 and the
    // loop would never end.
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return {};
}

std::string unavailable() {
  const char* conf = std::getenv("SLURM_CONF");
  // An empty value counts the same as an unset one.
  if (conf == nullptr || *conf == '\0') {
    return "SLURM_CONF is not set; to run this test start a private cluster with "
           "`scripts/slurm-cluster.sh start DIR` (as root) and export what it prints";
  }
  if (!fs::exists(conf)) return std::string("SLURM_CONF names no file: ") + conf;
  for (const char* name : {"sinfo", "sbatch", "squeue", "scancel"}) {
    if (client(name).empty()) return std::string("no `") + name + "` on PATH";
  }
  e2e::Workdir dir;
  // With -h and -o %t, sinfo prints only a compact state per line, with no header.
  const e2e::RunResult r = dir.run_tool(client("sinfo"), {"-h", "-o", "%t"});
  if (r.status != 0) return "sinfo failed: " + r.err;
  // A substring match on any line is enough, so a single node in one of these states makes the
  // cluster usable.
  if (r.out.find("idle") == std::string::npos && r.out.find("mix") == std::string::npos &&
      r.out.find("alloc") == std::string::npos) {
    return "no node of the cluster is up (sinfo: " + r.out + ")";
  }
  return {};
}

// The ASSERT macros return from this void function on failure, so a file that fails to open or
// close is left without the execute bit. Adding owner_all keeps whatever other permission bits the
// file already has.
void write_executable(const fs::path& p, const std::string& text) {
  FILE* f = std::fopen(p.c_str(), "w");
  ASSERT_NE(f, nullptr) << p;
  std::fputs(text.c_str(), f);
  ASSERT_EQ(std::fclose(f), 0) << p;
  fs::permissions(p, fs::perms::owner_all, fs::perm_options::add);
}

namespace {

std::vector<std::string> prepare_words(const std::string& mf6, const std::string& work) {
  std::vector<std::string> words = {"prepare", "case.bin", "stoch.csv", work};
  // The --mf6 pair is appended only for a non-empty path.
  if (!mf6.empty()) words.insert(words.end(), {"--mf6", mf6});
  return words;
}

}  // namespace

void prepare(const e2e::Workdir& dir, const std::string& mf6, const std::string& work) {
  const e2e::RunResult r = dir.run("ensemble", prepare_words(mf6, work));
  ASSERT_EQ(r.status, 0) << r.out;
}

std::string make_study(const e2e::Workdir& dir, int nreal, const std::string& mf6,
                       const std::string& work) {
  const fs::path control = e2e::mf6_fixtures() / "well" / "control.txt";
  // An empty fixtures root and a missing control file give the same reason.
  if (e2e::mf6_fixtures().empty() || !fs::exists(control)) return "no MODFLOW 6 fixtures";
  dir.copy_in(control);
  e2e::RunResult r = dir.run("quorlan", {"control.txt", "case.bin"});
  if (r.status != 0) return "quorlan failed: " + r.out;
  r = dir.run("fentisk", {"case.bin", "stoch.csv", "delcsv", std::to_string(nreal)});
  if (r.status != 0) return "fentisk failed: " + r.out;
  r = dir.run("ensemble", prepare_words(mf6, work));
  if (r.status != 0) return "ensemble prepare failed: " + r.out;
  return {};
}

// The deadline uses steady_clock, so wall-clock changes do not shorten or lengthen the wait.
bool wait_until_gone(const e2e::Workdir& dir, const std::string& job_id, double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  const std::string squeue = client("squeue");
  while (std::chrono::steady_clock::now() < until) {
    // The state filter lists pending, running, completing, configuring and suspended elements, and
    // %i prints only ids. Empty output therefore means no element of the array is left in any of
    // those states.
    const e2e::RunResult r =
        dir.run_tool(squeue, {"-h", "-j", job_id, "-t", "PD,R,CG,CF,S", "-o", "%i"});
    // A job the controller has already forgotten is gone too.
    if (r.status != 0 && r.err.find("Invalid job id") != std::string::npos) return true;
    if (r.status == 0 && r.out.empty()) return true;
    // Polls every 200 ms. The loop can run past the deadline by one squeue call plus one sleep.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return false;
}

}  // namespace slurm_test
