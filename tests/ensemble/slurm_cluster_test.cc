// Job arrays submitted to a real Slurm. They skip, saying why, where no
// cluster answers (see tests/ensemble/slurm_cluster.h).
#include "tests/ensemble/slurm_cluster.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "ensemble/slurm.h"
#include "tests/e2e/harness.h"

namespace {

namespace fs = std::filesystem;

void write_executable(const fs::path& p, const std::string& text) {
  FILE* f = std::fopen(p.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(text.c_str(), f);
  std::fclose(f);
  ::chmod(p.c_str(), 0755);
}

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
  write_executable(exe, "#!/bin/sh\npwd\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n");

  ensemble::SlurmOptions opt;
  std::string msg;
  ASSERT_EQ(ensemble::parse_slurm_options({work.string(), "--tasks", "2"}, opt, msg), 0);
  ensemble::SlurmJob job;
  ASSERT_EQ(ensemble::plan_slurm_job(opt, 4, exe.string(), "/usr/bin/mf6", job, msg), 0) << msg;
  const fs::path script = work / ensemble::kBatchScriptName;
  write_executable(script, ensemble::batch_script_text(job));

  std::string id;
  ASSERT_EQ(ensemble::submit_batch_script(script.string(), id, msg), 0) << msg;
  ASSERT_TRUE(slurm_test::wait_until_gone(dir, id, 60)) << "job " << id << " still queued";
  for (int task = 0; task < 2; ++task) {
    SCOPED_TRACE(task);
    const fs::path log = work / ensemble::kSlurmLogDir / ("ensemble-" + id + "_" +
                                                          std::to_string(task) + ".log");
    ASSERT_TRUE(fs::exists(log)) << log;
    e2e::Workdir reader;
    const e2e::RunResult r = reader.run_tool("/bin/cat", {log.string()});
    EXPECT_EQ(r.out, work.string() + "\n[run]\n[" + work.string() + "]\n[--task]\n[" +
                         std::to_string(task) + "]\n[--tasks]\n[2]\n[--jobs]\n[1]\n[--mf6]\n[/usr/bin/mf6]\n");
  }
}

}  // namespace
