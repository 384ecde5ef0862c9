// The turn from realizations to rows: every row back in order with every
// column's value, however few rows a block holds.
#include "ensemble/column_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace {

// Ten rows of seven columns are appended column by column, then read back row by row under three
// budgets. In the callback, column c of a row sits at first[c * stride] and must equal 100 c +
// row, and rows must arrive 0 to 9, once each.
TEST(ColumnStore, RowsComeBackWholeWhateverTheBlock) {
  e2e::Workdir dir;
  constexpr std::size_t kRows = 10, kColumns = 7;
  // Budgets of 1 byte, 168 bytes (three rows of seven 8-byte values) and 1 MiB.
  for (std::size_t budget : {std::size_t{1}, 3 * kColumns * 8, std::size_t{1} << 20}) {
    SCOPED_TRACE(budget);
    ensemble::ColumnStore store;
    std::string msg;
    ASSERT_EQ(ensemble::open_column_store(dir.file("out.csv").string(), kRows, store, msg), 0)
        << msg;
    for (std::size_t c = 0; c < kColumns; ++c) {
      std::vector<double> column(kRows);
      // Column 3, row 4 holds 304, so a value read from the wrong column or row is caught.
      for (std::size_t i = 0; i < kRows; ++i) column[i] = 100.0 * static_cast<double>(c) + i;
      ASSERT_EQ(ensemble::append_column(store, column.data(), msg), 0) << msg;
    }
    std::size_t next = 0;
    ASSERT_EQ(ensemble::read_rows(
                  store, budget,
                  [&](std::size_t row, const double* first, std::size_t stride) {
                    EXPECT_EQ(row, next++);
                    for (std::size_t c = 0; c < kColumns; ++c) {
                      EXPECT_EQ(first[c * stride], 100.0 * static_cast<double>(c) + row);
                    }
                  },
                  msg),
              0)
        << msg;
    EXPECT_EQ(next, kRows);
  }
  // The store leaves nothing in the folder.
  EXPECT_TRUE(dir.files().empty());
  ensemble::ColumnStore store;
  std::string msg;
  // A file in a folder that does not exist cannot be opened: the result is status 1 and this
  // message.
  EXPECT_EQ(ensemble::open_column_store(dir.file("none/out.csv").string(), 3, store, msg), 1);
  EXPECT_EQ(msg, "Cannot write to file " + dir.file("none/out.csv").string() + ".");
}

}  // namespace
