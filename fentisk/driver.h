// FENTISK's main program: command line, case file, generation of the
// realizations and the stochastic CSV file.
#pragma once

namespace fentisk {

// Runs FENTISK and returns its exit status: 0 after a completed run or the
// usage text, 1 after an error message.
int run(int argc, char** argv);

}  // namespace fentisk
