#include "fentisk/csv_writer.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "common/numfmt.h"

namespace fentisk {

namespace {

constexpr int kValuesPerLine = 10000;
// Output gathered per write; large enough that a write is one system call
// streaming at disk speed, small enough that a few per thread stay in memory.
constexpr std::size_t kChunkBytes = std::size_t{4} << 20;
constexpr std::size_t kLabelBytes = 32;

// The rows of the file after the header, found by their position.
class RowTable {
 public:
  RowTable(const suite::CaseData& cd, const Realizations& rz) : rz_(rz), type_(cd.MODEL_TYPE) {
    global_.reserve(static_cast<std::size_t>(rz.NACTIVE));
    for (int row = 1; row <= cd.NROW; ++row) {
      for (int col = 1; col <= cd.NCOL; ++col) {
        if (cd.IDOMAIN[suite::cell_index(cd, col, row)] != 0) {
          global_.push_back(static_cast<long long>(row - 1) * cd.NCOL + col);
        }
      }
    }
    closing_ = type_ == 'w' ? 2 : (type_ == 's' ? 1 : 0);
  }

  // Rows including the header.
  std::size_t count() const {
    return 1 + static_cast<std::size_t>(rz_.NVERT) + 2 * global_.size() + closing_;
  }

  // The bytes row i can take at most.
  std::size_t bound() const {
    const std::size_t n = static_cast<std::size_t>(rz_.NREAL);
    return kLabelBytes + n * (1 + suite::kGenBufferSize) + n / kValuesPerLine + 1;
  }

  char* format(std::size_t i, char* p) const {
    if (i == 0) return header(p);
    --i;
    const std::size_t nvert = static_cast<std::size_t>(rz_.NVERT);
    const std::size_t nactive = global_.size();
    if (i < nvert) return values(labelled(p, "head", static_cast<long long>(i) + 1),
                                 rz_.HEADVAL.data() + i, nvert);
    i -= nvert;
    if (i < nactive) return values(labelled(p, "kcell", global_[i]), rz_.KCELLVAL.get() + i, nactive);
    i -= nactive;
    if (i < nactive) return values(labelled(p, "pcell", global_[i]), rz_.PCELLVAL.get() + i, nactive);
    i -= nactive;
    if (type_ == 'w' && i == 0) return values(text(p, "drawdown"), rz_.DRAWDOWNVAL.data(), 1);
    return values(text(p, type_ == 'w' ? "obs_wflow" : "obs_sflow"), rz_.FLOWVAL.data(), 1);
  }

 private:
  static char* text(char* p, std::string_view s) {
    std::memcpy(p, s.data(), s.size());
    return p + s.size();
  }
  static char* labelled(char* p, std::string_view s, long long number) {
    return suite::fmt_int(text(p, s), number, 0);
  }

  char* header(char* p) const {
    p = text(p, "Variable");
    for (int r = 0; r < rz_.NREAL; ++r) {
      if (r > 0 && r % kValuesPerLine == 0) *p++ = '\n';
      *p++ = ',';
      p = suite::fmt_int(p, r + 1, 0);
    }
    *p++ = '\n';
    return p;
  }

  // The realizations of one quantity, stride apart in its work array.
  char* values(char* p, const double* first, std::size_t stride) const {
    for (int r = 0; r < rz_.NREAL; ++r) {
      if (r > 0 && r % kValuesPerLine == 0) *p++ = '\n';
      *p++ = ',';
      p = suite::fmt_gen(p, first[static_cast<std::size_t>(r) * stride], 9);
    }
    *p++ = '\n';
    return p;
  }

  const Realizations& rz_;
  const char type_;
  std::vector<long long> global_;
  std::size_t closing_ = 0;
};

// Rows are cut into chunks of about kChunkBytes; chunk c holds rows
// [c * per_chunk, (c + 1) * per_chunk).
struct Chunking {
  std::size_t rows = 0;
  std::size_t per_chunk = 1;
  std::size_t chunks = 0;
  std::size_t capacity = 0;  // buffer bytes one chunk can need

  std::size_t first(std::size_t c) const { return c * per_chunk; }
  std::size_t last(std::size_t c) const { return std::min(rows, (c + 1) * per_chunk); }
};

std::size_t format_chunk(const RowTable& table, const Chunking& k, std::size_t c, char* buf) {
  char* p = buf;
  for (std::size_t i = k.first(c); i < k.last(c); ++i) p = table.format(i, p);
  return static_cast<std::size_t>(p - buf);
}

bool write_all(std::FILE* f, const char* buf, std::size_t n) {
  return std::fwrite(buf, 1, n, f) == n;
}

// Formatting threads fill buffers chunk by chunk, thread t taking chunks t,
// t + T, t + 2T, ...; the calling thread writes the chunks in order. Each
// chunk has a slot (c modulo 2T), so every thread can format one chunk while
// its previous one waits to be written.
class Pipeline {
 public:
  Pipeline(const RowTable& table, const Chunking& k, int threads)
      : table_(table), k_(k), threads_(threads), slots_(2 * static_cast<std::size_t>(threads)) {
    for (std::size_t s = 0; s < slots_.size(); ++s) {
      slots_[s].buf.resize(k.capacity);
      slots_[s].next_chunk = s;
    }
  }

  // 0 when every chunk is written, 1 when a write fails, 2 when the threads
  // cannot be started (nothing has been written then).
  int run(std::FILE* f) {
    std::vector<std::thread> formatters;
    for (int t = 0; t < threads_; ++t) {
      try {
        formatters.emplace_back(&Pipeline::format_loop, this, static_cast<std::size_t>(t));
      } catch (const std::system_error&) {
        abort();
        for (std::thread& th : formatters) th.join();
        return 2;
      }
    }
    bool ok = true;
    for (std::size_t c = 0; c < k_.chunks && ok; ++c) {
      Slot& s = slots_[c % slots_.size()];
      {
        std::unique_lock<std::mutex> lock(mu_);
        cv_.wait(lock, [&] { return s.next_chunk == c && s.ready; });
      }
      ok = write_all(f, s.buf.data(), s.length);
      {
        std::lock_guard<std::mutex> lock(mu_);
        s.ready = false;
        s.next_chunk = c + slots_.size();
      }
      cv_.notify_all();
    }
    if (!ok) abort();
    for (std::thread& th : formatters) th.join();
    return ok ? 0 : 1;
  }

 private:
  struct Slot {
    std::vector<char> buf;
    std::size_t length = 0;
    std::size_t next_chunk = 0;  // the chunk that may fill this slot next
    bool ready = false;          // filled and waiting to be written
  };

  void abort() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stop_ = true;
    }
    cv_.notify_all();
  }

  void format_loop(std::size_t t) {
    for (std::size_t c = t; c < k_.chunks; c += static_cast<std::size_t>(threads_)) {
      Slot& s = slots_[c % slots_.size()];
      {
        std::unique_lock<std::mutex> lock(mu_);
        cv_.wait(lock, [&] { return stop_ || (s.next_chunk == c && !s.ready); });
        if (stop_) return;
      }
      const std::size_t n = format_chunk(table_, k_, c, s.buf.data());
      {
        std::lock_guard<std::mutex> lock(mu_);
        s.length = n;
        s.ready = true;
      }
      cv_.notify_all();
    }
  }

  const RowTable& table_;
  const Chunking& k_;
  const int threads_;
  std::vector<Slot> slots_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
};

}  // namespace

int write_csv(std::FILE* f, std::string_view csvfile, const suite::CaseData& cd,
              const Realizations& rz, int threads, std::string& AMESSAGE) {
  int status = 0;
  try {
    const RowTable table(cd, rz);
    Chunking k;
    k.rows = table.count();
    k.per_chunk = std::max<std::size_t>(1, kChunkBytes / table.bound());
    k.chunks = (k.rows + k.per_chunk - 1) / k.per_chunk;
    k.capacity = k.per_chunk * table.bound();
    threads = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)), k.chunks));
    status = 2;
    if (threads > 1) {
      Pipeline pipeline(table, k, threads);
      status = pipeline.run(f);
    }
    if (status == 2) {
      status = 0;
      std::vector<char> buf(k.capacity);
      for (std::size_t c = 0; c < k.chunks && status == 0; ++c) {
        if (!write_all(f, buf.data(), format_chunk(table, k, c, buf.data()))) status = 1;
      }
    }
  } catch (const std::bad_alloc&) {
    AMESSAGE = "Memory allocation error.";
    return 1;
  }
  // Data that did not reach the disk is a failed write, not a written file.
  if (status == 0 && std::fflush(f) != 0) status = 1;
  if (status != 0) {
    AMESSAGE = "Cannot write to file ";
    AMESSAGE += csvfile;
    AMESSAGE += ".";
  }
  return status;
}

}  // namespace fentisk
