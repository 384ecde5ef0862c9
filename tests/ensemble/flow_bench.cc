// The built-in flow engine on one realization of a prepared work folder,
// step by step:
//   flow_bench workdir [realization] [benchmark options]
// SetUp is what a flow worker pays once (the matrix's ordering and symbolic
// analysis), FlowSolve what every realization pays for its flow (values,
// numeric factorization, solves, face flows), Track the built-in tracker on
// those flows, Realization the whole computation as a worker runs it. The
// script bench_flow.sh times the same grids against MODFLOW 6.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "common/casefile.h"
#include "ensemble/flow.h"
#include "ensemble/flow_engine.h"
#include "ensemble/track_run.h"
#include "ensemble/workdir.h"

namespace {

// Filled once by main before any benchmark runs and only read afterwards, so all four benchmarks
// work on the same case, manifest and realization inputs.
suite::CaseData g_cd;
ensemble::Manifest g_m;
ensemble::RealizationInputs g_in;
// Realization 1 unless the command line names another.
int32_t g_r = 1;

void BM_SetUp(benchmark::State& state) {
  std::string msg;
  // A fresh engine each iteration, so the loop times the whole one-time set-up rather than a reuse
  // of an earlier one.
  for (auto _ : state) {
    ensemble::InProcessEngine e;
    if (ensemble::set_up_in_process(g_cd, g_m, e, msg) != 0) {
      state.SkipWithError(msg.c_str());
      return;
    }
    benchmark::DoNotOptimize(e.model.cell.data());
  }
  state.counters["unknowns"] = 0;
}

void BM_FlowSolve(benchmark::State& state) {
  std::string msg;
  // The model is set up once outside the loop, so only what every realization pays is timed.
  ensemble::FlowModel model;
  if (ensemble::set_up_flow_model(g_cd, model, msg) != 0) {
    state.SkipWithError(msg.c_str());
    return;
  }
  const std::size_t nvert = static_cast<std::size_t>(g_m.NVERT);
  const std::size_t nactive = static_cast<std::size_t>(g_m.NACTIVE);
  // The solution is kept across iterations while the values are rebuilt in each one.
  ensemble::FlowSolution s;
  for (auto _ : state) {
    ensemble::FlowValues v;
    if (ensemble::flow_values(g_cd, model, std::span<const double>(g_in.heads(), nvert),
                              std::span<const double>(g_in.k(g_m), nactive), g_in.drawdown(g_m), v,
                              msg) != 0 ||
        ensemble::solve_flow(model, v, s, msg) != 0) {
      state.SkipWithError(msg.c_str());
      return;
    }
    benchmark::DoNotOptimize(s.head.data());
  }
  // Read after the loop, so the factorization count is that of the last solve.
  state.counters["unknowns"] = static_cast<double>(model.cell.size());
  state.counters["factorizations"] = s.factorizations;
}

void BM_Track(benchmark::State& state) {
  std::string msg;
  ensemble::InProcessEngine e;
  ensemble::RealizationResult res;
  // One full computation before the loop prepares the engine, so the loop times only the tracker
  // on e.field and e.releases.
  if (ensemble::set_up_in_process(g_cd, g_m, e, msg) != 0 ||
      ensemble::compute_in_process(e, g_r, g_in, res, msg) != 0) {
    state.SkipWithError(msg.c_str());
    return;
  }
  std::vector<double> times;
  for (auto _ : state) {
    if (ensemble::field_travel_times(e.field, g_cd, g_m.max_travel_time, e.releases, times, msg) !=
        0) {
      state.SkipWithError(msg.c_str());
      return;
    }
    benchmark::DoNotOptimize(times.data());
  }
  state.counters["particles"] = static_cast<double>(e.releases.size());
}

void BM_Realization(benchmark::State& state) {
  std::string msg;
  ensemble::InProcessEngine e;
  // Set-up stays outside the loop, so its one-time cost is left out of the per-realization time.
  if (ensemble::set_up_in_process(g_cd, g_m, e, msg) != 0) {
    state.SkipWithError(msg.c_str());
    return;
  }
  ensemble::RealizationResult res;
  for (auto _ : state) {
    if (ensemble::compute_in_process(e, g_r, g_in, res, msg) != 0) {
      state.SkipWithError(msg.c_str());
      return;
    }
    benchmark::DoNotOptimize(res.times.data());
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Initialize removes the benchmark flags it recognizes from argv and lowers argc, so the check
  // below counts only the work folder and the realization.
  benchmark::Initialize(&argc, argv);
  if (argc != 2 && argc != 3) {
    std::puts("usage: flow_bench workdir [realization] [benchmark options]");
    return 0;
  }
  const std::string workdir = argv[1];
  if (argc == 3) g_r = std::atoi(argv[2]);
  std::string msg;
  ensemble::InputSource source;
  // open_workdir fills g_m and g_cd, which the input source and the reading of the realization's
  // inputs then need, hence this order.
  if (ensemble::open_workdir(workdir, g_m, g_cd, msg) != 0 ||
      ensemble::open_input_source(workdir, g_m, g_cd, source, msg) != 0 ||
      ensemble::read_inputs(source, g_r, g_in, msg) != 0) {
    std::printf("%s\n", msg.c_str());
    return 1;
  }
  for (const char* name : {"SetUp", "FlowSolve", "Track", "Realization"}) {
    const std::string n = name;
    // Each name is mapped to its function, and the four are registered in the order of the list.
    auto* b = n == "SetUp"       ? benchmark::RegisterBenchmark(name, BM_SetUp)
              : n == "FlowSolve" ? benchmark::RegisterBenchmark(name, BM_FlowSolve)
              : n == "Track"     ? benchmark::RegisterBenchmark(name, BM_Track)
                                 : benchmark::RegisterBenchmark(name, BM_Realization);
    // Times are reported in milliseconds, and each benchmark runs for at least 0.01 seconds.
    b->Unit(benchmark::kMillisecond)->MinTime(0.01);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
