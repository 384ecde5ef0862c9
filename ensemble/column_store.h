// A table of doubles written one column (one realization's values) at a
// time and read back one row (one quantity across every realization) at a
// time, through a temporary file: the turn from the realization-major work
// folder to the row-major CSV file, in memory bounded by a budget however
// many realizations and cells a study has.
//
// The file is created beside the file being written (on its disk, which
// must hold the CSV file anyway, about twice the store's size) and removed
// from its folder at once, so that it goes with the process whatever way it
// ends. Its doubles are in this machine's byte order: the file never
// outlives the process that wrote it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace ensemble {

struct ColumnStore {
  int fd = -1;
  std::size_t rows = 0;     // values per column
  std::size_t columns = 0;  // columns written so far
  std::string near;         // the file it was made for, named in messages
  ColumnStore() = default;
  ColumnStore(const ColumnStore&) = delete;
  ColumnStore& operator=(const ColumnStore&) = delete;
  ~ColumnStore();
};

// Makes an empty store of columns of `rows` values in the folder of the file
// `near`. Returns 0, or 1 with "Cannot write to file {near}." in AMESSAGE.
int open_column_store(const std::string& near, std::size_t rows, ColumnStore& store,
                      std::string& AMESSAGE);

// Adds the next column, store.rows values. Returns 0, or 1 with "Cannot
// write to file {near}." in AMESSAGE (a full disk, say).
int append_column(ColumnStore& store, const double* values, std::string& AMESSAGE);

// Hands every row in order to use: row i, its value of column c at
// first[c * stride]. Rows are read in blocks of as many as budget bytes
// hold (one row at least). Returns 0, or 1 with the message in AMESSAGE.
using RowUser = std::function<void(std::size_t row, const double* first, std::size_t stride)>;
int read_rows(const ColumnStore& store, std::size_t budget, const RowUser& use,
              std::string& AMESSAGE);

}  // namespace ensemble
