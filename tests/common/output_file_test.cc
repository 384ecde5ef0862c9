#include "common/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/e2e/small_disk.h"

namespace {

namespace fs = std::filesystem;
using suite::OutputFile;
using Names = std::vector<std::string>;

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(stat(p.c_str(), &st), 0);
  return st.st_mode & 07777;
}

// A staged file stands under its name only once committed; until then, and
// for good when it is dropped or fails, the file of that name stays as it
// was and no temporary file is left.
TEST(StagedOutputFile, ReplacesTheFileOnlyWhenCommitted) {
  e2e::Workdir dir;
  const std::string name = dir.file("out.txt").string();
  std::string message;
  {
    dir.write("out.txt", "old");
    fs::permissions(dir.file("out.txt"), fs::perms(0640));
    OutputFile f;
    ASSERT_EQ(f.open_staged(name, message), 0);
    f.line("new");
    ASSERT_EQ(f.close(message), 0);
    EXPECT_EQ(dir.read("out.txt"), "old");
    ASSERT_EQ(f.commit(message), 0);
    EXPECT_EQ(dir.read("out.txt"), "new\n");
    EXPECT_EQ(dir.files(), Names{"out.txt"});
    // The new file keeps the permissions of the one it replaced.
    EXPECT_EQ(mode_of(dir.file("out.txt")), 0640u);
    f.withdraw();
    EXPECT_TRUE(dir.files().empty());
  }
  for (const bool closed : {false, true}) {
    SCOPED_TRACE(closed ? "closed, not committed" : "never closed");
    dir.write("out.txt", "old");
    {
      OutputFile f;
      ASSERT_EQ(f.open_staged(name, message), 0);
      f.line("new");
      if (closed) {
        ASSERT_EQ(f.close(message), 0);
      }
    }
    EXPECT_EQ(dir.files(), Names{"out.txt"});
    EXPECT_EQ(dir.read("out.txt"), "old");
  }
}

TEST(StagedOutputFile, NamesThatCannotBeWritten) {
  e2e::Workdir dir;
  fs::create_directory(dir.file("sub"));
  for (const std::string name : {"sub", "none/out.txt"}) {
    SCOPED_TRACE(name);
    const std::string path = dir.file(name).string();
    OutputFile f;
    std::string message;
    EXPECT_EQ(f.open_staged(path, message), 1);
    EXPECT_EQ(message, "Cannot write to file " + path + ".");
    EXPECT_NE(f.reason(), "");
    EXPECT_EQ(dir.files(), Names{"sub"});
    EXPECT_TRUE(fs::is_empty(dir.file("sub")));
  }
}

// A link keeps pointing where it did, at the new file; a device cannot be
// replaced, so it is written in place, and a full one is a failure.
TEST(StagedOutputFile, LinksAndDevices) {
  e2e::Workdir dir;
  std::string message;
  dir.write("real.txt", "old");
  fs::create_symlink("real.txt", dir.file("link.txt"));
  OutputFile f;
  ASSERT_EQ(f.open_staged(dir.file("link.txt").string(), message), 0);
  f.line("new");
  ASSERT_EQ(f.close(message), 0);
  ASSERT_EQ(f.commit(message), 0);
  EXPECT_TRUE(fs::is_symlink(dir.file("link.txt")));
  EXPECT_EQ(dir.read("real.txt"), "new\n");
  EXPECT_EQ(dir.files(), (Names{"link.txt", "real.txt"}));

  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  fs::create_symlink("/dev/full", dir.file("full.txt"));
  const std::string full = dir.file("full.txt").string();
  ASSERT_EQ(f.open_staged(full, message), 0);
  f.line("lost");
  EXPECT_EQ(f.close(message), 1);
  EXPECT_EQ(message, "Cannot write to file " + full + ".");
  EXPECT_EQ(f.reason(), "No space left on device");
}

TEST(StagedOutputFile, FullDisk) {
  e2e::Workdir dir;
  e2e::SmallDisk disk(dir.file("disk"));
  if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
  const std::string name = (disk.path() / "out.txt").string();
  std::string message;
  {
    OutputFile f;
    ASSERT_EQ(f.open_staged(name, message), 0);
    f.line("old");
    ASSERT_EQ(f.close(message), 0);
    ASSERT_EQ(f.commit(message), 0);
  }
  ASSERT_TRUE(disk.leave_free(0));
  OutputFile f;
  ASSERT_EQ(f.open_staged(name, message), 0);
  f.line("new");
  EXPECT_EQ(f.close(message), 1);
  EXPECT_EQ(message, "Cannot write to file " + name + ".");
  EXPECT_EQ(f.reason(), "No space left on device");
  EXPECT_EQ(f.commit(message), 1);
  EXPECT_EQ(dir.read("disk/out.txt"), "old\n");
  EXPECT_EQ(disk.files(), (Names{"filler", "out.txt"}));
}

}  // namespace
