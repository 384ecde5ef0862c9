// LOBRADE's main program: maps the hydraulic conductivity or the porosity of
// a range of realizations from a stochastic CSV file onto the grid, as a
// polygon shapefile with one attribute column per realization.
#pragma once

namespace lobrade {

// Runs LOBRADE and returns its exit status: 0 after a completed run or the
// usage text, 1 after an error message.
int run(int argc, char** argv);

}  // namespace lobrade
