// QUORLAN's main program: command line, control file, and the fixed sequence
// of stages that turns one control file into a MODFLOW 6 model and a case file.
#pragma once

#include <string>

#include "quorlan/state.h"

namespace quorlan {

// The stages from the grid on, for a state whose control file has been read
// and checked: the grid, every model file, the case file and the closing
// instructions, files written into st.folder. Returns 0, or 1 with the
// message in AMESSAGE.
int build_model(QuorlanState& st, std::string& AMESSAGE);

// Runs QUORLAN and returns its exit status: 0 after a completed run or the
// usage text, 1 after an error message.
int run(int argc, char** argv);

}  // namespace quorlan
