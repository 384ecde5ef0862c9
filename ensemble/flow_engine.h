// The built-in flow engine's computation of a realization, in this process:
// its flow solved (flow.h), its particles tracked through the face flows
// straight from memory (tracker.h), its result made. No model file, folder
// or process is involved; the flow workers (flow_worker.h) run this for the
// pool, realization after realization.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/casefile.h"
#include "ensemble/flow.h"
#include "ensemble/results.h"
#include "ensemble/tracker.h"
#include "ensemble/workdir.h"

namespace ensemble {

// What the realizations of a case share, set up once: the case, its flow
// model (with the solver's analysis of the matrix), the release points and
// the tracker's grid.
struct InProcessEngine {
  suite::CaseData cd;
  Manifest m;
  FlowModel model;
  std::vector<ReleasePoint> releases;
  FlowField field;  // the grid once; porosity, face flows and sinks per realization
  double stop_time = 0.0;
};

// Sets the engine up for the case of a work folder. Returns 0, or 1 with the
// reason in AMESSAGE.
int set_up_in_process(const suite::CaseData& cd, const Manifest& m, InProcessEngine& e,
                      std::string& AMESSAGE);

// Computes realization r from its inputs: the flow of the well or spring and
// every particle's travel time, as RealizationResult holds them (the time
// field left to the caller). Returns 0, or 1 with the reason the realization
// failed in AMESSAGE.
int compute_in_process(InProcessEngine& e, int32_t r, const RealizationInputs& in,
                       RealizationResult& res, std::string& AMESSAGE);

}  // namespace ensemble
