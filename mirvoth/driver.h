// MIRVOTH's main program: from the particle travel times of many
// realizations, the probability that each active cell lies within the capture
// zone of the well or spring for a travel-time threshold, written as an array
// file of the whole grid and as a polygon shapefile.
#pragma once

namespace mirvoth {

// Runs MIRVOTH and returns its exit status: 0 after a completed run or the
// usage text, 1 after an error message.
int run(int argc, char** argv);

}  // namespace mirvoth
