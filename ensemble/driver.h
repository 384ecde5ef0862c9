// ENSEMBLE's main program: runs MODFLOW 6 once per realization of a
// stochastic CSV file and completes the file with the simulated flows and the
// particle travel times, in the subcommands prepare, run, status, collect and
// all.
#pragma once

namespace ensemble {

// Runs ENSEMBLE and returns its exit status: 0 after a completed command or
// the usage text, 1 after an error message.
int run(int argc, char** argv);

}  // namespace ensemble
