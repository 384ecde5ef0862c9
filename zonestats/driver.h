// ZONESTATS' main program: from a completed stochastic CSV file or straight
// from the result files of an ensemble's work folder, the capture
// zones of several travel-time thresholds with their confidence, their
// convergence over the realizations, as probability arrays, GeoTIFF and
// GeoPackage files, tables and a picture.
#pragma once

namespace zonestats {

// Runs ZONESTATS and returns its exit status: 0 after a completed run, 2
// after a command line it cannot take (the usage text, or a message on a
// wrong value), 1 after any other fault.
int run(int argc, char** argv);

}  // namespace zonestats
