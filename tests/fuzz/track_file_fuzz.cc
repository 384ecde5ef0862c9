// The MODFLOW 6 particle-track file as SELVIRN reads it, both passes from
// memory, and the polyline shapefile of the tracks read, written into the
// scratch folder.
#include <cstddef>
#include <cstdint>
#include <string>

#include "selvirn/polyline_shapefile.h"
#include "selvirn/track_reader.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_scratch_folder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  suite::FilePtr f = fuzz::memory_stream(data, size);
  selvirn::TrackCounts counts;
  selvirn::Tracks tracks;
  std::string AMESSAGE;
  // The well of a 4 x 3 grid at row 2, column 3, the placement SELVIRN
  // derives from a case file.
  const selvirn::TrackPlacement place{1000.0, 4000.0, 7};
  if (selvirn::count_tracks(f.get(), "fuzz.bin", counts, AMESSAGE) != 0 ||
      selvirn::allocate_tracks(counts, tracks, AMESSAGE) != 0 ||
      selvirn::fill_tracks(f.get(), "fuzz.bin", counts, place, tracks, AMESSAGE) != 0) {
    fuzz::require(!AMESSAGE.empty());
    return 0;
  }
  fuzz::require(counts.NRECORD == static_cast<int64_t>(size / 120) &&
                tracks.XV.size() == static_cast<std::size_t>(counts.NRECORD));
  if (counts.NPART == 0) return 0;  // the writer refuses no lines; SELVIRN reports it
  fuzz::require(selvirn::CREATE_PARTICLE_SHAPEFILE(tracks.NPART, tracks.NVERTMAX, tracks.NUMVERT,
                                                   tracks.FIRSTVERT, tracks.XV, tracks.YV,
                                                   tracks.ILABEL, "tracks") == 0);
  return 0;
}
