// How long QUORLAN takes to lay out a large grid, write its model, and check
// a polygon of many vertices. Run by hand:
//   build/bin/quorlan_bench --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "quorlan/flow_writer.h"
#include "quorlan/driver.h"
#include "quorlan/grid.h"
#include "quorlan/polygon.h"
#include "quorlan/prt_writer.h"
#include "quorlan/state.h"

namespace {

namespace fs = std::filesystem;

// A regular polygon of n vertices, counterclockwise, closed, in a circle of
// the given radius about the origin, with a spring at the centre.
quorlan::QuorlanState regular_polygon(int n, double radius, double width) {
  quorlan::QuorlanState st;
  suite::CaseData& cd = st.cd;
  const double pi = 3.141592653589793;
  for (int k = 0; k <= n; ++k) {
    const double a = 2.0 * pi * (k % n) / n;
    cd.XVERT.push_back(radius * std::cos(a));
    cd.YVERT.push_back(radius * std::sin(a));
    cd.HEADMEAN.push_back(60.0 + std::cos(a));
    cd.HEADMIN.push_back(58.0 + std::cos(a));
    cd.HEADMAX.push_back(62.0 + std::cos(a));
    cd.HEADSTDEV.push_back(1.0);
  }
  cd.NVERT = n + 1;
  cd.MODEL_TYPE = 's';
  cd.SPRING_X = 1.0;
  cd.SPRING_Y = 2.0;
  cd.SPRING_ELEV = 55.0;
  cd.K_BACK_MEAN = 10.0;
  cd.POR_BACK_MEAN = 0.25;
  cd.THICKNESS = 20.0;
  cd.OUTER_DVCLOSE = cd.INNER_DVCLOSE = cd.INNER_RCLOSE = 1.0e-4;
  cd.OUTER_MAXIMUM = 200;
  cd.INNER_MAXIMUM = 100;
  cd.GRID_CELL_WIDTH = width;
  st.casefile = "case.bin";
  return st;
}

// A scratch directory for the model files, with the screen lines sent to
// /dev/null so that the benchmark's own report stays readable.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "quorlan-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    dir_ = pattern;
    std::fflush(stdout);
    saved_stdout_ = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  std::string folder() const { return dir_.string(); }
  ~Scratch() {
    std::fflush(stdout);
    dup2(saved_stdout_, 1);
    close(saved_stdout_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

 private:
  fs::path dir_;
  int saved_stdout_ = -1;
};

// 1001 x 1001 cells under a 50-vertex polygon: active and boundary cells,
// nearest edges, the grid files.
void BM_BuildGrid1000x1000(benchmark::State& state) {
  Scratch scratch;
  for (auto _ : state) {
    quorlan::QuorlanState st = regular_polygon(50, 5000.0, 10.0);
    st.folder = scratch.folder();
    std::string AMESSAGE;
    if (quorlan::build_grid(st, AMESSAGE) != 0) state.SkipWithError(AMESSAGE.c_str());
    benchmark::DoNotOptimize(st.cd.NACTIVE);
  }
}
BENCHMARK(BM_BuildGrid1000x1000)->Unit(benchmark::kMillisecond);

// For comparison: the angle sum of LOCPT at every centre of the same grid,
// which is what classifying the cells would cost without the crossing count.
void BM_LocptEveryCell1000x1000(benchmark::State& state) {
  Scratch scratch;
  quorlan::QuorlanState st = regular_polygon(50, 5000.0, 10.0);
  st.folder = scratch.folder();
  std::string AMESSAGE;
  if (quorlan::build_grid(st, AMESSAGE) != 0) state.SkipWithError(AMESSAGE.c_str());
  const suite::CaseData& cd = st.cd;
  for (auto _ : state) {
    int inside = 0;
    for (double y : cd.YC) {
      for (double x : cd.XC) {
        int L = 0, M = 0;
        quorlan::LOCPT(x, y, cd.XVERT.data(), cd.YVERT.data(), cd.NVERT, L, M);
        inside += L == 1;
      }
    }
    benchmark::DoNotOptimize(inside);
  }
}
BENCHMARK(BM_LocptEveryCell1000x1000)->Unit(benchmark::kMillisecond);

// The same grid and every file after it, case file included.
void BM_BuildAndWriteModel1000x1000(benchmark::State& state) {
  Scratch scratch;
  for (auto _ : state) {
    quorlan::QuorlanState st = regular_polygon(50, 5000.0, 10.0);
    st.folder = scratch.folder();
    std::string AMESSAGE;
    if (quorlan::build_model(st, AMESSAGE) != 0) state.SkipWithError(AMESSAGE.c_str());
  }
}
BENCHMARK(BM_BuildAndWriteModel1000x1000)->Unit(benchmark::kMillisecond);

// Simplicity of a convex polygon: no early exit, every pair of edges tested.
void BM_CheckPolygon(benchmark::State& state) {
  const quorlan::QuorlanState st = regular_polygon(static_cast<int>(state.range(0)), 5000.0, 10.0);
  for (auto _ : state) {
    std::string AMESSAGE;
    if (quorlan::check_polygon(st, AMESSAGE) != 0 ||
        quorlan::check_feature_inside(st, AMESSAGE) != 0) {
      state.SkipWithError(AMESSAGE.c_str());
    }
  }
}
BENCHMARK(BM_CheckPolygon)->Arg(50)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
