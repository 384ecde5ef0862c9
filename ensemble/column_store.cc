/*
 * Keeps a table of doubles in an unnamed temporary file so that it can be written by column and
 * read back by row. open_column_store creates the file beside the target and unlinks it at once.
 * append_column writes each column of store.rows values one after another. read_rows reads a block
 * of rows at a time by collecting each column's slice of the block into one buffer. The calls must
 * come in that order: open, every append, then read; the destructor closes the descriptor.
 */
#include "ensemble/column_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <vector>

namespace ensemble {

namespace {

// The folder part of a path: "." for a bare name, "/" for a file in the root, and "out/a.csv"
// gives "out".
std::string folder_of(const std::string& file) {
  const std::size_t slash = file.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : file.substr(0, slash);
}

// The message names the target file, not the hidden temporary one, and the 1 is passed straight
// back by callers.
int cannot_write(const ColumnStore& s, std::string& AMESSAGE) {
  AMESSAGE = "Cannot write to file " + s.near + ".";
  return 1;
}

bool write_at(int fd, const char* p, std::size_t n, off_t at) {
  while (n > 0) {
    // pwrite may write fewer bytes than asked, so the loop goes on from where it stopped; EINTR
    // retries, and a count of zero ends with false so that a full disk cannot spin forever.
    const ssize_t k = pwrite(fd, p, n, at);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    p += k;
    n -= static_cast<std::size_t>(k);
    at += k;
  }
  return true;
}

bool read_at(int fd, char* p, std::size_t n, off_t at) {
  while (n > 0) {
    const ssize_t k = pread(fd, p, n, at);
    if (k < 0 && errno == EINTR) continue;
    // A zero count means end of file before n bytes were read, which is treated as a failure like
    // an error.
    if (k <= 0) return false;
    p += k;
    n -= static_cast<std::size_t>(k);
    at += k;
  }
  return true;
}

}  // namespace

ColumnStore::~ColumnStore() {
  if (fd >= 0) close(fd);
}

int open_column_store(const std::string& near, std::size_t rows, ColumnStore& store,
                      std::string& AMESSAGE) {
  store.near = near;
  store.rows = rows;
  store.columns = 0;
  // mkstemp replaces the six X's in place, so name then holds the real name that unlink needs.
  std::string name = folder_of(near) + "/.columns-XXXXXX";
  store.fd = mkstemp(name.data());
  if (store.fd < 0) return cannot_write(store, AMESSAGE);
  // The open descriptor keeps the data after the unlink, and the file disappears once fd is
  // closed, however the process ends.
  unlink(name.c_str());
  return 0;
}

int append_column(ColumnStore& store, const double* values, std::string& AMESSAGE) {
  const std::size_t bytes = store.rows * sizeof(double);
  // Column k starts at byte k * rows * 8; with rows 1000, column 2 starts at byte 16000. columns
  // grows only after a complete write, so a failed append leaves the count unchanged.
  const off_t at = static_cast<off_t>(store.columns * bytes);
  if (!write_at(store.fd, reinterpret_cast<const char*>(values), bytes, at)) {
    return cannot_write(store, AMESSAGE);
  }
  ++store.columns;
  return 0;
}

int read_rows(const ColumnStore& store, std::size_t budget, const RowUser& use,
              std::string& AMESSAGE) {
  // ncol is at least 1 so that the division below never divides by zero when no column was
  // appended.
  const std::size_t ncol = std::max<std::size_t>(store.columns, 1);
  // The number of whole rows that fit in budget, at least 1 and at most rows: a 1 MiB budget with
  // 4 columns gives 1048576 / 32 = 32768 rows.
  const std::size_t block = std::clamp<std::size_t>(budget / (ncol * sizeof(double)), 1,
                                                    std::max<std::size_t>(store.rows, 1));
  std::vector<double> buf;
  try {
    buf.resize(block * ncol);
  } catch (const std::bad_alloc&) {
    AMESSAGE = "Memory allocation error.";
    return 1;
  }
  for (std::size_t first = 0; first < store.rows; first += block) {
    const std::size_t nb = std::min(block, store.rows - first);
    for (std::size_t c = 0; c < store.columns; ++c) {
      // Column c's slice of this block lies at (c * rows + first) * 8 in the file and goes to buf
      // at c * nb, so in the buffer the stride between columns is nb.
      const off_t at = static_cast<off_t>((c * store.rows + first) * sizeof(double));
      if (!read_at(store.fd, reinterpret_cast<char*>(buf.data() + c * nb), nb * sizeof(double),
                   at)) {
        AMESSAGE = "Error reading the temporary file beside " + store.near + ".";
        return 1;
      }
    }
    // nb rather than block is the stride, because the last block may be shorter.
    for (std::size_t i = 0; i < nb; ++i) use(first + i, buf.data() + i, nb);
  }
  return 0;
}

}  // namespace ensemble
