// Job arrays submitted to a real Slurm. They skip, saying why, where no
// cluster answers (see tests/ensemble/slurm_cluster.h).
#include "tests/ensemble/slurm_cluster.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ensemble/slurm.h"
#include "tests/e2e/harness.h"

namespace {

namespace fs = std::filesystem;

// sbatch reads the #SBATCH lines itself, with rules of its own: a work folder
// whose name holds blanks, quotes, a percent sign and a hash must still get
// each task's log, and the task its arguments, unchanged.
TEST(SlurmCluster, OddWorkFolderKeepsItsLogsAndArguments) {
  const std::string why = slurm_test::unavailable();
  if (!why.empty()) GTEST_SKIP() << why;

  e2e::Workdir dir;
  const fs::path work = dir.path() / "study 'a' \"b\" 100% #1 $x";
  fs::create_directories(work / ensemble::kSlurmLogDir);
  const fs::path exe = dir.path() / "fake ensemble";
  slurm_test::write_executable(
      exe, "#!/bin/sh\npwd\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n");

  ensemble::SlurmOptions opt;
  std::string msg;
  ASSERT_EQ(ensemble::parse_slurm_options({work.string(), "--tasks", "2"}, opt, msg), 0);
  ensemble::SlurmJob job;
  ASSERT_EQ(ensemble::plan_slurm_job(opt, 4, exe.string(), "/usr/bin/mf6", job, msg), 0) << msg;
  const fs::path script = work / ensemble::kBatchScriptName;
  slurm_test::write_executable(script, ensemble::batch_script_text(job));

  std::string id;
  ASSERT_EQ(ensemble::submit_batch_script(script.string(), id, msg), 0) << msg;
  ASSERT_TRUE(slurm_test::wait_until_gone(dir, id, 60)) << "job " << id << " still queued";
  for (int task = 0; task < 2; ++task) {
    SCOPED_TRACE(task);
    const fs::path log =
        work / ensemble::kSlurmLogDir / ("ensemble-" + id + "_" + std::to_string(task) + ".log");
    ASSERT_TRUE(fs::exists(log)) << log;
    e2e::Workdir reader;
    const e2e::RunResult r = reader.run_tool("/bin/cat", {log.string()});
    EXPECT_EQ(r.out, work.string() + "\n[run]\n[" + work.string() + "]\n[--task]\n[" +
                         std::to_string(task) +
                         "]\n[--tasks]\n[2]\n[--jobs]\n[1]\n[--mf6]\n[/usr/bin/mf6]\n");
  }
}

// Everything a Slurm run of the ensemble needs (MODFLOW 6 only for its own
// flow engine); empty when all is there.
std::string missing_for_ensemble(bool mf6) {
  std::string why = slurm_test::unavailable();
  if (why.empty() && mf6 && e2e::mf6_path().empty()) why = "no MODFLOW 6 (mf6) found";
  if (why.empty() && e2e::mf6_fixtures().empty()) why = "no MODFLOW 6 fixtures";
  return why;
}

// The completed CSV of a local run on two cores with the flow engine given:
// what every Slurm run of the same inputs must give, byte for byte.
std::string local_csv(const e2e::Workdir& dir, const std::string& mf6, const std::string& flow) {
  slurm_test::prepare(dir, mf6, "local");
  std::vector<std::string> words = {"run", "local", "--jobs", "2", "--flow", flow};
  if (!mf6.empty()) words.insert(words.end(), {"--mf6", mf6});
  EXPECT_EQ(dir.run("ensemble", words).status, 0);
  EXPECT_EQ(dir.run("ensemble", {"collect", "local", "local.csv", "delcsv"}).status, 0);
  return dir.read("local.csv");
}

std::string job_id_in(const std::string& screen) {
  const std::string head = " - submitted job array ";
  const std::size_t at = screen.find(head);
  if (at == std::string::npos) return {};
  const std::size_t end = screen.find('.', at + head.size());
  return screen.substr(at + head.size(), end - at - head.size());
}

// The built-in flow engine, which needs no MODFLOW 6 on the nodes.
TEST(SlurmCluster, JobArrayGivesTheBytesOfALocalRun) {
  const std::string why = missing_for_ensemble(false);
  if (!why.empty()) GTEST_SKIP() << why;
  e2e::Workdir dir;
  ASSERT_EQ(slurm_test::make_study(dir, 7, "", "work"), "");
  const std::string expected = local_csv(dir, "", "builtin");

  const e2e::RunResult r = dir.run("ensemble", {"slurm", "work", "--tasks", "3", "--submit"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string id = job_id_in(r.out);
  const std::string work = dir.file("work").string();
  EXPECT_EQ(r.out, e2e::banner("ENSEMBLE") +
                       e2e::screen({" - file " + work + "/ensemble.sbatch written ok.",
                                    " - job array of 3 tasks of 2 to 3 realizations; 7 of 7 "
                                    "realizations still to run.",
                                    " - submitted job array " + id + ".", "",
                                    " Watch it with:", "    ensemble status " + work}));
  ASSERT_TRUE(slurm_test::wait_until_gone(dir, id, 120)) << "job " << id << " still queued";

  const e2e::RunResult c = dir.run("ensemble", {"collect", "work", "slurm.csv", "delcsv"});
  ASSERT_EQ(c.status, 0) << c.out;
  EXPECT_TRUE(dir.read("slurm.csv") == expected) << "the CSV of the job array differs";
  for (int task = 0; task < 3; ++task) {
    EXPECT_TRUE(fs::exists(dir.path() / "work" / ensemble::kSlurmLogDir /
                           ("ensemble-" + id + "_" + std::to_string(task) + ".log")));
  }
}

// A work folder without a CSV file, each realization drawn by the array
// task that runs it, gives the bytes of the CSV route run locally (both by
// the built-in flow engine).
TEST(SlurmCluster, DrawnStudyRunsAsAJobArray) {
  const std::string why = missing_for_ensemble(false);
  if (!why.empty()) GTEST_SKIP() << why;
  e2e::Workdir dir;
  ASSERT_EQ(slurm_test::make_study(dir, 7, "", "work"), "");
  const std::string expected = local_csv(dir, "", "builtin");

  e2e::RunResult r = dir.run("ensemble", {"prepare", "case.bin", "--realizations", "7", "drawn"});
  ASSERT_EQ(r.status, 0) << r.out;
  r = dir.run("ensemble", {"slurm", "drawn", "--tasks", "3", "--submit"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string id = job_id_in(r.out);
  ASSERT_TRUE(slurm_test::wait_until_gone(dir, id, 120)) << "job " << id << " still queued";
  r = dir.run("ensemble", {"collect", "drawn", "slurm.csv", "delcsv"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(dir.read("slurm.csv") == expected) << "the CSV of the drawn job array differs";
}

// Slurm does not retry an array task that was cancelled or died: the same
// script, submitted again, runs only what is missing and nothing twice.
TEST(SlurmCluster, CancelledTaskIsFilledInByTheSameScript) {
  const std::string why = missing_for_ensemble(true);
  if (!why.empty()) GTEST_SKIP() << why;
  const std::string real_mf6 = e2e::mf6_path();
  e2e::Workdir dir;
  // MODFLOW 6 behind a wrapper that logs each realization it runs and, while
  // the file "hold" exists, keeps realization 3 (the first of task 1) waiting
  // so the task can be cancelled part way.
  const fs::path wrapper = dir.path() / "mf6-wrapper";
  slurm_test::write_executable(wrapper, R"(#!/bin/sh
d=$(dirname "$0")
r=$(basename "$PWD" | cut -d- -f1)
echo "$r" >> "$d/ran"
if [ "$r" = r0000003 ] && [ -e "$d/hold" ]; then
  touch "$d/holding"
  sleep 120
fi
exec )" + ensemble::shell_quote(real_mf6) + " \"$@\"\n");
  ASSERT_EQ(slurm_test::make_study(dir, 6, wrapper.string(), "work"), "");
  const std::string expected = local_csv(dir, real_mf6, "mf6");

  dir.write("hold", "");
  // No retries: a realization stopped by the cancellation must not count as
  // a failed attempt.
  e2e::RunResult r = dir.run("ensemble", {"slurm", "work", "--tasks", "3", "--flow", "mf6", "--mf6",
                                          wrapper.string(), "--retries", "0", "--submit"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string id = job_id_in(r.out);
  for (int i = 0; i < 600 && !dir.exists("holding"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(dir.exists("holding")) << "task 1 never reached realization 3";
  r = dir.run_tool(slurm_test::client("scancel"), {id + "_1"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(slurm_test::wait_until_gone(dir, id, 120)) << "job " << id << " still queued";

  // Tasks 0 and 2 finished their shares; task 1 left 3 and 4 undone. Slurm
  // sent SIGTERM to every process of the task, MODFLOW 6 as well as
  // ENSEMBLE: realization 3 was interrupted, not failed.
  r = dir.run("ensemble", {"status", "work"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find(" - done: 4, failed: 0, pending: 2\n"), std::string::npos) << r.out;
  const fs::path results = dir.path() / "work" / "results";
  std::map<std::string, std::pair<ino_t, fs::file_time_type>> before;
  for (int n : {1, 2, 5, 6}) {
    const fs::path p = results / ("r000000" + std::to_string(n) + ".res");
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0) << p;
    before[p.string()] = {st.st_ino, fs::last_write_time(p)};
  }
  for (int n : {3, 4}) EXPECT_FALSE(fs::exists(results / ("r000000" + std::to_string(n) + ".res")));
  const std::string ran_first = dir.read("ran");

  fs::remove(dir.file("hold"));
  const std::string script = (dir.path() / "work" / ensemble::kBatchScriptName).string();
  std::string id2, msg;
  ASSERT_EQ(ensemble::submit_batch_script(script, id2, msg), 0) << msg;
  ASSERT_TRUE(slurm_test::wait_until_gone(dir, id2, 120)) << "job " << id2 << " still queued";

  std::vector<std::string> ran_again = e2e::lines_of(dir.read("ran").substr(ran_first.size()));
  std::sort(ran_again.begin(), ran_again.end());
  EXPECT_EQ(ran_again, (std::vector<std::string>{"r0000003", "r0000004"}));
  for (const auto& [name, id_time] : before) {
    struct stat st {};
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, id_time.first) << name << " was written again";
    EXPECT_TRUE(fs::last_write_time(name) == id_time.second) << name << " was written again";
  }
  r = dir.run("ensemble", {"collect", "work", "slurm.csv", "delcsv"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(dir.read("slurm.csv") == expected) << "the CSV after the resubmission differs";
}

}  // namespace
