// QUORLAN's main program: command line, control file, and the fixed sequence
// of stages that turns one control file into a MODFLOW 6 model and a case file.
#pragma once

#include <cstdio>
#include <string>

#include "common/console.h"
#include "quorlan/state.h"

namespace quorlan {

// The stages that read: the control file (read twice, so ctl must allow
// rewinding), the polygon, heads, the well or spring and the elevation
// checks. Returns 0, or 1 with the message in AMESSAGE.
int read_stages(std::FILE* ctl, QuorlanState& st, std::string& AMESSAGE);

// The stages from the grid on, for a state whose control file has been read
// and checked: the grid, every model file, the case file and the closing
// instructions, files written into st.folder. Returns 0, or 1 with the
// message in AMESSAGE.
int build_model(QuorlanState& st, std::string& AMESSAGE);

// Every stage in its fixed order, from reading the open control file (named
// st.infile in messages) to the closing instructions. Each stage either
// completes or leaves its message in AMESSAGE. Returns 0, or 1.
int run_stages(QuorlanState& st, suite::FilePtr& ctl, std::string& AMESSAGE);

// Runs QUORLAN and returns its exit status: 0 after a completed run or the
// usage text, 1 after an error message.
int run(int argc, char** argv);

}  // namespace quorlan
