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

#include "common/stochastic_csv.h"

namespace fentisk {

namespace {

// Output gathered per write; large enough that a write is one system call
// streaming at disk speed, small enough that a few per thread stay in memory.
constexpr std::size_t kChunkBytes = std::size_t{4} << 20;

// The rows of the file after the header, found by their position.
class RowTable {
 public:
  RowTable(const suite::CaseData& cd, const fields::Realizations& rz)
      : rz_(rz), type_(cd.MODEL_TYPE), global_(suite::active_cell_numbers(cd)) {
    layout_.NVERT = rz.NVERT;
    layout_.NACTIVE = static_cast<int64_t>(global_.size());
    layout_.MODEL_TYPE = type_;
  }

  // Rows including the header.
  std::size_t count() const { return 1 + static_cast<std::size_t>(layout_.fentisk_rows()); }

  // The bytes row i can take at most.
  std::size_t bound() const { return suite::csv_row_bound(static_cast<std::size_t>(rz_.NREAL)); }

  char* format(std::size_t i, char* p) const {
    if (i == 0) return suite::put_csv_header(p, rz_.NREAL);
    const int64_t row = static_cast<int64_t>(i) - 1;
    p = suite::put_fentisk_row_name(p, layout_, global_, row);
    const std::size_t nvert = static_cast<std::size_t>(rz_.NVERT);
    const std::size_t nactive = global_.size();
    if (row < layout_.rows_before_conductivity()) return values(p, rz_.HEADVAL.data() + row, nvert);
    if (row < layout_.rows_before_porosity()) {
      const std::size_t m = static_cast<std::size_t>(row - layout_.rows_before_conductivity());
      return values(p, rz_.KCELLVAL.get() + m, nactive);
    }
    if (row < layout_.rows_before_closing()) {
      const std::size_t m = static_cast<std::size_t>(row - layout_.rows_before_porosity());
      return values(p, rz_.PCELLVAL.get() + m, nactive);
    }
    if (type_ == 'w' && row == layout_.rows_before_closing()) {
      return values(p, rz_.DRAWDOWNVAL.data(), 1);
    }
    return values(p, rz_.FLOWVAL.data(), 1);
  }

 private:
  // The realizations of one quantity, stride apart in its work array.
  char* values(char* p, const double* first, std::size_t stride) const {
    return suite::put_csv_values(p, first, stride, rz_.NREAL);
  }

  const fields::Realizations& rz_;
  const char type_;
  const std::vector<long long> global_;
  suite::StochasticCsvLayout layout_;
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

  enum class Outcome {
    written,       // every chunk is in the file
    write_failed,  // a write failed
    no_threads,    // the threads could not be started; nothing is written
  };

  Outcome run(std::FILE* f) {
    std::vector<std::thread> formatters;
    for (int t = 0; t < threads_; ++t) {
      try {
        formatters.emplace_back(&Pipeline::format_loop, this, static_cast<std::size_t>(t));
      } catch (const std::system_error&) {
        abort();
        for (std::thread& th : formatters) th.join();
        return Outcome::no_threads;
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
    return ok ? Outcome::written : Outcome::write_failed;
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
              const fields::Realizations& rz, int threads, std::string& AMESSAGE) {
  bool written = true;
  try {
    const RowTable table(cd, rz);
    Chunking k;
    k.rows = table.count();
    k.per_chunk = std::max<std::size_t>(1, kChunkBytes / table.bound());
    k.chunks = (k.rows + k.per_chunk - 1) / k.per_chunk;
    k.capacity = k.per_chunk * table.bound();
    threads = static_cast<int>(
        std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)), k.chunks));
    // Without threads to format ahead, the calling thread does it all.
    Pipeline::Outcome outcome = Pipeline::Outcome::no_threads;
    if (threads > 1) {
      Pipeline pipeline(table, k, threads);
      outcome = pipeline.run(f);
    }
    if (outcome == Pipeline::Outcome::no_threads) {
      std::vector<char> buf(k.capacity);
      for (std::size_t c = 0; c < k.chunks && written; ++c) {
        written = write_all(f, buf.data(), format_chunk(table, k, c, buf.data()));
      }
    } else {
      written = outcome == Pipeline::Outcome::written;
    }
  } catch (const std::bad_alloc&) {
    AMESSAGE = "Memory allocation error.";
    return 1;
  }
  // Data that did not reach the disk is a failed write, not a written file.
  if (written && std::fflush(f) == 0) return 0;
  AMESSAGE = "Cannot write to file ";
  AMESSAGE += csvfile;
  AMESSAGE += ".";
  return 1;
}

}  // namespace fentisk
