// Reading speed of the stochastic CSV reader, side by side with plain reads of
// the same file (what `cat file > /dev/null` and `wc -l file` do), so the
// figures compare on a shared, noisy machine.
//
// The file is made once per run in the temporary directory: 1000
// realizations per row in the generator's number layout, SUITE_BENCH_CSV_MB
// megabytes (default 1024).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "common/numfmt.h"
#include "mapping/csvreader.h"

namespace {

constexpr int kRealizations = 1000;

struct BenchFile {
  std::string path;
  long long bytes = 0;
  long long rows = 0;

  BenchFile() {
    const char* mb = std::getenv("SUITE_BENCH_CSV_MB");
    const long long target = (mb != nullptr ? std::atoll(mb) : 1024) << 20;
    path = (std::filesystem::temp_directory_path() / "csvreader_bench.csv").string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::string line = "Variable";
    for (int r = 1; r <= kRealizations; ++r) line.append(1, ',').append(std::to_string(r));
    line += "\n";
    std::fwrite(line.data(), 1, line.size(), f);
    bytes = static_cast<long long>(line.size());
    unsigned long long state = 12345;
    char buf[suite::kGenBufferSize];
    while (bytes < target) {
      line.assign("kcell").append(std::to_string(rows + 1));
      for (int r = 0; r < kRealizations; ++r) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // Conductivities over five decades, the spread of a real field.
        const double v = static_cast<double>(state >> 11) * 0x1.0p-53 * 10.0 *
                         (((state >> 3) % 5 == 0) ? 1e-5 : 1.0);
        line += ',';
        line.append(buf, suite::fmt_gen(buf, v, 9));
      }
      line += '\n';
      std::fwrite(line.data(), 1, line.size(), f);
      bytes += static_cast<long long>(line.size());
      ++rows;
    }
    std::fclose(f);
  }
  ~BenchFile() { std::remove(path.c_str()); }
};

// Keeps the reader's progress lines out of the benchmark's report.
struct QuietScreen {
  int saved = -1;
  QuietScreen() {
    std::fflush(stdout);
    saved = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~QuietScreen() {
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
  }
};

BenchFile& bench_file() {
  static BenchFile file;
  return file;
}

void BM_CsvReadRows(benchmark::State& state) {
  BenchFile& file = bench_file();
  std::vector<double> row(kRealizations);
  for (auto _ : state) {
    suite::CsvFile csv;
    std::string msg;
    int32_t ndim = 0;
    QuietScreen quiet;
    if (suite::CSV_OPEN(csv, file.path, msg) != 0 || suite::CSV_READHEADER(csv, ndim, msg) != 0) {
      state.SkipWithError(msg.c_str());
      return;
    }
    for (long long k = 0; k < file.rows; ++k) {
      if (suite::CSV_READROW(csv, ndim, row.data(), suite::CsvRows::general, msg) != 0) {
        state.SkipWithError(msg.c_str());
        return;
      }
    }
    benchmark::DoNotOptimize(row.data());
    suite::CSV_CLOSE(csv);
  }
  state.SetBytesProcessed(state.iterations() * file.bytes);
}

// Reading the bytes and nothing else.
void BM_RawRead(benchmark::State& state) {
  BenchFile& file = bench_file();
  std::vector<char> buf(1 << 20);
  for (auto _ : state) {
    std::FILE* f = std::fopen(file.path.c_str(), "rb");
    std::size_t n = 0, total = 0;
    while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) total += n;
    std::fclose(f);
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(state.iterations() * file.bytes);
}

// Reading the bytes and finding every line end.
void BM_CountLines(benchmark::State& state) {
  BenchFile& file = bench_file();
  std::vector<char> buf(1 << 20);
  for (auto _ : state) {
    std::FILE* f = std::fopen(file.path.c_str(), "rb");
    std::size_t n = 0, lines = 0;
    while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) {
      const char* p = buf.data();
      const char* e = p + n;
      while ((p = static_cast<const char*>(std::memchr(p, '\n', e - p))) != nullptr) ++lines, ++p;
    }
    std::fclose(f);
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(state.iterations() * file.bytes);
}

BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CountLines)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CsvReadRows)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
