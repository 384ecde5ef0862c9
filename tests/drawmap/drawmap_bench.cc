// Render times of DRAWMAP's pictures: a grid of a million cells with a
// probability field and contours, in each output format.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "common/casefile.h"
#include "drawmap/picture.h"

namespace {

// A square grid of n x n cells whose probability falls off with the distance
// from the centre, inside a round boundary.
suite::CaseData round_case(int n) {
  suite::CaseData cd;
  cd.MODEL_TYPE = 'w';
  suite::set_text(cd.MODEL_NAME, "bench");
  cd.NROW = cd.NCOL = n;
  cd.GRID_CELL_WIDTH = 10.0;
  cd.GRID_XLEFT = 0.0;
  cd.GRID_YTOP = 10.0 * n;
  cd.YORIGIN = 0.0;
  cd.WELL_X = cd.WELL_Y = 5.0 * n;
  cd.FEATURE_COL = cd.FEATURE_ROW = n / 2;
  for (int j = 1; j <= n; ++j) cd.XC.push_back(10.0 * j - 5.0);
  for (int i = 1; i <= n; ++i) cd.YC.push_back(10.0 * n - 10.0 * i + 5.0);
  cd.IDOMAIN.resize(static_cast<std::size_t>(n) * n);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const double r = std::hypot(i - n / 2.0, j - n / 2.0);
      cd.IDOMAIN[static_cast<std::size_t>(i) * n + j] = r < 0.48 * n ? 1 : 0;
    }
  }
  for (int v = 0; v <= 64; ++v) {
    cd.XVERT.push_back(5.0 * n + 4.9 * n * std::cos(v * M_PI / 32.0));
    cd.YVERT.push_back(5.0 * n + 4.9 * n * std::sin(v * M_PI / 32.0));
  }
  cd.NVERT = 65;
  return cd;
}

void render(benchmark::State& state, drawmap::Format format, const char* name) {
  const int n = static_cast<int>(state.range(0));
  const suite::CaseData cd = round_case(n);
  drawmap::Picture pic;
  pic.format = format;
  pic.field.quantity = drawmap::Quantity::probability;
  pic.contours = {0.5, 0.9};
  pic.field.values.resize(cd.IDOMAIN.size());
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const double r = std::hypot(i - n / 2.0, (j - n / 2.0) * 0.5) / (0.3 * n);
      pic.field.values[static_cast<std::size_t>(i) * n + j] = std::exp(-r * r);
    }
  }
  std::string AMESSAGE;
  for (auto _ : state) {
    if (drawmap::draw_picture(name, cd, pic, AMESSAGE) != 0) state.SkipWithError(AMESSAGE.c_str());
  }
  std::remove(name);
}

}  // namespace

BENCHMARK_CAPTURE(render, png, drawmap::Format::png, "bench_drawmap.png")
    ->Arg(50)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render, svg, drawmap::Format::svg, "bench_drawmap.svg")
    ->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render, pdf, drawmap::Format::pdf, "bench_drawmap.pdf")
    ->Arg(1000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
