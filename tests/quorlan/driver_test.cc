/*
 * End-to-end tests of the quorlan command line run the program in a fresh working directory. They
 * check its exit status, its full screen output and the files left behind.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace {

// Expected usage text, printed after the banner when the arguments are rejected.
const std::string kUsage = e2e::screen({
    " QUORLAN is run using the command: ",
    " QUORLAN infile casefile",
    "",
    " where",
    "",
    "    infile   is the name of its input control file, and",
    "    casefile is the name of its output case file.",
});

TEST(QuorlanCommandLine, WrongArgumentsPrintUsageAndTouchNothing) {
  // Zero, one or three arguments, and names of 257 or 300 characters, are all rejected.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"control.txt"},
      {"control.txt", "case.bin", "extra"},
      {std::string(257, 'c'), "case.bin"},
      {"control.txt", std::string(300, 'x')},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.size());
    e2e::Workdir dir;
    dir.write("control.txt", "# nothing\n");
    const auto r = dir.run("quorlan", args);
    // Rejected arguments still exit with status 0.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, e2e::banner("QUORLAN") + kUsage);
    // Only the control file written by the test remains, so no case file is created.
    EXPECT_EQ(dir.files(), std::vector<std::string>{"control.txt"});
  }
}

TEST(QuorlanCommandLine, MissingControlFile) {
  e2e::Workdir dir;
  const auto r = dir.run("quorlan", {"nofile.txt", "case.bin"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, e2e::banner("QUORLAN") + e2e::screen({
                                                " - reading file nofile.txt...",
                                                "",
                                                " Cannot open file nofile.txt.",
                                            }));
  // When the control file cannot be opened, nothing is created.
  EXPECT_TRUE(dir.files().empty());
}

// A directory name fails with the same message as a missing file.
TEST(QuorlanCommandLine, DirectoryIsNotAControlFile) {
  e2e::Workdir dir;
  std::filesystem::create_directory(dir.file("sub"));
  const auto r = dir.run("quorlan", {"sub", "case.bin"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, e2e::banner("QUORLAN") + e2e::screen({
                                                " - reading file sub...",
                                                "",
                                                " Cannot open file sub.",
                                            }));
}

// A 256-character name passes the argument checks, so output begins with the 16-character reading
// message instead of the usage text.
TEST(QuorlanCommandLine, LongestAcceptedNameIs256Characters) {
  e2e::Workdir dir;
  const std::string name(256, 'n');
  const auto r = dir.run("quorlan", {name, "case.bin"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.substr(0, e2e::banner("QUORLAN").size() + 16),
            e2e::banner("QUORLAN") + " - reading file ");
}

}  // namespace
