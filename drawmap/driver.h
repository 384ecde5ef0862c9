// DRAWMAP's main program: draws the capture probability, a property field or
// the particle tracks of a case as a PNG, SVG or PDF picture.
#pragma once

namespace drawmap {

// Runs DRAWMAP and returns its exit status: 0 after a completed run or the
// usage text, 1 after an error message.
int run(int argc, char** argv);

}  // namespace drawmap
