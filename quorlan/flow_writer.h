// The MODFLOW 6 input files of the flow model and the simulation name files,
// and the one order in which all model files are written.
#pragma once

#include <string>

#include "quorlan/state.h"

namespace quorlan {

// Writes the grid specification file and the IDOMAIN array file, which the
// grid stage needs on disk as soon as the active cells are known. Returns 0,
// or 1 with the message in AMESSAGE.
int write_grid_files(const QuorlanState& st, std::string& AMESSAGE);

// Writes every MODFLOW 6 file after the grid files, flow and particle-tracking
// files interleaved, announcing each. Returns 0, or 1 with the message in
// AMESSAGE.
int write_model_files(const QuorlanState& st, std::string& AMESSAGE);

}  // namespace quorlan
