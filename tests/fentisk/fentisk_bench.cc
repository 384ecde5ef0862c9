// Speed of FENTISK's field generation, the transform method side by side
// with direct summation, and of the CSV writer.
//
//   build/bin/fentisk_bench                      all benchmarks (direct 200 x 200 takes a while)
//   build/bin/fentisk_bench --write-case F N     writes the N x N benchmark case to file F, for
//                                                timing whole runs of build/bin/fentisk on it
//
// The benchmark case: an N x N grid of 10 m cells whose active cells fill the
// inscribed circle (about 31 400 of 40 000 for N = 200), both heterogeneities,
// correlation length a third of the grid, anisotropy 2, bearing 30.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fentisk/csv_writer.h"
#include "fields/field.h"
#include "fields/generate.h"
#include "fields/random.h"
#include "tests/fields/fields_case.h"

namespace {

suite::CaseData bench_case(int n) {
  suite::CaseData cd = fields_test::make_case(n, n, 10.0, 'w');
  cd.NACTIVE = 0;
  const double r = n / 2.0;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const double dx = j + 0.5 - r, dy = i + 0.5 - r;
      const bool inside = dx * dx + dy * dy < r * r;
      cd.IDOMAIN[static_cast<std::size_t>(i) * n + j] = inside ? 1 : 0;
      cd.NACTIVE += inside ? 1 : 0;
    }
  }
  fields_test::add_heterogeneity(cd, n * 10.0 / 3.0, 2.0, 30.0);
  cd.DRAWDOWN_MIN = 1.0;
  cd.DRAWDOWN_MAX = 3.0;
  return cd;
}

// The fields of one realization: kernel for its correlation parameters, then
// a conductivity and a porosity noise field, each generated and integrated.
void realization_fields(benchmark::State& state, fields::Method method) {
  const suite::CaseData cd = bench_case(static_cast<int>(state.range(0)));
  std::string message;
  fields::FieldEnginePtr engine;
  fields::FieldWorkPtr work;
  if (fields::make_field_engine(cd, method, engine, message) != 0 ||
      fields::make_field_work(*engine, work, message) != 0) {
    state.SkipWithError(message.c_str());
    return;
  }
  std::vector<double> noise(static_cast<std::size_t>(cd.NROW) * cd.NCOL);
  std::vector<double> s1(static_cast<std::size_t>(cd.NACTIVE)), s2(s1.size());
  fields::RandomState g;
  fields::RANDSEED(g, 1111);
  for (auto _ : state) {
    fields::set_correlation(*engine, *work, fields::Correlation{cd.AHMAX_MEAN, 2.0, 30.0});
    for (int field = 0; field < 2; ++field) {
      for (double& v : noise) v = fields::GAUSSDEV(g);
      fields::integrate(*engine, *work, noise.data(), s1.data(), s2.data(), message);
      benchmark::DoNotOptimize(s1.data());
    }
  }
  state.counters["active"] = cd.NACTIVE;
}

void BM_RealizationFast(benchmark::State& state) {
  realization_fields(state, fields::Method::fast);
}
void BM_RealizationDirect(benchmark::State& state) {
  realization_fields(state, fields::Method::direct);
}

BENCHMARK(BM_RealizationFast)->Arg(60)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealizationDirect)->Arg(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealizationDirect)->Arg(200)->Iterations(2)->Unit(benchmark::kMillisecond);

// All realizations of a run with the threads of the machine.
void BM_GenerateRun(benchmark::State& state) {
  const suite::CaseData cd = bench_case(static_cast<int>(state.range(0)));
  fields::GenerateOptions options;
  options.threads = static_cast<int>(state.range(2));
  options.progress = false;
  for (auto _ : state) {
    fields::Realizations rz;
    std::string message;
    fields::generate_realizations(cd, static_cast<int>(state.range(1)), 1111, options, rz, message);
    benchmark::DoNotOptimize(rz.KCELLVAL.get());
  }
}
BENCHMARK(BM_GenerateRun)
    ->Args({200, 100, 1})
    ->Args({200, 100, 2})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The CSV file of a 200 x 200 run with 100 realizations, to /dev/null so the
// figure is formatting alone.
void BM_WriteCsv(benchmark::State& state) {
  const suite::CaseData cd = bench_case(200);
  fields::GenerateOptions options;
  options.threads = 2;
  options.progress = false;
  fields::Realizations rz;
  std::string message;
  fields::generate_realizations(cd, 100, 1111, options, rz, message);
  std::FILE* sink = std::fopen("/dev/null", "wb");
  for (auto _ : state) {
    std::rewind(sink);
    fentisk::write_csv(sink, "/dev/null", cd, rz, static_cast<int>(state.range(0)), message);
  }
  std::fclose(sink);
  state.counters["values/s"] = benchmark::Counter(
      static_cast<double>(cd.NACTIVE) * 2 * 100 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WriteCsv)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--write-case") == 0) {
    const suite::CaseData cd = bench_case(std::atoi(argv[3]));
    if (!fields_test::write_case(cd, argv[2])) return 1;
    std::printf("%s: %d x %d grid, %d active cells\n", argv[2], cd.NROW, cd.NCOL, cd.NACTIVE);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
