// The particle-tracking model files, and the end of QUORLAN's run: the case
// file and the instructions for running MODFLOW 6.
#pragma once

#include <string>

#include "quorlan/state.h"

namespace quorlan {

// Writes the case file named on the command line. Returns 0, or 1 with the
// message in AMESSAGE.
int write_case_file(const QuorlanState& st, std::string& AMESSAGE);

// Tells the user how to run MODFLOW 6 on the files just written.
void print_closing_instructions(const QuorlanState& st);

}  // namespace quorlan
