#include "selvirn/track_reader.h"

#include <cstring>
#include <limits>
#include <new>

#include "common/bytes.h"

namespace selvirn {

namespace {

// One record of the track file; only these fields are used.
constexpr std::size_t kRecordBytes = 120;
constexpr std::size_t kOffsetIrpt = 16;     // release point number: tells particles apart
constexpr std::size_t kOffsetIcell = 24;    // cell number in the full grid
constexpr std::size_t kOffsetIreason = 36;  // why the record was written
constexpr std::size_t kOffsetX = 56;
constexpr std::size_t kOffsetY = 64;
constexpr int32_t kReasonTerminated = 3;

// Records read per call: large reads go straight from the file into the
// buffer, so a track file of a big model costs few system calls.
constexpr std::size_t kRecordsPerRead = 4096;

constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

// Groups records into particles the same way in both passes, so that the
// second can compare what it finds with what the first counted.
struct Grouping {
  int32_t current = 0;   // release point of the particle being read
  int64_t npart = 0;
  int64_t nvert = 0;     // records of the particle being read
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
// returns false to stop); bytes after the last whole record are ignored.
template <class Visit>
Scan for_each_record(std::FILE* f, Visit&& visit) {
  std::vector<unsigned char> buffer;
  try {
    buffer.resize(kRecordBytes * kRecordsPerRead);
  } catch (const std::bad_alloc&) {
    return Scan::no_memory;
  }
  if (std::fseek(f, 0, SEEK_SET) != 0) return Scan::read_error;
  std::size_t have = 0;
  for (;;) {
    const std::size_t want = buffer.size() - have;
    const std::size_t got = std::fread(buffer.data() + have, 1, want, f);
    if (std::ferror(f)) return Scan::read_error;
    have += got;
    const std::size_t whole = have / kRecordBytes;
    for (std::size_t i = 0; i < whole; ++i) {
      if (!visit(buffer.data() + i * kRecordBytes)) return Scan::stopped;
    }
    const std::size_t rest = have - whole * kRecordBytes;
    if (rest > 0) std::memmove(buffer.data(), buffer.data() + whole * kRecordBytes, rest);
    have = rest;
    if (got < want) return Scan::done;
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
  const Scan scan = for_each_record(f, [&](const unsigned char* r) {
    g.add(suite::get_i32_le(r + kOffsetIrpt));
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
  // The writer takes 32-bit counts, and the product that sizes the vertex
  // arrays exceeds 32 bits long before a track file becomes unusually big
  // (one long track makes every particle's slot that long).
  if (counts.NPART > kInt32Max || counts.NVERTMAX > kInt32Max) return 1;
  const auto npart = static_cast<uint64_t>(counts.NPART);
  const auto nvertmax = static_cast<uint64_t>(counts.NVERTMAX);
  const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<std::ptrdiff_t>::max()) /
                         sizeof(double);
  if (nvertmax != 0 && npart > limit / nvertmax) return 1;
  const std::size_t slots = static_cast<std::size_t>(npart * nvertmax);
  try {
    // Left uninitialised: only the slots of real vertices are ever touched,
    // so memory is committed for the records, not for the padded arrays.
    tracks.XV = std::make_unique_for_overwrite<double[]>(slots);
    tracks.YV = std::make_unique_for_overwrite<double[]>(slots);
    tracks.NUMVERT.assign(static_cast<std::size_t>(npart), 0);
    tracks.ILABEL.assign(static_cast<std::size_t>(npart), 0);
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
  const Scan scan = for_each_record(f, [&](const unsigned char* r) {
    g.add(suite::get_i32_le(r + kOffsetIrpt));
    // A file that grew or changed since the first pass may hold more
    // particles or longer tracks than the arrays were sized for.
    if (g.npart > tracks.NPART || g.nvert > tracks.NVERTMAX) return false;
    const auto q = static_cast<std::size_t>(g.npart - 1);
    const std::size_t at = q * static_cast<std::size_t>(tracks.NVERTMAX) +
                           static_cast<std::size_t>(g.nvert - 1);
    tracks.XV[at] = suite::get_f64_le(r + kOffsetX) + place.XORIGIN;
    tracks.YV[at] = suite::get_f64_le(r + kOffsetY) + place.YORIGIN;
    tracks.NUMVERT[q] = static_cast<int32_t>(g.nvert);
    if (suite::get_i32_le(r + kOffsetIreason) == kReasonTerminated &&
        suite::get_i32_le(r + kOffsetIcell) == place.target_cell) {
      tracks.ILABEL[q] = 1;
    }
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
