// What ENSEMBLE's run does with a result file that fails its check (the
// format and its checks: tests/common/result_file_test.cc).
#include "ensemble/results.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/common/result_fixture.h"
#include "tests/e2e/harness.h"

namespace {

using ensemble::RealizationResult;

using result_fixture::folder;
using result_fixture::result;

// What run does with a result that fails: moved aside, never written over,
// and the realization's state follows the files.
TEST(ResultFile, RejectedResultsAreMovedAside) {
  e2e::Workdir dir;
  const std::string wd = dir.path().string();
  const ensemble::Manifest m = folder();
  std::string msg;
  std::filesystem::create_directory(dir.file("results"));
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(ensemble::write_result(wd, m, result(), msg), 0) << msg;
    EXPECT_EQ(ensemble::result_state(wd, {m, 3, nullptr}), ensemble::ResultState::done);
    std::string bytes = dir.read("results/r0000003.res");
    bytes[90] ^= 1;
    dir.write("results/r0000003.res", bytes);
    std::string reason;
    EXPECT_EQ(ensemble::result_state(wd, {m, 3, nullptr}, &reason),
              ensemble::ResultState::rejected);
    EXPECT_EQ(reason, "Result " + wd +
                          "/results/r0000003.res is damaged: its checksum does not match its "
                          "contents.");
    std::string moved;
    ASSERT_EQ(ensemble::reject_result(wd, 3, moved, msg), 0) << msg;
    EXPECT_EQ(moved, wd + "/results/rejected/r0000003.res" + (round == 1 ? "" : ".2"));
    EXPECT_EQ(dir.read(moved.substr(wd.size() + 1)), bytes);
    EXPECT_EQ(ensemble::result_state(wd, {m, 3, nullptr}), ensemble::ResultState::pending);
  }
}

}  // namespace
