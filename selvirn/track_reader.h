// SELVIRN's reading of the particle-track file (common/track_file.h) into
// the tracks it draws.
//
// The file is read twice: once to count particles and vertices, so the vertex
// arrays can be sized exactly, and once to fill them. Records of one particle
// follow one another; a particle ends where the release point number changes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace selvirn {

// What the first pass finds. Counted in 64 bits: nothing in the file bounds
// them, and the arrays are sized from them.
struct TrackCounts {
  int64_t NPART = 0;     // number of particles
  int64_t NVERTMAX = 0;  // most records of one particle
  int64_t NVERTMIN = 0;  // fewest records of one particle; 0 without particles
  int64_t NRECORD = 0;   // whole records in the file
};

// Where the tracks go on the map and which cell captures them.
struct TrackPlacement {
  double XORIGIN = 0.0;     // added to every x of the file
  double YORIGIN = 0.0;     // added to every y of the file
  int64_t target_cell = 0;  // cell number of the well or spring
};

// The tracks as the polyline writer takes them, held compactly so memory
// grows with the file and not with the longest track times the number of
// particles: the vertices of all particles follow one another in XV and YV,
// in file order, and vertex v of particle q (both from 0) is at index
// FIRSTVERT[q] + v.
struct Tracks {
  int32_t NPART = 0;
  int32_t NVERTMAX = 0;
  std::vector<double> XV;
  std::vector<double> YV;
  std::vector<int64_t> FIRSTVERT;
  std::vector<int32_t> NUMVERT;
  std::vector<int32_t> ILABEL;
};

// First pass, from the start of the open file to its end; a record cut short
// by the end of the file is ignored. Returns 0, or 1 with the reason in
// AMESSAGE.
int count_tracks(std::FILE* f, std::string_view trackfile, TrackCounts& counts,
                 std::string& AMESSAGE);

// Allocates the arrays for the counts of the first pass, every label 0.
// Returns 0, or 1 with "Memory allocation error." in AMESSAGE, also when the
// counts exceed what can be addressed or handed to the shapefile writer.
int allocate_tracks(const TrackCounts& counts, Tracks& tracks, std::string& AMESSAGE);

// Second pass: reads the file again from its start and fills the arrays,
// shifting every vertex by the origin and labelling 1 each particle with a
// termination record in the target cell. The file must describe the same
// particles as in the first pass; if it changed in between, the pass stops
// before writing past the arrays and returns 1 with the rereading message.
int fill_tracks(std::FILE* f, std::string_view trackfile, const TrackCounts& counts,
                const TrackPlacement& place, Tracks& tracks, std::string& AMESSAGE);

}  // namespace selvirn
