// The MODFLOW 6 files of one realization. QUORLAN's files for the mean model
// are the template; a run changes only the files that carry drawn values.
#pragma once

#include <string>
#include <vector>

#include "common/casefile.h"
#include "ensemble/workdir.h"

namespace ensemble {

// The template files of a case: name in QUORLAN's folder and name in the
// run folder. mfsim.nam of a run is QUORLAN's mfsim.nam.part, the coupled
// flow and particle-tracking simulation.
struct TemplateFile {
  std::string source;
  std::string target;
};
std::vector<TemplateFile> template_files(const suite::CaseData& cd);

// QUORLAN's particle output control, asking for the chosen records: the
// exit records are dropped unless all are wanted. Returns 0, or 1 when the
// file does not ask for termination records, which the travel times need.
int keep_track_records(std::string& oc, Tracks tracks);

// QUORLAN's release file with a stop travel time among its options, so every
// particle ends by then. Returns 0, or 1 when the file has no options block.
int add_stop_travel_time(std::string& prp, double max_travel_time);

// Writes into folder the files built from a realization's values: the
// conductivity, porosity and starting-head arrays, the boundary heads and,
// for a well, the drain. Returns 0, or 1 with the message in AMESSAGE.
int write_realization_files(const std::string& folder, const suite::CaseData& cd, const Manifest& m,
                            const RealizationInputs& in, std::string& AMESSAGE);

// Mean-value inputs of the case as QUORLAN uses them: mean vertex heads,
// K_BACK_MEAN, POR_BACK_MEAN and the mean drawdown.
RealizationInputs mean_inputs(const suite::CaseData& cd, const Manifest& m);

}  // namespace ensemble
