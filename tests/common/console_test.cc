/*
 * Tests the text routines of common/console.h on fixed inputs. WRITMESS is captured through a
 * temporary file; the cases show it opening with an empty line, fitting 78 characters on a line,
 * breaking after the last blank that fits or else inside a word, and indenting continuation lines
 * by two blanks, or three when the message starts with a blank. LINESPLIT, DREALREAD and INTREAD
 * are checked against tables of spellings and expected results.
 */
#include "common/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string writmess_text(const std::string& message) {
  std::FILE* f = std::tmpfile();
  suite::WRITMESS(f, message);
  // The write position after WRITMESS is the number of bytes it wrote, which sizes the buffer
  // before rewinding to read them back.
  std::string out(static_cast<std::size_t>(std::ftell(f)), '\0');
  std::rewind(f);
  const std::size_t n = std::fread(out.data(), 1, out.size(), f);
  out.resize(n);
  std::fclose(f);
  return out;
}

TEST(Writmess, BlankMessageIsOneEmptyLine) {
  EXPECT_EQ(writmess_text(""), "\n");
  EXPECT_EQ(writmess_text("     "), "\n");
}

TEST(Writmess, SeventyEightColumnsFitOnOneLine) {
  const std::string m(78, 'a');
  EXPECT_EQ(writmess_text(m), std::string("\n") + m + "\n");
}

TEST(Writmess, BreaksAfterLastBlankThatFits) {
  // 79 characters, the only blank at position 40: the first line keeps the
  // blank, the second carries characters 41 to 79 after two blanks.
  const std::string m = std::string(39, 'a') + " " + std::string(39, 'b');
  EXPECT_EQ(writmess_text(m),
            std::string("\n") + std::string(39, 'a') + " \n  " + std::string(39, 'b') + "\n");
}

// 100 letters with no blank: the first 78 fill a line and the second starts with character 79.
TEST(Writmess, HardBreakInsideAWordContinuesWithNextCharacter) {
  std::string m;
  for (int i = 0; i < 100; ++i) m += static_cast<char>('a' + i % 26);
  EXPECT_EQ(writmess_text(m), std::string("\n") + m.substr(0, 78) + "\n  " + m.substr(78) + "\n");
}

TEST(Writmess, LeadingBlankGivesThreeBlankContinuation) {
  const std::string text =
      " Vertices close the polygon in the MODEL_BOUNDARY_HEADS block of file ctl.txt. "
      "However information provided for the first vertex is not the same as that "
      "provided for the last vertex.";
  // Counted by hand: the blank after "ctl.txt." falls in column 79, so the
  // first line ends with the blank after "file" (column 70); the second line
  // holds exactly 75 characters after its three blanks.
  const std::string expected =
      "\n"
      " Vertices close the polygon in the MODEL_BOUNDARY_HEADS block of file \n"
      "   ctl.txt. However information provided for the first vertex is not the same \n"
      "   as that provided for the last vertex.\n";
  EXPECT_EQ(writmess_text(text), expected);
}

// lw and rw are the 1-based first and last columns of each word; ifail is 0 when the first num
// words were found, 1 when fewer, -1 for a line with no words.
struct SplitCase {
  const char* name;
  std::string line;
  int num;
  int ifail;
  std::vector<int> lw, rw;
};

TEST(Linesplit, LocatesWords) {
  const std::vector<SplitCase> cases = {
      {"two words with runs of blanks", "  start   well", 2, 0, {3, 11}, {7, 14}},
      {"too few words", "end", 2, 1, {1}, {3}},
      {"comma separated", "x,y", 2, 0, {1, 3}, {1, 3}},
      {"comma runs count as one", "x , , y", 2, 0, {1, 7}, {1, 7}},
      {"tabs separate", "a\tbb\t\tc", 3, 0, {1, 3, 7}, {1, 4, 7}},
      {"rest of line not examined", "a b c d", 2, 0, {1, 3}, {1, 3}},
      {"blank line", "      ", 2, -1, {}, {}},
      {"blanks and tabs only", " \t \t", 1, -1, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string line = c.line;
    // Only the words a case lists are compared, so a case that fails after one word checks that
    // word alone.
    int lw[8] = {}, rw[8] = {};
    EXPECT_EQ(suite::LINESPLIT(c.num, lw, rw, line), c.ifail);
    for (std::size_t k = 0; k < c.lw.size(); ++k) {
      EXPECT_EQ(lw[k], c.lw[k]) << "word " << k + 1;
      EXPECT_EQ(rw[k], c.rw[k]) << "word " << k + 1;
    }
  }
}

TEST(Linesplit, TurnsTabsIntoBlanks) {
  std::string line = " \t \t";
  int lw[1], rw[1];
  suite::LINESPLIT(1, lw, rw, line);
  EXPECT_EQ(line, "    ");
}

// Fortran-style spellings: d or D as exponent letter, and a signed exponent with no letter, so
// 1.5-3 is 1.5e-3 and 4.0+2 is 400.
TEST(Drealread, AcceptedSpellings) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"1.0d-4", 1.0e-4}, {"1.0E-4", 1.0e-4}, {"1e-4", 1.0e-4}, {"25", 25.0},
      {"1.5-3", 1.5e-3},  {"-2.5", -2.5},     {"+7", 7.0},      {"1.5D+02", 150.0},
      {".5", 0.5},        {"3.", 3.0},        {"2e3", 2000.0},  {"4.0+2", 400.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    double v = 0;
    EXPECT_EQ(suite::DREALREAD(c.text, v), 0);
    EXPECT_EQ(v, c.value);
  }
}

TEST(Drealread, RejectedSpellings) {
  // A sign without exponent digits, a fractional exponent, a comma as decimal point and nan or inf
  // are all refused.
  for (const char* text : {"abc", "1.2.3", "1e", "e5", "1.5e+", "", "-", ".", "1,5", "12a", "nan",
                           "inf", "1.5-", "1d2.5"}) {
    SCOPED_TRACE(text);
    double v = 0;
    EXPECT_EQ(suite::DREALREAD(text, v), 1);
  }
}

// The whole 32-bit range reads, one past its maximum fails, and the value is compared only on
// success.
TEST(Intread, ReadsSignedIntegersOnly) {
  const struct {
    const char* text;
    int ifail;
    int value;
  } cases[] = {
      {"200", 0, 200},
      {"-3", 0, -3},
      {"+12", 0, 12},
      {"2.5", 1, 0},
      {"1e2", 1, 0},
      {"", 1, 0},
      {"-", 1, 0},
      {"12x", 1, 0},
      {"2147483647", 0, 2147483647},
      {"-2147483648", 0, -2147483647 - 1},
      {"2147483648", 1, 0},
      {"99999999999999999999", 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    int v = 0;
    EXPECT_EQ(suite::INTREAD(c.text, v), c.ifail);
    if (c.ifail == 0) {
      EXPECT_EQ(v, c.value);
    }
  }
}

// Bytes above 0x7F are left as they are.
TEST(TextRoutines, LowcaseTouchesOnlyAsciiLetters) {
  std::string s = "START Well_X = 12.5E3 !#\xC3\x84\xFF";
  suite::LOWCASE(s);
  EXPECT_EQ(s, "start well_x = 12.5e3 !#\xC3\x84\xFF");
}

// Each = becomes a blank; TABREM then turns the tab into a single blank, keeping the length.
TEST(TextRoutines, RepcharAndTabrem) {
  std::string s = "WELL_X=100 =\t5";
  suite::REPCHAR(s, '=', ' ');
  EXPECT_EQ(s, "WELL_X 100  \t5");
  suite::TABREM(s);
  EXPECT_EQ(s, "WELL_X 100   5");
}

}  // namespace
