// The built-in tracker on the flows of real runs, step by step:
//   tracker_bench casefile folder [benchmark options]
// folder holds a flow run's budget ({model}.cbc) and porosity array; the
// script bench_tracker.sh sets them up for grids of several sizes and times
// the whole runs beside MODFLOW 6's tracking. Track and TrackReference time
// the tracker and its plain reference side by side on the same field, after
// checking that every particle ends the same in both.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/casefile.h"
#include "common/mf6_budget.h"
#include "ensemble/tracker.h"
#include "tests/ensemble/track_oracle.h"

namespace {

suite::CaseData g_cd;
std::string g_folder;
std::string g_model;

void BM_ReadBudget(benchmark::State& state) {
  std::vector<suite::BudgetRecord> budget;
  std::string msg;
  for (auto _ : state) {
    if (suite::read_budget_file(g_folder + "/" + g_model + ".cbc", budget, msg) != 0) {
      state.SkipWithError(msg.c_str());
      return;
    }
    benchmark::DoNotOptimize(budget.data());
  }
}

// The run folder's budget and porosity; false when they cannot be read.
bool read_run(std::vector<suite::BudgetRecord>& budget, std::vector<double>& por) {
  std::string msg;
  return suite::read_budget_file(g_folder + "/" + g_model + ".cbc", budget, msg) == 0 &&
         tracker_oracle::read_array_file(g_folder + "/" + g_model + "_por.ref", por);
}

void BM_BuildFieldAndTrack(benchmark::State& state, bool build_only) {
  std::vector<suite::BudgetRecord> budget;
  std::vector<double> por;
  std::string msg;
  if (!read_run(budget, por)) {
    state.SkipWithError("cannot read the run folder");
    return;
  }
  const auto releases = ensemble::release_points(g_cd);
  std::vector<ensemble::ParticleEnd> ends;
  for (auto _ : state) {
    ensemble::FlowField field;
    if (ensemble::build_flow_field(g_cd, por, budget, field, msg) != 0) {
      state.SkipWithError(msg.c_str());
      return;
    }
    if (!build_only && ensemble::track_particles(field, releases, {}, ends, msg) != 0) {
      state.SkipWithError(msg.c_str());
      return;
    }
    benchmark::DoNotOptimize(ends.data());
  }
  state.counters["particles"] = static_cast<double>(releases.size());
}

// The tracking alone, by the tracker or by its reference.
void BM_Track(benchmark::State& state, bool reference) {
  std::vector<suite::BudgetRecord> budget;
  std::vector<double> por;
  std::string msg;
  ensemble::FlowField field;
  if (!read_run(budget, por) || ensemble::build_flow_field(g_cd, por, budget, field, msg) != 0) {
    state.SkipWithError("cannot read the run folder");
    return;
  }
  const auto releases = ensemble::release_points(g_cd);
  std::vector<ensemble::ParticleEnd> ends, other;
  if (ensemble::track_particles(field, releases, {}, ends, msg) != 0 ||
      ensemble::track_particles_reference(field, releases, {}, other, msg) != 0) {
    state.SkipWithError(msg.c_str());
    return;
  }
  if (tracker_oracle::count_different_ends(ends, other) != 0) {
    state.SkipWithError("the tracker and its reference end particles differently");
    return;
  }
  const auto track = reference ? ensemble::track_particles_reference : ensemble::track_particles;
  for (auto _ : state) {
    if (track(field, releases, {}, ends, msg) != 0) {
      state.SkipWithError(msg.c_str());
      return;
    }
    benchmark::DoNotOptimize(ends.data());
  }
  state.counters["particles"] = static_cast<double>(releases.size());
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc != 3) {
    std::puts("usage: tracker_bench casefile folder [benchmark options]");
    return 0;
  }
  std::string msg;
  if (suite::read_case_file(argv[1], g_cd, msg) != 0) {
    std::printf("%s\n", msg.c_str());
    return 1;
  }
  g_folder = argv[2];
  g_model = suite::text_of(g_cd.MODEL_NAME);
  benchmark::RegisterBenchmark("ReadBudget", BM_ReadBudget)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BuildField", BM_BuildFieldAndTrack, true)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BuildFieldAndTrack", BM_BuildFieldAndTrack, false)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Track", BM_Track, false)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("TrackReference", BM_Track, true)->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
