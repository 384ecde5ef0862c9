// The MODFLOW 6 files of one realization. QUORLAN's files for the mean model
// are the template; a run changes only the files that carry drawn values.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/casefile.h"
#include "common/simulation_files.h"
#include "ensemble/workdir.h"

namespace ensemble {

// The template files of a case, in the order the manifest lists them: name
// in QUORLAN's folder and name in the run folder. mfsim.nam of a run is
// QUORLAN's mfsim.nam.part, the coupled flow and particle-tracking
// simulation.
struct TemplateFile {
  std::string source;
  std::string target;
};
std::vector<TemplateFile> template_files(const suite::CaseData& cd);

// A file of a run folder and its whole text.
using NamedText = std::pair<std::string, std::string>;

// The template files a work folder gets from the writers of
// common/simulation_files.h instead of QUORLAN's copies: the coupled
// simulation as mfsim.nam, the particle output control with the records
// asked for, the release file with the stop travel time (none when not
// above 0).
std::vector<NamedText> realization_control_files(const suite::CaseData& cd,
                                                 suite::TrackEvents events, double max_travel_time);

// The files that turn a run folder of the template into the flow model
// alone, saving its cell-by-cell flows for the built-in tracker: mfsim.nam
// of the flow model alone (QUORLAN's mfsim.nam.nopart), the flow model's
// name file with SAVE_FLOWS and its output control with the budget file.
std::vector<NamedText> flow_only_files(const suite::CaseData& cd);

// Writes into folder the files built from a realization's values: the
// conductivity, porosity and starting-head arrays, the boundary heads and,
// for a well, the drain. Returns 0, or 1 with the message in AMESSAGE.
int write_realization_files(const std::string& folder, const suite::CaseData& cd, const Manifest& m,
                            const RealizationInputs& in, std::string& AMESSAGE);

// Mean-value inputs of the case as QUORLAN uses them: mean vertex heads,
// K_BACK_MEAN, POR_BACK_MEAN and the mean drawdown.
RealizationInputs mean_inputs(const suite::CaseData& cd, const Manifest& m);

}  // namespace ensemble
