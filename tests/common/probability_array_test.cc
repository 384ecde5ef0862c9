/*
 * Tests the probability-array writer and reader as a pair. The writer puts one value per line in
 * the nine-significant-digit general layout. The reader checks the line count against the case
 * grid's NCOL times NROW cells and gives back the values as the text reads. Each reading fault
 * returns 1 and a message naming the file: too few or too many values, a line that is not a number
 * or is empty (by its 1-based line number), or a file that cannot be opened.
 */
#include "common/probability_array.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace {

// Only the grid size is set, since it is all the reader uses from the case here: 3 x 2 gives the 6
// cells that the files below are counted against.
suite::CaseData grid_3x2() {
  suite::CaseData cd;
  cd.NCOL = 3;
  cd.NROW = 2;
  return cd;
}

TEST(ProbabilityArray, WrittenAndReadBack) {
  e2e::Workdir dir;
  const std::string name = dir.file("prob.txt").string();
  // 0.333333333333 is written with nine significant digits, so it reads back as 0.333333333 and
  // not as the value given; 0.05 falls below 0.1 and is written in exponent form.
  const std::vector<double> p = {0, 0.05, 1, 0.333333333333, 0.5, 0};
  std::string AMESSAGE;
  ASSERT_EQ(suite::write_probability_array(name, p, AMESSAGE), 0);
  EXPECT_EQ(dir.read("prob.txt"),
            "0.00000000\n5.000000000E-02\n1.00000000\n0.333333333\n0.500000000\n0.00000000\n");
  std::vector<double> back;
  ASSERT_EQ(suite::read_probability_array(name, grid_3x2(), back, AMESSAGE), 0) << AMESSAGE;
  EXPECT_EQ(back, (std::vector<double>{0, 0.05, 1, 0.333333333, 0.5, 0}));
}

TEST(ProbabilityArray, ReadingFaults) {
  e2e::Workdir dir;
  const std::string name = dir.file("prob.txt").string();
  const struct {
    const char* name;
    std::string content;
    std::string message;
  } cases[] = {
      {"one value short", "0\n0\n0\n0\n0\n",
       "File " + name + " holds 5 values, but the grid of the case has 6 cells."},
      {"one value too many", "0\n0\n0\n0\n0\n0\n1\n",
       "File " + name + " holds 7 values, but the grid of the case has 6 cells."},
      {"a word for a value", "0\n0\n0\nabc\n0\n0\n", "Error reading line 4 of file " + name + "."},
      {"an empty line", "0\n0\n\n0\n0\n0\n0\n", "Error reading line 3 of file " + name + "."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("prob.txt", c.content);
    std::vector<double> values;
    std::string AMESSAGE;
    EXPECT_EQ(suite::read_probability_array(name, grid_3x2(), values, AMESSAGE), 1);
    EXPECT_EQ(AMESSAGE, c.message);
  }
  std::vector<double> values;
  std::string AMESSAGE;
  const std::string missing = dir.file("none.txt").string();
  EXPECT_EQ(suite::read_probability_array(missing, grid_3x2(), values, AMESSAGE), 1);
  EXPECT_EQ(AMESSAGE, "Cannot open file " + missing + ".");
}

}  // namespace
