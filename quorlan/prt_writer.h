// The particle-tracking model files, and the end of QUORLAN's run: the case
// file and the instructions for running MODFLOW 6.
#pragma once

#include <string>

#include "quorlan/state.h"

namespace quorlan {

// The particle-tracking files take their places in the one writing order of
// write_model_files(); each returns 0, or 1 with the message in AMESSAGE.

// mfsim.nam.part, the simulation of both models, and the exchange file that
// couples them.
int write_coupled_simulation(const QuorlanState& st, std::string& AMESSAGE);
// {model}.ems, the particle solver.
int write_particle_solver(const QuorlanState& st, std::string& AMESSAGE);
// {prt}.nam, the particle-tracking model name file.
int write_particle_name_file(const QuorlanState& st, std::string& AMESSAGE);
// {model}.mip, {model}_por.ref, {prt}.oc and {model}.prp, in this order.
int write_particle_packages(const QuorlanState& st, std::string& AMESSAGE);

// Writes the case file named on the command line (within the output folder
// when the name is relative). Returns 0, or 1 with the message in AMESSAGE.
int write_case_file(const QuorlanState& st, std::string& AMESSAGE);

// Tells the user how to run MODFLOW 6 on the files just written.
void print_closing_instructions(const QuorlanState& st);

}  // namespace quorlan
