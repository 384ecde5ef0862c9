/*
 * Reads the particle-track file and checks whether it belongs to a case. TrackFileReader::next
 * hands out records from a large block buffer, refilling it when less than one record remains and
 * carrying a split record's first bytes to the front; decode_track_record takes each field at its
 * fixed offset. start_track_fit must come first: it lists the release cell of each point and
 * clears the per-particle flags, which track_record_fits then uses as it counts records, checks
 * each one and marks the first record of every particle.
 */
#include "common/track_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "common/bytes.h"

namespace suite {

namespace {

// Records per block read.
constexpr std::size_t kRecordsPerRead = 4096;
// 120 x 4096 = 491520 bytes per read.
constexpr std::size_t kBlockBytes = TRACK_RECORD_BYTES * kRecordsPerRead;

// How far, as a share of the cell width, a record may lie outside the cell
// it names, or a release away from its cell's centre: MODFLOW 6 puts a
// particle leaving a cell on its face up to rounding, and the release file
// gives the centres to three decimals.
constexpr double kTrackSlack = 0.01;

// cell is a grid index from 0 along rows: with NCOL 5, cell 7 is column 3, row 2.
std::string cell_text(const CaseData& cd, std::size_t cell) {
  const auto ncol = static_cast<std::size_t>(cd.NCOL);
  return "cell (column " + std::to_string(cell % ncol + 1) + ", row " +
         std::to_string(cell / ncol + 1) + ")";
}

// Distance of (x, y), in model coordinates, outside the cell, along the
// farther axis; 0 inside. With centre, the distance from the cell's centre.
// A coordinate that is not a number lies infinitely far.
double distance_from_cell(const CaseData& cd, std::size_t cell, double x, double y, bool centre) {
  const auto ncol = static_cast<std::size_t>(cd.NCOL);
  // XC and YC are taken relative to the origin to match the model coordinates of the records.
  const double cx = cd.XC[cell % ncol] - cd.XORIGIN;
  const double cy = cd.YC[cell / ncol] - cd.YORIGIN;
  const double half = centre ? 0.0 : 0.5 * cd.GRID_CELL_WIDTH;
  // Negative inside the cell: with width 100 and a point 30 east of the centre, dx = 30 - 50 =
  // -20, and the result is 0.
  const double dx = std::fabs(x - cx) - half;
  const double dy = std::fabs(y - cy) - half;
  // Needed because std::max(0.0, NaN) yields 0.0, which would put a point that is not a number
  // inside the cell.
  if (std::isnan(dx) || std::isnan(dy)) return std::numeric_limits<double>::infinity();
  return std::max(0.0, std::max(dx, dy));
}

}  // namespace

// Ten 32-bit integers at offsets 0 to 36, then five doubles at 40 to 72; bytes 80 to 119 hold the
// undecoded name.
TrackRecord decode_track_record(const unsigned char* b) {
  TrackRecord r;
  r.kper = get_i32_le(b + 0);
  r.kstp = get_i32_le(b + 4);
  r.imdl = get_i32_le(b + 8);
  r.iprp = get_i32_le(b + 12);
  r.irpt = get_i32_le(b + 16);
  r.ilay = get_i32_le(b + 20);
  r.icell = get_i32_le(b + 24);
  r.izone = get_i32_le(b + 28);
  r.istatus = get_i32_le(b + 32);
  r.ireason = get_i32_le(b + 36);
  r.trelease = get_f64_le(b + 40);
  r.t = get_f64_le(b + 48);
  r.x = get_f64_le(b + 56);
  r.y = get_f64_le(b + 64);
  r.z = get_f64_le(b + 72);
  return r;
}

TrackRead TrackFileReader::next(TrackRecord& r) {
  // Fewer unread bytes than one record: refill unless the last fread was already short.
  if (have_ - used_ < TRACK_RECORD_BYTES) {
    if (at_end_) return TrackRead::end;
    if (!buffer_) {
      try {
        // Allocated on the first refill, so a reader that is never read takes no buffer.
        buffer_ = std::make_unique_for_overwrite<unsigned char[]>(kBlockBytes);
      } catch (const std::bad_alloc&) {
        return TrackRead::no_memory;
      }
    }
    // Keep the start of a record that straddles two blocks.
    const std::size_t rest = have_ - used_;
    // With 50 bytes left, they move to the front and the fread asks for the block less 50, so the
    // record is decoded whole.
    if (rest > 0) std::memmove(buffer_.get(), buffer_.get() + used_, rest);
    const std::size_t want = kBlockBytes - rest;
    const std::size_t got = std::fread(buffer_.get() + rest, 1, want, f_);
    if (std::ferror(f_)) return TrackRead::read_error;
    have_ = rest + got;
    used_ = 0;
    if (got < want) at_end_ = true;
    // Fewer than 120 bytes in all: the trailing bytes are left unread, as a record still being
    // written.
    if (have_ < TRACK_RECORD_BYTES) return TrackRead::end;
  }
  r = decode_track_record(buffer_.get() + used_);
  used_ += TRACK_RECORD_BYTES;
  return TrackRead::record;
}

int start_track_fit(const CaseData& cd, TrackFit& fit, std::string& AMESSAGE) {
  try {
    // Grid indices of the active cells in IDOMAIN order, so release_cells[n - 1] is the cell of
    // release point n.
    fit.release_cells.clear();
    for (std::size_t cell = 0; cell < cd.IDOMAIN.size(); ++cell) {
      if (cd.IDOMAIN[cell] != 0) fit.release_cells.push_back(cell);
    }
    fit.started.assign(fit.release_cells.size(), 0);
  } catch (const std::bad_alloc&) {
    AMESSAGE = "Memory allocation error.";
    return 1;
  }
  fit.records = 0;
  return 0;
}

int track_record_fits(const CaseData& cd, TrackFit& fit, const TrackRecord& r,
                      std::string& AMESSAGE) {
  // The count rises before any check, so a message names the 1-based position of the failing
  // record.
  const std::string record = "record " + std::to_string(++fit.records);
  const std::size_t points = fit.release_cells.size();
  if (r.irpt < 1 || static_cast<std::size_t>(r.irpt) > points) {
    AMESSAGE = record + " names release point " + std::to_string(r.irpt) + ", but the case has " +
               std::to_string(points) + " active cells.";
    return 1;
  }
  if (r.icell < 1 || static_cast<std::size_t>(r.icell) > cd.IDOMAIN.size()) {
    AMESSAGE = record + " names cell " + std::to_string(r.icell) +
               ", but the grid of the case has " + std::to_string(cd.IDOMAIN.size()) + " cells.";
    return 1;
  }
  const auto cell = static_cast<std::size_t>(r.icell - 1);
  if (cd.IDOMAIN[cell] == 0) {
    AMESSAGE = record + " lies in " + cell_text(cd, cell) + ", which is inactive in the case.";
    return 1;
  }
  const double slack = kTrackSlack * cd.GRID_CELL_WIDTH;
  // Written as a negated <= so a NaN distance fails too; with cell width 100 the slack is 1.
  if (!(distance_from_cell(cd, cell, r.x, r.y, false) <= slack)) {
    AMESSAGE = record + " lies outside " + cell_text(cd, cell) + ", the cell it names.";
    return 1;
  }
  const auto point = static_cast<std::size_t>(r.irpt - 1);
  // Only the first record of each particle is tested for where it started; later ones pass here.
  if (fit.started[point] != 0) return 0;
  fit.started[point] = 1;
  // A termination record first, as in a file of termination records alone, tells nothing of the
  // start and is accepted.
  if (r.ireason == TRACK_REASON_TERMINATED) return 0;
  const std::size_t release = fit.release_cells[point];
  if (r.ireason == TRACK_REASON_RELEASE || r.ireason == TRACK_REASON_CELL_EXIT) {
    if (cell != release) {
      AMESSAGE = record + " starts particle " + std::to_string(r.irpt) + " in " +
                 cell_text(cd, cell) + ", but release point " + std::to_string(r.irpt) +
                 " of the case is in " + cell_text(cd, release) + ".";
      return 1;
    }
    // Only a release record must lie at the cell's centre; a first cell-exit record needs only to
    // be in the release cell.
    if (r.ireason == TRACK_REASON_RELEASE &&
        !(distance_from_cell(cd, cell, r.x, r.y, true) <= slack)) {
      AMESSAGE = record + " releases particle " + std::to_string(r.irpt) +
                 " away from the centre of its " + cell_text(cd, cell) + ".";
      return 1;
    }
  }
  return 0;
}

}  // namespace suite
