#include "ensemble/flow_engine.h"

#include <chrono>
#include <span>
#include <utility>

#include "ensemble/track_run.h"

namespace ensemble {

namespace {

// The tracker's grid in the values MODFLOW 6 reads from the model files, as
// build_flow_field (tracker.h) sets it from a run folder.
void field_grid(const suite::CaseData& cd, FlowField& field) {
  field.NROW = cd.NROW;
  field.NCOL = cd.NCOL;
  field.IDOMAIN.assign(cd.IDOMAIN.begin(), cd.IDOMAIN.end());
  field.width = as_written(cd.GRID_CELL_WIDTH);
  field.top = as_written(cd.TOP);
  field.botm = as_written(cd.BOTM);
}

// The realization's porosity per grid cell as its array file carries it (0
// in inactive cells).
int field_porosity(std::span<const double> por, FlowField& field, std::string& AMESSAGE) {
  const std::size_t ncell = field.IDOMAIN.size();
  field.porosity.assign(ncell, 0.0);
  std::size_t a = 0;
  for (std::size_t c = 0; c < ncell; ++c) {
    if (field.IDOMAIN[c] == 0) continue;
    const double p = a < por.size() ? as_written(por[a]) : 0.0;
    ++a;
    if (!(p > 0.0)) {
      AMESSAGE = "Porosity of cell " + std::to_string(c + 1) + " is not positive.";
      return 1;
    }
    field.porosity[c] = p;
  }
  return 0;
}

}  // namespace

int set_up_in_process(const suite::CaseData& cd, const Manifest& m, InProcessEngine& e,
                      std::string& AMESSAGE) {
  e.cd = cd;
  e.m = m;
  if (set_up_flow_model(e.cd, e.model, AMESSAGE) != 0) return 1;
  e.releases = release_points(e.cd);
  field_grid(e.cd, e.field);
  return 0;
}

int compute_in_process(InProcessEngine& e, int32_t r, const RealizationInputs& in,
                       RealizationResult& res, std::string& AMESSAGE) {
  const auto begin = std::chrono::steady_clock::now();
  const Manifest& m = e.m;
  const std::size_t nvert = static_cast<std::size_t>(m.NVERT);
  const std::size_t nactive = static_cast<std::size_t>(m.NACTIVE);
  if (in.values.size() != record_values(m)) {
    AMESSAGE = "The inputs of realization " + std::to_string(r) + " do not fit the case.";
    return 1;
  }
  FlowValues values;
  if (flow_values(e.cd, e.model, std::span<const double>(in.heads(), nvert),
                  std::span<const double>(in.k(m), nactive), in.drawdown(m), values,
                  AMESSAGE) != 0) {
    return 1;
  }
  FlowSolution s;
  if (solve_flow(e.model, values, s, AMESSAGE) != 0) return 1;
  if (field_porosity(std::span<const double>(in.porosity(m), nactive), e.field, AMESSAGE) != 0) {
    return 1;
  }
  e.field.faces = std::move(s.faces);
  e.field.sink = std::move(s.sink);
  res = RealizationResult{};
  res.realization = r;
  if (field_travel_times(e.field, e.cd, m.max_travel_time, e.releases, res.times, AMESSAGE) != 0) {
    return 1;
  }
  // The flow as a run of MODFLOW 6 records it from the observation file: a
  // rate out of the aquifer.
  res.flow = -s.observed;
  res.missing = 0;
  res.tracker = Tracker::builtin;
  res.flow_engine = FlowEngine::builtin;
  res.mf6_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  return 0;
}

}  // namespace ensemble
