// SELVIRN's main program: maps the particle tracks that MODFLOW 6 computed
// for the suite's particle-tracking model as a polyline shapefile, labelling
// the tracks that end in the cell of the well or spring.
#pragma once

namespace selvirn {

// Runs SELVIRN and returns its exit status: 0 after a completed run or the
// usage text, 1 after an error message.
int run(int argc, char** argv);

}  // namespace selvirn
