// Run folders of runs that are gone, told from those of runs that still go,
// of other hosts and kept on purpose.
#include "ensemble/scratch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ensemble/child_process.h"
#include "tests/e2e/harness.h"

namespace {

namespace fs = std::filesystem;

TEST(Scratch, RemovesOnlyTheUnkeptFoldersOfGoneRunsOfThisHost) {
  e2e::Workdir dir;
  const fs::path scratch = dir.file("scratch");
  fs::create_directory(scratch);
  char host[64] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  const std::string me = std::to_string(getpid());
  const unsigned long long start = ensemble::own_start_time();
  ASSERT_GT(start, 0u);
  ASSERT_TRUE(ensemble::process_running(getpid(), start));

  const std::string own = fs::path(ensemble::run_folder_name(scratch.string(), 1)).filename();
  EXPECT_EQ(own, "r0000001-" + std::string(host) + "-" + me + "-" + std::to_string(start));
  const struct {
    std::string name;
    bool removed;
  } cases[] = {
      {own, false},
      // The same pid, started at another time: it has passed to this process.
      {"r0000002-" + std::string(host) + "-" + me + "-" + std::to_string(start + 1), true},
      {"r0000003-" + std::string(host) + "-999999999-5", true},
      {"r0000004-" + std::string(host) + "-999999999-5", false},  // kept on purpose
      {"r0000005-another-host-999999999-5", false},
      {"r0000006-" + std::string(host) + "-999999999", false},  // not a name this run gives
      {"results-" + std::string(host) + "-999999999-5", false},
  };
  for (const auto& c : cases) fs::create_directory(scratch / c.name);
  std::ofstream(scratch / cases[3].name / ensemble::kKeptMark) << "kept\n";
  // A file is not a run folder.
  std::ofstream(scratch / ("r0000007-" + std::string(host) + "-999999999-5")) << "x";

  EXPECT_EQ(ensemble::remove_abandoned_run_folders(scratch.string()), 2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fs::exists(scratch / c.name), !c.removed);
  }
  EXPECT_TRUE(fs::exists(scratch / ("r0000007-" + std::string(host) + "-999999999-5")));
}

}  // namespace
