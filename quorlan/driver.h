// QUORLAN's main program: command line, control file, and the fixed sequence
// of stages that turns one control file into a MODFLOW 6 model and a case file.
#pragma once

namespace quorlan {

// Runs QUORLAN and returns its exit status: 0 after a completed run or the
// usage text, 1 after an error message.
int run(int argc, char** argv);

}  // namespace quorlan
