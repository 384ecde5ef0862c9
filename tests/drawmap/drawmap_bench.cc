// Render times of DRAWMAP's pictures: a grid of a million cells with a
// probability field and contours, in each output format. With
// `--write-study DIR` it writes that case instead, as a case file, the
// probability array MIRVOTH would write and a stochastic CSV file of two
// realizations, for timing whole runs (tests/drawmap/time_drawmap.sh).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "common/casefile.h"
#include "common/numfmt.h"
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
    cd.XVERT.push_back(5.0 * n + 4.9 * n * std::cos(v * std::numbers::pi / 32.0));
    cd.YVERT.push_back(5.0 * n + 4.9 * n * std::sin(v * std::numbers::pi / 32.0));
  }
  cd.NVERT = 65;
  // What the case file carries besides: every array at the length its count gives.
  for (auto* v : {&cd.HEADMEAN, &cd.HEADMIN, &cd.HEADMAX, &cd.HEADSTDEV}) v->assign(65, 40.0);
  cd.IVERTARRAY.assign(cd.IDOMAIN.size(), 0);
  cd.NACTIVE = 0;
  for (int32_t d : cd.IDOMAIN) cd.NACTIVE += d;
  return cd;
}

// A capture zone stretched west to east, falling off from the middle.
std::vector<double> probability(int n) {
  std::vector<double> p(static_cast<std::size_t>(n) * n);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const double r = std::hypot(i - n / 2.0, (j - n / 2.0) * 0.5) / (0.3 * n);
      p[static_cast<std::size_t>(i) * n + j] = std::exp(-r * r);
    }
  }
  return p;
}

void render(benchmark::State& state, drawmap::Format format, const char* name) {
  const int n = static_cast<int>(state.range(0));
  const suite::CaseData cd = round_case(n);
  drawmap::Picture pic;
  pic.format = format;
  pic.field.quantity = drawmap::Quantity::probability;
  pic.contours = {0.5, 0.9};
  pic.field.values = probability(n);
  std::string AMESSAGE;
  for (auto _ : state) {
    if (drawmap::draw_picture(name, cd, pic, AMESSAGE) != 0) state.SkipWithError(AMESSAGE.c_str());
  }
  std::remove(name);
}

}  // namespace

BENCHMARK_CAPTURE(render, png, drawmap::Format::png, "bench_drawmap.png")
    ->Arg(50)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render, svg, drawmap::Format::svg, "bench_drawmap.svg")
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render, pdf, drawmap::Format::pdf, "bench_drawmap.pdf")
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond);

namespace {

int write_study(const std::string& dir) {
  constexpr int n = 1000;
  const suite::CaseData cd = round_case(n);
  if (suite::write_case_file(dir + "/case.bin", cd) != 0) return 1;
  std::FILE* f = std::fopen((dir + "/prob.txt").c_str(), "wb");
  if (f == nullptr) return 1;
  std::vector<double> p = probability(n);
  char buf[suite::kGenBufferSize];
  for (std::size_t c = 0; c < p.size(); ++c) {
    char* end = suite::fmt_gen(buf, cd.IDOMAIN[c] != 0 ? p[c] : 0.0, 9);
    *end++ = '\n';
    std::fwrite(buf, 1, static_cast<std::size_t>(end - buf), f);
  }
  std::fclose(f);
  f = std::fopen((dir + "/stoch.csv").c_str(), "wb");
  if (f == nullptr) return 1;
  std::fputs("Variable,1,2\n", f);
  for (int v = 1; v <= cd.NVERT; ++v) std::fprintf(f, "head%d,40.0000000,40.0000000\n", v);
  for (const char* block : {"kcell", "pcell"}) {
    for (std::size_t c = 0; c < p.size(); ++c) {
      if (cd.IDOMAIN[c] == 0) continue;
      const double k = std::pow(10.0, 2.0 * p[c] - 1.0);
      const double v = block[0] == 'k' ? k : 0.1 + 0.2 * p[c];
      std::fprintf(f, "%s%zu,%s,%s\n", block, c + 1, suite::gen9(v).c_str(),
                   suite::gen9(v * 1.5).c_str());
    }
  }
  std::fputs("drawdown,1.5,1.5\nobs_wflow,500.000000,500.000000\n", f);
  std::fclose(f);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--write-study") return write_study(argv[2]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
