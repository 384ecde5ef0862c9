#include "selvirn/track_reader.h"

#include <limits>
#include <new>

#include "common/track_file.h"

namespace selvirn {

namespace {

constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

// Groups records into particles the same way in both passes, so that the
// second can compare what it finds with what the first counted.
struct Grouping {
  int32_t current = 0;  // release point of the particle being read
  int64_t npart = 0;
  int64_t nvert = 0;  // records of the particle being read
  int64_t nvertmax = 0;
  int64_t nvertmin = kInt32Max;
  int64_t nrecord = 0;

  // The first record always starts a particle, whatever its release point
  // number: no value of a damaged file can make it belong to none.
  void add(int32_t ipart) {
    ++nrecord;
    if (npart > 0 && ipart == current) {
      ++nvert;
      return;
    }
    if (npart > 0) fold();
    current = ipart;
    ++npart;
    nvert = 1;
  }
  void fold() {
    if (nvert > nvertmax) nvertmax = nvert;
    if (nvert < nvertmin) nvertmin = nvert;
  }
  // Without particles the last count folded in is 0, and so is the minimum.
  TrackCounts finish() {
    fold();
    return TrackCounts{npart, nvertmax, nvertmin, nrecord};
  }
};

constexpr const char* kMemoryMessage = "Memory allocation error.";

enum class Scan { done, read_error, stopped, no_memory };

// Hands every whole record of the file, from its start, to visit (which
// returns false to stop).
template <class Visit>
Scan for_each_record(std::FILE* f, Visit&& visit) {
  if (std::fseek(f, 0, SEEK_SET) != 0) return Scan::read_error;
  suite::TrackFileReader reader(f);
  suite::TrackRecord r;
  for (;;) {
    switch (reader.next(r)) {
      case suite::TrackRead::record:
        if (!visit(r)) return Scan::stopped;
        break;
      case suite::TrackRead::end:
        return Scan::done;
      case suite::TrackRead::read_error:
        return Scan::read_error;
      case suite::TrackRead::no_memory:
        return Scan::no_memory;
    }
  }
}

// The message of a pass that did not end as it should: what names the pass.
std::string pass_message(Scan scan, std::string_view what, std::string_view trackfile) {
  if (scan == Scan::no_memory) return kMemoryMessage;
  std::string m(what);
  m += " particle tracking file ";
  m += trackfile;
  m += ".";
  return m;
}

}  // namespace

int count_tracks(std::FILE* f, std::string_view trackfile, TrackCounts& counts,
                 std::string& AMESSAGE) {
  Grouping g;
  const Scan scan = for_each_record(f, [&](const suite::TrackRecord& r) {
    g.add(r.irpt);
    return true;
  });
  if (scan != Scan::done) {
    AMESSAGE = pass_message(scan, "Error reading", trackfile);
    return 1;
  }
  counts = g.finish();
  return 0;
}

int allocate_tracks(const TrackCounts& counts, Tracks& tracks, std::string& AMESSAGE) {
  AMESSAGE = kMemoryMessage;
  // The writer takes 32-bit counts of particles and of vertices per track.
  if (counts.NPART > kInt32Max || counts.NVERTMAX > kInt32Max) return 1;
  const uint64_t limit =
      static_cast<uint64_t>(std::numeric_limits<std::ptrdiff_t>::max()) / sizeof(double);
  if (counts.NRECORD < 0 || static_cast<uint64_t>(counts.NRECORD) > limit) return 1;
  const auto nrecord = static_cast<std::size_t>(counts.NRECORD);
  const auto npart = static_cast<std::size_t>(counts.NPART);
  try {
    tracks.XV.assign(nrecord, 0.0);
    tracks.YV.assign(nrecord, 0.0);
    tracks.FIRSTVERT.assign(npart, 0);
    tracks.NUMVERT.assign(npart, 0);
    tracks.ILABEL.assign(npart, 0);
  } catch (const std::bad_alloc&) {
    return 1;
  }
  tracks.NPART = static_cast<int32_t>(counts.NPART);
  tracks.NVERTMAX = static_cast<int32_t>(counts.NVERTMAX);
  AMESSAGE.clear();
  return 0;
}

int fill_tracks(std::FILE* f, std::string_view trackfile, const TrackCounts& counts,
                const TrackPlacement& place, Tracks& tracks, std::string& AMESSAGE) {
  Grouping g;
  const Scan scan = for_each_record(f, [&](const suite::TrackRecord& r) {
    g.add(r.irpt);
    // A file that grew or changed since the first pass may hold more
    // particles, longer tracks or more records than the arrays were sized for.
    if (g.npart > tracks.NPART || g.nvert > tracks.NVERTMAX ||
        g.nrecord > static_cast<int64_t>(tracks.XV.size())) {
      return false;
    }
    const auto q = static_cast<std::size_t>(g.npart - 1);
    const auto at = static_cast<std::size_t>(g.nrecord - 1);
    if (g.nvert == 1) tracks.FIRSTVERT[q] = g.nrecord - 1;
    tracks.XV[at] = r.x + place.XORIGIN;
    tracks.YV[at] = r.y + place.YORIGIN;
    tracks.NUMVERT[q] = static_cast<int32_t>(g.nvert);
    if (suite::track_ends_in(r, place.target_cell)) tracks.ILABEL[q] = 1;
    return true;
  });
  const TrackCounts again = g.finish();
  // A file that shrank or was rewritten would leave particles or vertices of
  // the first pass unfilled while the counts on the screen claim them.
  if (scan != Scan::done || again.NPART != counts.NPART || again.NVERTMAX != counts.NVERTMAX ||
      again.NVERTMIN != counts.NVERTMIN || again.NRECORD != counts.NRECORD) {
    AMESSAGE = pass_message(scan, "Error rereading", trackfile);
    return 1;
  }
  return 0;
}

}  // namespace selvirn
