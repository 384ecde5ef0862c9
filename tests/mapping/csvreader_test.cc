/*
 * Exercises the stochastic CSV reader in the order a caller uses it: open, read the header to
 * learn the realization count, then read identifiers and select a range, skip rows, read rows, and
 * ask whether more rows follow. Each test builds its input through Reader, which writes the text
 * to a work directory and opens it quietly. Most tests are tables of cases. Each case pairs an
 * input with either the values expected or the exact refusal message and return code 1. Most also
 * check `csv.line`, the record counter the reader keeps and puts into its messages.
 */
#include "mapping/csvreader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace {

using suite::CsvFile;
using suite::CsvRows;

// An open reader over a file with the given content; the screen lines the
// reader prints are swallowed.
struct Reader {
  e2e::Workdir dir;
  CsvFile csv;
  std::string msg;

  // The open runs while the ScreenCapture is alive, so the lines it prints go to the capture.
  // Renaming to "f.csv" after opening makes each message show the short name, which every expected
  // message string in these tests relies on.
  explicit Reader(const std::string& content) {
    dir.write("f.csv", content);
    const e2e::ScreenCapture quiet;
    const int rc = suite::CSV_OPEN(csv, dir.file("f.csv").string(), msg);
    EXPECT_EQ(rc, 0) << msg;
    csv.name = "f.csv";  // messages name the file as the user typed it
  }
  int header(int32_t& n) { return suite::CSV_READHEADER(csv, n, msg); }
  int row(int32_t n, std::vector<double>& v, CsvRows rows = CsvRows::general,
          std::string* name = nullptr) {
    // Pre-filling with -7 means a slot the reader never writes shows up as -7. It cannot pass by
    // holding the value from the previous row.
    v.assign(static_cast<std::size_t>(n), -7.0);
    return suite::CSV_READROW(csv, n, v.data(), rows, msg, name);
  }
};

TEST(CsvHeader, RealizationCountAndRefusals) {
  // "Variable,1" is 10 characters, so these x's make a first line of exactly 49999 characters
  // before its line end. One more "y" makes 50000, the first width refused. The CR LF case shows a
  // trailing CR does not count toward the limit.
  const std::string fill(49999 - 10, 'x');
  const struct {
    const char* name;
    std::string content;
    int32_t count;  // 0 when the header is refused with `message`
    std::string message;
  } cases[] = {
      {"plain", "Variable,1,2,3\nrow", 3, ""},
      {"trailing comma", "Variable,1,2,3,\n", 3, ""},
      {"CR LF", "Variable,1,2,3\r\n", 3, ""},
      {"no line end", "Variable,1", 1, ""},
      {"trailing blanks", "Variable,1,2   \n", 2, ""},
      {"blanks only", "Variable 1 2 3\n", 0, "File f.csv appears to contain no realizations."},
      {"label only", "Variable,\n", 0, "File f.csv appears to contain no realizations."},
      {"empty first line", "\nVariable,1\n", 0, "File f.csv appears to contain no realizations."},
      {"empty file", "", 0, "Unexpected end encountered to file f.csv."},
      {"49999 characters", "Variable,1" + fill + "\n", 1, ""},
      {"49999 characters and CR LF", "Variable,1" + fill + "\r\n", 1, ""},
      {"50000 characters", "Variable,1" + fill + "y\n", 0,
       "File f.csv is too wide to read. Contact programmer for fix."},
      // Blank at position 50000 but realizations beyond it: refused rather
      // than cut short.
      {"text beyond the buffer", "Variable,1" + std::string(49990, ' ') + ",2,3\n", 0,
       "File f.csv is too wide to read. Contact programmer for fix."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reader r(c.content);
    int32_t n = -1;
    const int rc = r.header(n);
    // The counter stands at 1 after the header whether it was accepted or refused, and even for an
    // empty file.
    EXPECT_EQ(r.csv.line, 1);
    if (c.count > 0) {
      ASSERT_EQ(rc, 0) << r.msg;
      EXPECT_EQ(n, c.count);
    } else {
      EXPECT_EQ(rc, 1);
      EXPECT_EQ(r.msg, c.message);
    }
  }
}

TEST(CsvHeader, IdentifiersAndSelection) {
  const struct {
    const char* header;
    std::vector<int32_t> ids;  // empty when refused with `message`
    const char* message;
  } cases[] = {
      {"Variable,2,5,9", {2, 5, 9}, ""},
      {"Variable, 1 ,2 ,  3,", {1, 2, 3}, ""},
      {"Variable,-3,0,12", {-3, 0, 12}, ""},
      {"Variable,1,3,3",
       {},
       "Realization numbers are not in increasing order on first line of file f.csv."},
      {"Variable,4,2",
       {},
       "Realization numbers are not in increasing order on first line of file f.csv."},
      {"Variable,1,x,3",
       {},
       "Error reading integer realization identifiers on line 1 of file f.csv."},
      {"Variable,1,2.5",
       {},
       "Error reading integer realization identifiers on line 1 of file f.csv."},
      {"Variable,,1,2",
       {},
       "Error reading integer realization identifiers on line 1 of file f.csv."},
      {"Variable,1,99999999999",
       {},
       "Error reading integer realization identifiers on line 1 of file f.csv."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    Reader r(std::string(c.header) + "\n");
    int32_t n = 0;
    // The header is accepted for every case, including those whose identifiers are refused below.
    // Its count only sizes the identifier read.
    ASSERT_EQ(r.header(n), 0);
    std::vector<int32_t> ids;
    // Identifiers must be integers in strictly increasing order. Blanks around them, zero and
    // negatives are taken. An empty item, a decimal or a number too big for int32 is refused.
    const int rc = suite::CSV_READIDS(r.csv, n, ids, r.msg);
    if (!c.ids.empty()) {
      ASSERT_EQ(rc, 0) << r.msg;
      EXPECT_EQ(ids, c.ids);
    } else {
      EXPECT_EQ(rc, 1);
      EXPECT_EQ(r.msg, c.message);
    }
  }

  std::vector<int32_t> hundred;
  for (int i = 1; i <= 100; ++i) hundred.push_back(i);
  const std::vector<int32_t> even = {2, 4, 6};
  // CSV_SELECT turns a command-line interval from..to into 1-based positions i1..i2 in the
  // identifier list. For ids {2, 4, 6}, the interval 1..5 covers ids 2 and 4, giving positions
  // 1..2. The interval 3..3 holds no id and is refused. On ids 1..100, the interval 95..200 is
  // clipped to 95..100.
  const struct {
    const std::vector<int32_t>* ids;
    int32_t from, to, first, last;  // first = 0: nothing selected
  } picks[] = {
      {&hundred, 5, 10, 5, 10}, {&hundred, 95, 200, 95, 100}, {&hundred, -4, 1, 1, 1},
      {&even, 3, 3, 0, 0},      {&even, 4, 4, 2, 2},          {&even, 7, 9, 0, 0},
      {&even, 1, 5, 1, 2},      {&even, -5, 1, 0, 0},
  };
  for (const auto& p : picks) {
    SCOPED_TRACE(std::to_string(p.from) + ".." + std::to_string(p.to));
    // Selection reads no file. Only the name is set, for the message.
    CsvFile csv;
    csv.name = "f.csv";
    std::string msg;
    int32_t i1 = -1, i2 = -1;
    const int rc = suite::CSV_SELECT(csv, *p.ids, p.from, p.to, i1, i2, msg);
    if (p.first > 0) {
      ASSERT_EQ(rc, 0);
      EXPECT_EQ(i1, p.first);
      EXPECT_EQ(i2, p.last);
    } else {
      EXPECT_EQ(rc, 1);
      EXPECT_EQ(msg,
                "No realization numbers listed on first line of file f.csv fall within the "
                "realization interval defined on the command-line of this program.");
    }
  }
}

TEST(CsvRows, FreeFormat) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    const char* rows;
    std::vector<double> first, second;
    std::vector<std::string> names = {"a", "b"};  // as the reader hands them out
  } cases[] = {
      {"commas", "a,1.5,2,3.2E-04\nb,4,5,6\n", {1.5, 2, 3.2e-4}, {4, 5, 6}},
      {"blanks and tabs", "a 1.5  2\t3.2D-04\nb 4 5 6\n", {1.5, 2, 3.2e-4}, {4, 5, 6}},
      {"commas with blanks", "a , 1.5 ,2 ,  3\nb,4,5,6\n", {1.5, 2, 3}, {4, 5, 6}},
      {"continued rows", "a,1.5\n,2\n3\nb,4,5,6\n", {1.5, 2, 3}, {4, 5, 6}},
      {"continued past a blank line", "a,1.5\n\n2,3\nb,4,5,6", {1.5, 2, 3}, {4, 5, 6}},
      {"extra values ignored", "a,1,2,3,99,x\nb,4,5,6\n", {1, 2, 3}, {4, 5, 6}},
      {"CR LF", "a,1,2,3\r\nb,4,5,6\r\n", {1, 2, 3}, {4, 5, 6}},
      {"trailing commas", "a,1,2,3,\nb,4,5,6,\n", {1, 2, 3}, {4, 5, 6}},
      {"spellings", "a,1.5-3,+2.,.5\nb,-4e+2,5d0,6E1\n", {1.5e-3, 2, 0.5}, {-400, 5, 60}},
      {"repeat counts", "a,3*7.5\nb,2*1,6\n", {7.5, 7.5, 7.5}, {1, 1, 6}},
      {"quoted name", "'a, ''b''',1,2,3\n\"b c\",4,5,6\n", {1, 2, 3}, {4, 5, 6}, {"a, 'b'", "b c"}},
      {"empty name", ",1,2,3\nb,4,5,6\n", {1, 2, 3}, {4, 5, 6}, {"", "b"}},
      {"rounding",
       "a,0.1,1e-300,123456789.123456789\nb,4,5,6\n",
       {0.1, 1e-300, 123456789.123456789},
       {4, 5, 6}},
      {"out of range", "a,1e400,-1e400,1e-400\nb,4,5,6\n", {inf, -inf, 0.0}, {4, 5, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case has a three-realization header, so exactly three values per row are kept. Cases
    // with more are cut, as in "extra values ignored". The cases also show that D works as an
    // exponent letter, that "1.5-3" means 1.5e-3 and that "3*7.5" repeats 7.5 three times.
    Reader r(std::string("Variable,1,2,3\n") + c.rows);
    int32_t n = 0;
    ASSERT_EQ(r.header(n), 0);
    std::vector<double> v;
    // A name of "stale" lets the empty-name case prove that the reader overwrites the name rather
    // than leaving it.
    std::string name = "stale";
    ASSERT_EQ(r.row(n, v, CsvRows::general, &name), 0) << r.msg;
    EXPECT_EQ(v, c.first);
    EXPECT_EQ(name, c.names[0]);
    // The counter goes up by one per row read, however many physical lines the values spread over.
    // In "continued rows", the first row takes three lines yet the counter reads 2.
    EXPECT_EQ(r.csv.line, 2);
    ASSERT_EQ(r.row(n, v, CsvRows::general, &name), 0) << r.msg;
    EXPECT_EQ(v, c.second);
    EXPECT_EQ(name, c.names[1]);
    EXPECT_EQ(r.csv.line, 3);
  }
}

// Values that are not finite, as FENTISK writes them and in other letter
// cases, are taken in travel-time rows and in every other row alike.
TEST(CsvRows, NonFiniteValues) {
  // Both row kinds must read the same spellings, including lower case, "NAN(1)" and "INFINITY".
  for (const CsvRows rows : {CsvRows::travel_times, CsvRows::general}) {
    Reader r("Variable,1,2,3,4,5,6,7\ntt1,NaN,nan,-Infinity,inf,NAN(1),12,INFINITY\n");
    int32_t n = 0;
    ASSERT_EQ(r.header(n), 0);
    std::vector<double> v;
    ASSERT_EQ(r.row(n, v, rows), 0) << r.msg;
    EXPECT_TRUE(std::isnan(v[0]) && std::isnan(v[1]) && std::isnan(v[4]));
    EXPECT_EQ(v[2], -std::numeric_limits<double>::infinity());
    EXPECT_EQ(v[3], std::numeric_limits<double>::infinity());
    EXPECT_EQ(v[5], 12.0);
    EXPECT_EQ(v[6], std::numeric_limits<double>::infinity());
  }
}

// Five vertex rows are skipped, then data rows are read from line 7 on; the
// third data row is line 9.
TEST(CsvRows, FaultsNameTheirLine) {
  const std::string head = "Variable,1,2,3\nh1\n\nh3,x\nh4\nh5\nk1,1,2,3\nk2,1,2,3\n";
  const std::string line9 = "Error reading line 9 of file f.csv.";
  const std::string tt9 = "Error reading particle travel times from line 9 of file f.csv.";
  const std::string end = "Unexpected end encountered to file f.csv.";
  const std::string tt_end = "Particle travel times are insufficient or absent from file f.csv.";
  const struct {
    const char* name;
    std::string third_row;
    CsvRows rows;
    std::string message;
  } cases[] = {
      {"letters", "k3,1,abc,3\n", CsvRows::general, line9},
      {"empty item", "k3,1,,3\n", CsvRows::general, line9},
      {"misspelt infinity", "k3,1,Infinit,3\n", CsvRows::general, line9},
      {"lone exponent", "k3,1,1.5E,3\n", CsvRows::general, line9},
      {"two points", "k3,1,1.2.3,3\n", CsvRows::general, line9},
      {"repeat without value", "k3,3*\n", CsvRows::general, line9},
      {"slash", "k3,1/\n", CsvRows::general, line9},
      {"too long an item", "k3," + std::string(3 << 20, '1') + ",2,3\n", CsvRows::general, line9},
      {"row missing", "", CsvRows::general, end},
      {"row cut short", "k3,1,2", CsvRows::general, end},
      {"travel time letters", "k3,1,abc,3\n", CsvRows::travel_times, tt9},
      {"travel time empty item", "k3,,1,3\n", CsvRows::travel_times, tt9},
      {"travel times missing", "", CsvRows::travel_times, tt_end},
      {"travel times cut short", "k3,1\n\n", CsvRows::travel_times, tt_end},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reader r(head + c.third_row);
    int32_t n = 0;
    ASSERT_EQ(r.header(n), 0);
    ASSERT_EQ(suite::CSV_SKIPROWS(r.csv, 5, r.msg), 0);
    EXPECT_EQ(r.csv.line, 6);
    std::vector<double> v;
    ASSERT_EQ(r.row(n, v, c.rows), 0);
    ASSERT_EQ(r.row(n, v, c.rows), 0);
    EXPECT_EQ(r.row(n, v, c.rows), 1);
    EXPECT_EQ(r.msg, c.message);
  }

  // Skipping three rows when two remain fails with the end-of-file message. The counter still
  // moves on to 4, the row it tried to read.
  Reader r("Variable,1\nh1\nh2\n");
  int32_t n = 0;
  ASSERT_EQ(r.header(n), 0);
  EXPECT_EQ(suite::CSV_SKIPROWS(r.csv, 3, r.msg), 1);
  EXPECT_EQ(r.msg, end);
  EXPECT_EQ(r.csv.line, 4);
}

// Rows of every width, names longer than the read buffer and a quoted name
// that spans several buffers: every value must come through whole wherever
// the buffer boundaries fall.
TEST(CsvRows, ItemsAcrossBufferBoundaries) {
  const int ndim = 7;
  std::string text = "Variable,1,2,3,4,5,6,7\n";
  std::vector<double> expected;
  // There are 30000 rows of seven values. The values alternate between two layouts, and some are
  // scaled by 1e7. Every fifth row ends in CR LF. Row 1000 starts with a 1.5-million-letter run,
  // and row 2000 with a quoted run of 2.5 million commas. These long items straddle the reader's
  // buffer ends.
  for (int row = 0; row < 30000; ++row) {
    if (row == 1000) text += std::string(1500000, 'n');
    if (row == 2000) text.append(1, '"').append(2500000, ',').append(1, '"');
    text.append(1, 'r').append(std::to_string(row));
    for (int i = 0; i < ndim; ++i) {
      const double v = (row * 7 + i) * 1.25e-3 * ((row + i) % 3 == 0 ? 1e7 : 1.0);
      char buf[40];
      std::snprintf(buf, sizeof buf, (row + i) % 2 ? ",%.17g" : " , %.12E", v);
      text += buf;
      // Each expected value is parsed with strtod from the same text, minus its leading "," or " ,
      // ". So the later comparison can demand exact equality.
      expected.push_back(std::strtod(buf + ((row + i) % 2 ? 1 : 3), nullptr));
    }
    text += row % 5 == 0 ? "\r\n" : "\n";
  }
  Reader r(text);
  int32_t n = 0;
  ASSERT_EQ(r.header(n), 0);
  ASSERT_EQ(n, ndim);
  std::vector<double> v;
  for (int row = 0; row < 30000; ++row) {
    ASSERT_EQ(r.row(n, v), 0) << "row " << row << ": " << r.msg;
    for (int i = 0; i < ndim; ++i) ASSERT_EQ(v[i], expected[row * ndim + i]) << row << " " << i;
  }
  // This is the header plus 30000 rows.
  EXPECT_EQ(r.csv.line, 30001);
  EXPECT_EQ(r.row(n, v), 1);
  EXPECT_EQ(r.msg, "Unexpected end encountered to file f.csv.");
}

// Whether a file goes on after its last row: blanks, tabs and line ends
// alone do not count, even across the reader's buffer.
TEST(CsvRows, MoreRowsAfterTheLastOne) {
  const struct {
    const char* name;
    std::string rest;
    bool more;
  } cases[] = {
      {"nothing", "", false},
      {"blank lines", "\n\r\n  \t\n", false},
      {"blanks beyond the buffer", std::string(3 << 20, ' '), false},
      {"another row", "\nr2,3,4\n", true},
      {"a row beyond the buffer", std::string(3 << 20, '\n') + "r2,3,4", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reader r("Variable,1,2\nr1,1,2\n" + c.rest);
    int32_t n = 0;
    std::vector<double> v;
    ASSERT_EQ(r.header(n), 0);
    ASSERT_EQ(r.row(n, v), 0);
    EXPECT_EQ(suite::CSV_MOREROWS(r.csv), c.more);
  }
}

}  // namespace
