// DRAWMAP on a disk that fills up: the run fails with the file and the
// system's reason, says nothing of a written file, and leaves none.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/harness.h"
#include "tests/e2e/small_disk.h"
#include "tests/mapping/fixtures.h"

namespace {

TEST(DrawmapFullDisk, EveryFormatFailsWithTheReasonAndLeavesNoFile) {
  e2e::Workdir dir;
  e2e::SmallDisk disk(dir.file("disk"), e2e::SmallDisk::kPage);
  if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
  mapfix::write_case(dir, "case.bin", mapfix::small_case());
  dir.write("prob.txt", "0\n1\n0\n0.5\n0.25\n0\n");
  for (const char* name : {"pic.png", "pic.svg", "pic.pdf"}) {
    SCOPED_TRACE(name);
    const std::string out = (disk.path() / name).string();
    const e2e::RunResult r =
        dir.run("drawmap", {"case.bin", out, "--probability", "prob.txt", "--contours", "0.5"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.find("written ok"), std::string::npos) << r.out;
    // The message is wrapped at 78 columns; its words are what counts.
    std::string words;
    for (const std::string& line : e2e::lines_of(r.out)) {
      const std::size_t b = line.find_first_not_of(' ');
      if (b == std::string::npos) continue;
      if (!words.empty()) words += ' ';
      words += line.substr(b, line.find_last_not_of(' ') + 1 - b);
    }
    EXPECT_NE(words.find("Cannot write to file " + out + ": No space left on device."),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

}  // namespace
