// QUORLAN's main program: command line, control file, and the fixed sequence
// of stages that turns one control file into a MODFLOW 6 model and a case file.
#pragma once

#include <cstdio>
#include <string>

#include "quorlan/state.h"

namespace quorlan {

// The stages that read: the control file (read twice, so ctl must allow
// rewinding), the polygon, heads, the well or spring and the elevation
// checks. Returns 0, or 1 with the message in AMESSAGE.
int read_stages(std::FILE* ctl, QuorlanState& st, std::string& AMESSAGE);

// The stages that build once the control file is closed: the grid, the
// MODFLOW 6 files and the case file, written in the current folder. Returns
// 0, or 1 with the message in AMESSAGE.
int build_stages(QuorlanState& st, std::string& AMESSAGE);

// Runs QUORLAN and returns its exit status: 0 after a completed run or the
// usage text, 1 after an error message.
int run(int argc, char** argv);

}  // namespace quorlan
