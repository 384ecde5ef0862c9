// Control files that are not control files at all, or are damaged: QUORLAN
// must neither crash nor hang on them, and where the outcome is plain it must
// be the right message with the right line number.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/quorlan/control_files.h"

namespace {

using ctltest::Base;
using ctltest::insert;
using ctltest::replace;

constexpr std::size_t kTenMegabytes = 10u << 20;

struct BadCase {
  const char* name;
  std::string text;
  std::vector<std::string> message;
};

TEST(ControlFileBadInput, KnownOutcome) {
  const std::string nul(1, '\0');
  const std::vector<BadCase> cases = {
      {"10 MB of blanks between START and the block name",
       "START" + std::string(kTenMegabytes, ' ') + "WELL\n",
       {" Insufficient entries on line 1 of file ctl.txt."}},
      {"one 10 MB line without a line end",
       std::string(kTenMegabytes, 'x'),
       {" Insufficient entries on line 1 of file ctl.txt."}},
      {"10 MB comment lines count once each, in both passes",
       ctltest::build(Base::kWell, {replace(1, std::string("#").append(kTenMegabytes, 'x')),
                                    insert(8, std::string("  !").append(kTenMegabytes, '!')),
                                    replace(9, "    1000 800 55 53 57")}),
       {" Six entries are expected on line 9 of file ctl.txt."}},
      {"a million comment lines before a fault",
       std::string(1000000, '\n') + ctltest::build(Base::kWell, {replace(21, "END WELLS")}),
       {" WELL expected following END at line 1000021 of file ctl.txt."}},
      {"NUL byte inside the block name",
       "START " + nul + "WELL\n",
       {" Unrecognized block name \"" + nul + "well\" at line 1 of file ctl.txt."}},
      {"NUL byte glued to START",
       "START" + nul + " WELL\n",
       {" START expected as first entry on line 1 of file ctl.txt."}},
      {"NUL byte inside a number",
       ctltest::build(Base::kWell, {replace(14, "  WELL_X 5" + nul + "00")}),
       {" Cannot read value for WELL_X at line 14 of file ctl.txt."}},
      {"1 MB of NUL bytes",
       std::string(1u << 20, '\0'),
       {" Insufficient entries on line 1 of file ctl.txt."}},
      {"carriage returns only",
       std::string(1u << 20, '\r'),
       {" Insufficient entries on line 1 of file ctl.txt."}},
      {"bytes above 127 never match a name",
       "START \xC3\x89WELL\n",
       {" Unrecognized block name \"\xC3\x89well\" at line 1 of file ctl.txt."}},
      {"a byte order mark is skipped on the first line only",
       "\xEF\xBB\xBF\n\xEF\xBB\xBFSTART WELL\n",
       {" START expected as first entry on line 2 of file ctl.txt."}},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::Workdir dir;
    const auto r = ctltest::run_quorlan(dir, c.text);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, ctltest::fault_screen(c.message));
  }
}

// Random bytes, with and without line feeds sprinkled in: whatever the first
// line holds, the run ends with one message through the error route.
TEST(ControlFileBadInput, BinaryGarbage) {
  std::uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return static_cast<unsigned char>(state >> 24);
  };
  for (int file = 0; file < 6; ++file) {
    SCOPED_TRACE(file);
    std::string text(std::size_t{256} << 10, '\0');
    for (char& c : text) {
      const unsigned char b = next();
      c = static_cast<char>(file % 2 == 0 && b < 8 ? '\n' : b);
    }
    // Half the files begin like a real one, so the reader gets into a block.
    if (file >= 2) text = "START MODEL_BOUNDARY_HEADS\n  START VERTICES\n" + text;
    e2e::Workdir dir;
    const auto r = ctltest::run_quorlan(dir, text);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);
    const std::string head = e2e::banner("QUORLAN") + " - reading file ctl.txt...\n\n ";
    EXPECT_TRUE(r.out.starts_with(head)) << r.out;
    EXPECT_GT(r.out.size(), head.size() + 10);
    EXPECT_EQ(dir.files(), std::vector<std::string>{"ctl.txt"});
  }
}

}  // namespace
