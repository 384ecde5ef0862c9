// Reading speed of the control file reader: a sound file, the same file
// behind a 10 MB line, and behind a million blank lines. The ratios show
// that a long line costs what its bytes cost and nothing more.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "quorlan/boundary_blocks.h"
#include "quorlan/control_reader.h"
#include "quorlan/state.h"

namespace {

// A well model with open vertices and only the required blocks, with no head-relative line and no
// optional blocks, so the timing covers reading rather than later checks.
const char* const kSound =
    "START MODEL_BOUNDARY_HEADS\n  START VERTICES\n"
    "    0 0 60 58 62 1\n    1000 0 58 56 60 1\n    1000 800 55 53 57 0.8\n    0 800 57 55 59 0.8\n"
    "  END VERTICES\nEND MODEL_BOUNDARY_HEADS\n"
    "START WELL\n  WELL_X 500\n  WELL_Y 400\n  WELL_TOP_ELEV 56\n  DRAWDOWN_MIN 1\n  DRAWDOWN_MAX "
    "5\n"
    "  WELL_DIAMETER 0.3\n  WELL_RATE 800\nEND WELL\n"
    "START BACKGROUND_HYDRAULIC_PROPERTIES\n  K_BACK_MEAN 15\n  K_BACK_LOGSTDEV 0.4\n  K_BACK_MIN "
    "2\n"
    "  K_BACK_MAX 80\n  POR_BACK_MEAN 0.25\n  POR_BACK_STDEV 0.04\n  POR_BACK_MIN 0.15\n  "
    "POR_BACK_MAX 0.35\n"
    "  THICKNESS 25\nEND BACKGROUND_HYDRAULIC_PROPERTIES\n";

// The file position is left at the end after writing; read_file rewinds before every pass.
std::FILE* file_with(const std::string& text) {
  std::FILE* f = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), f);
  return f;
}

void read_file(benchmark::State& state, const std::string& text) {
  std::FILE* f = file_with(text);
  for (auto _ : state) {
    // Each iteration starts a fresh state at the start of the same file, so every pass reads the
    // whole text.
    std::rewind(f);
    quorlan::QuorlanState st;
    st.infile = "ctl.txt";
    std::string message;
    int status = quorlan::read_control_file(f, st, message);
    // The vertex pass runs only after the first pass succeeds, which is the order run_stages uses.
    if (status == 0) status = quorlan::read_vertices(f, st, message);
    if (status != 0) state.SkipWithError(message.c_str());
    benchmark::DoNotOptimize(st.cd.NVERT);
  }
  // Bytes per second make the three large inputs comparable with the sound file and with each
  // other.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
  std::fclose(f);
}

void BM_SoundFile(benchmark::State& state) { read_file(state, kSound); }
void BM_BehindTenMegabyteLine(benchmark::State& state) {
  // 10u << 20 is 10,485,760 'x' characters after '#', one comment line ahead of the model.
  read_file(state, "#" + std::string(10u << 20, 'x') + "\n" + kSound);
}
void BM_BehindMillionBlankLines(benchmark::State& state) {
  read_file(state, std::string(1000000, '\n') + kSound);
}
void BM_BehindTenMegabytesOfShortComments(benchmark::State& state) {
  std::string text;
  while (text.size() < (10u << 20)) text += "# a comment line of forty characters..\n";
  read_file(state, text + kSound);
}

BENCHMARK(BM_SoundFile);
// Large inputs report in milliseconds.
BENCHMARK(BM_BehindTenMegabyteLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BehindMillionBlankLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BehindTenMegabytesOfShortComments)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
