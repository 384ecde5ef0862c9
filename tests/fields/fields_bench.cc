// Speed and memory of drawing one realization alone (fields/drawer.h) on a
// case file, and of its parts, to see where the time of a draw goes.
//
//   build/bin/fields_bench --case FILE [benchmark flags]
//   build/bin/fields_bench --case FILE --memory N   makes the drawer of a study of N
//                                                   realizations, draws realization N and
//                                                   prints the peak memory after each step
//
// tests/fields/bench_drawer.sh builds the case of about 10^6 active cells and
// runs both.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/casefile.h"
#include "common/console.h"
#include "common/numfmt.h"
#include "fields/drawer.h"
#include "fields/field.h"
#include "fields/random.h"

namespace {

suite::CaseData the_case;

void fail(benchmark::State& state, const std::string& message) {
  state.SkipWithError(message.c_str());
}

// Making a drawer: the one pass through every scalar draw of NREAL
// realizations, the transform plans and the scratch. The pass is what grows
// with NREAL; a study of one realization gives the rest.
void BM_MakeDrawer(benchmark::State& state) {
  const int nreal = static_cast<int>(state.range(0));
  for (auto _ : state) {
    fields::RealizationDrawer drawer;
    std::string message;
    if (fields::make_realization_drawer(the_case, nreal, 1111, drawer, message) != 0) {
      return fail(state, message);
    }
    benchmark::DoNotOptimize(drawer.marks.data());
  }
}

// One realization drawn in place, realizations taken in turn; with the
// correlation parameters of the case fixed at their means, when asked, so
// every realization has the same kernel.
void BM_DrawRealization(benchmark::State& state, bool fixed_correlation) {
  suite::CaseData cd = the_case;
  if (fixed_correlation) {
    cd.AHMAX_MIN = cd.AHMAX_MAX = cd.AHMAX_MEAN;
    cd.HANIS_MIN = cd.HANIS_MAX = cd.HANIS_MEAN;
    cd.BEARING_MIN = cd.BEARING_MAX = cd.BEARING_MEAN;
  }
  const int nreal = 20000;
  fields::RealizationDrawer drawer;
  std::string message;
  if (fields::make_realization_drawer(cd, nreal, 1111, drawer, message) != 0) {
    return fail(state, message);
  }
  std::vector<double> values(fields::realization_values(cd));
  int r = 0;
  for (auto _ : state) {
    r = r % nreal + 1;
    if (fields::draw_realization(drawer, r, values.data(), message) != 0) {
      return fail(state, message);
    }
    benchmark::DoNotOptimize(values.data());
  }
  state.counters["active"] = cd.NACTIVE;
}

// The parts of a draw with both fields: the kernel of the realization's
// correlation (once), then per field its noise and its integration; last the
// rounding of every value to what the CSV file would give back.
struct Parts {
  fields::FieldEnginePtr engine;
  fields::FieldWorkPtr work;
  std::vector<double> noise, s1, s2;
  fields::Correlation correlation{the_case.AHMAX_MEAN, the_case.HANIS_MEAN, the_case.BEARING_MEAN};
};

bool make_parts(benchmark::State& state, Parts& p) {
  std::string message;
  if (fields::make_field_engine(the_case, fields::Method::fast, p.engine, message) != 0 ||
      fields::make_field_work(*p.engine, p.work, message) != 0) {
    fail(state, message);
    return false;
  }
  p.noise.resize(static_cast<std::size_t>(the_case.NROW) * the_case.NCOL);
  p.s1.resize(static_cast<std::size_t>(the_case.NACTIVE));
  p.s2.resize(p.s1.size());
  fields::RandomState g;
  fields::RANDSEED(g, 1111);
  for (double& v : p.noise) v = fields::GAUSSDEV(g);
  return true;
}

void BM_PartKernel(benchmark::State& state) {
  Parts p;
  if (!make_parts(state, p)) return;
  // Two bearings in turn: the kernel of the same parameters would be kept.
  fields::Correlation other = p.correlation;
  other.BEARING_R += 1.0;
  bool flip = false;
  for (auto _ : state) {
    fields::set_correlation(*p.engine, *p.work, flip ? other : p.correlation);
    flip = !flip;
  }
}

void BM_PartNoise(benchmark::State& state) {
  Parts p;
  if (!make_parts(state, p)) return;
  fields::RandomState g;
  fields::RANDSEED(g, 1111);
  for (auto _ : state) {
    for (double& v : p.noise) v = fields::GAUSSDEV(g);
    benchmark::DoNotOptimize(p.noise.data());
  }
}

void BM_PartIntegrate(benchmark::State& state) {
  Parts p;
  if (!make_parts(state, p)) return;
  fields::set_correlation(*p.engine, *p.work, p.correlation);
  std::string message;
  for (auto _ : state) {
    fields::integrate(*p.engine, *p.work, p.noise.data(), p.s1.data(), p.s2.data(), message);
    benchmark::DoNotOptimize(p.s1.data());
  }
}

// Values of a realization's size, spread like conductivities.
std::vector<double> record_of_values() {
  std::vector<double> values(fields::realization_values(the_case));
  fields::RandomState g;
  fields::RANDSEED(g, 1111);
  for (double& v : values) v = 15.0 * fields::RANDUNI(g);
  return values;
}

void BM_PartRound(benchmark::State& state) {
  const std::vector<double> values = record_of_values();
  for (auto _ : state) {
    for (double v : values) benchmark::DoNotOptimize(suite::gen_read_back(v, 9));
  }
}

// The same rounding through the text: formatted, then read back.
void BM_PartRoundThroughText(benchmark::State& state) {
  const std::vector<double> values = record_of_values();
  for (auto _ : state) {
    for (double v : values) {
      char text[suite::kGenBufferSize];
      const char* end = suite::fmt_gen(text, v, 9);
      double read = 0.0;
      suite::read_real(std::string_view(text, static_cast<std::size_t>(end - text)), read);
      benchmark::DoNotOptimize(read);
    }
  }
}

// Peak resident memory of this process so far, in MB.
double peak_mb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  }
  return 0.0;
}

int memory_report(int nreal) {
  std::printf("case read:                  peak %.1f MB\n", peak_mb());
  fields::RealizationDrawer drawer;
  std::string message;
  if (fields::make_realization_drawer(the_case, nreal, 1111, drawer, message) != 0) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
  }
  std::printf("drawer of %d realizations: peak %.1f MB\n", nreal, peak_mb());
  std::vector<double> values(fields::realization_values(the_case));
  if (fields::draw_realization(drawer, nreal, values.data(), message) != 0) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
  }
  std::printf("realization %d drawn:       peak %.1f MB\n", nreal, peak_mb());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string casefile;
  int memory_nreal = 0;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--case") == 0 && i + 1 < argc) {
      casefile = argv[++i];
    } else if (std::strcmp(argv[i], "--memory") == 0 && i + 1 < argc) {
      memory_nreal = std::atoi(argv[++i]);
    } else {
      rest.push_back(argv[i]);
    }
  }
  if (casefile.empty()) {
    std::fprintf(stderr, "usage: fields_bench --case FILE [--memory NREAL] [benchmark flags]\n");
    return 2;
  }
  std::string message;
  std::FILE* quiet = std::fopen("/dev/null", "w");
  suite::set_screen(quiet);
  const int status = suite::read_case_file(casefile, the_case, message);
  suite::set_screen(nullptr);
  std::fclose(quiet);
  if (status != 0) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
  }
  std::printf("%s: %d x %d grid, %d active cells\n", casefile.c_str(), the_case.NROW, the_case.NCOL,
              the_case.NACTIVE);
  if (memory_nreal > 0) return memory_report(memory_nreal);

  benchmark::RegisterBenchmark("MakeDrawer", BM_MakeDrawer)
      ->Arg(1)
      ->Arg(20000)
      ->Arg(100000)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("DrawRealization", BM_DrawRealization, false)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("DrawRealization/fixed_correlation", BM_DrawRealization, true)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Part/Kernel", BM_PartKernel)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Part/NoiseField", BM_PartNoise)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Part/IntegrateField", BM_PartIntegrate)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Part/RoundValues", BM_PartRound)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Part/RoundValuesThroughText", BM_PartRoundThroughText)
      ->Unit(benchmark::kMillisecond);
  int n = static_cast<int>(rest.size());
  benchmark::Initialize(&n, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
