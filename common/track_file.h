// The particle-track file that MODFLOW 6 writes for a particle-tracking model:
// a byte stream of fixed 120-byte little-endian records with no header.
// SELVIRN reads every record for the drawn tracks; the termination records
// (ireason 3) tell where each particle ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/casefile.h"

namespace suite {

inline constexpr std::size_t TRACK_RECORD_BYTES = 120;

// Why MODFLOW 6 wrote a record.
inline constexpr int32_t TRACK_REASON_RELEASE = 0;
inline constexpr int32_t TRACK_REASON_CELL_EXIT = 1;
inline constexpr int32_t TRACK_REASON_TERMINATED = 3;

// How a particle ended: the status of its termination record.
inline constexpr int32_t TRACK_STATUS_BOUNDARY = 2;    // left the grid by a face
inline constexpr int32_t TRACK_STATUS_WEAK_SINK = 3;   // in a cell that also takes water out
inline constexpr int32_t TRACK_STATUS_NO_EXIT = 5;     // in a cell no water leaves by a face
inline constexpr int32_t TRACK_STATUS_UNRELEASED = 8;  // released into a dry cell: never tracked
inline constexpr int32_t TRACK_STATUS_NO_EXIT_SUBCELL = 9;  // no exit from its place in the cell
inline constexpr int32_t TRACK_STATUS_STOP_TIME = 10;       // still moving at the stop time

// MODFLOW's cell number (icell, from 1) of the well or spring.
inline int64_t feature_cell_number(const CaseData& cd) {
  return static_cast<int64_t>(cell_index(cd, cd.FEATURE_COL, cd.FEATURE_ROW)) + 1;
}

// The capture rule of the travel times: a particle is captured when it ends
// in the sink of the well or spring cell, in a weak sink, a cell with no exit
// face or a place in the cell with none. One that ends anywhere else, or
// stops at the stop time (even in that cell), is not. icell and feature_cell
// need only be numbered alike (MODFLOW's numbers, or grid indices).
inline bool ends_in_sink(int32_t istatus) {
  return istatus == TRACK_STATUS_WEAK_SINK || istatus == TRACK_STATUS_NO_EXIT ||
         istatus == TRACK_STATUS_NO_EXIT_SUBCELL;
}
inline bool is_captured(int32_t istatus, int64_t icell, int64_t feature_cell) {
  return icell == feature_cell && ends_in_sink(istatus);
}

// One record, every numeric field in file order; the 40-byte name that closes
// the record is not decoded.
struct TrackRecord {
  int32_t kper = 0;
  int32_t kstp = 0;
  int32_t imdl = 0;
  int32_t iprp = 0;
  int32_t irpt = 0;  // release point number: tells particles apart
  int32_t ilay = 0;
  int32_t icell = 0;  // cell number in the full grid, from 1
  int32_t izone = 0;
  int32_t istatus = 0;
  int32_t ireason = 0;
  double trelease = 0.0;
  double t = 0.0;
  double x = 0.0;  // model coordinates, from the grid's lower-left corner
  double y = 0.0;
  double z = 0.0;
};

// The rule of the drawn tracks (SELVIRN's LABEL, DRAWMAP's colour): a track
// ends in the well or spring when its termination record lies in that cell,
// whatever the status, as a map of tracks shows where they end, not how.
inline bool track_ends_in(const TrackRecord& r, int64_t feature_cell) {
  return r.ireason == TRACK_REASON_TERMINATED && r.icell == feature_cell;
}

// Decodes the TRACK_RECORD_BYTES bytes at `bytes`.
TrackRecord decode_track_record(const unsigned char* bytes);

enum class TrackRead { record, end, read_error, no_memory };

// Hands out the whole records of an open track file one by one, from where
// the file stands when the reader is made; bytes after the last whole record
// are ignored, as MODFLOW 6 may still be writing the record they start. The
// file is read in large blocks, so a track file of a big model costs few
// system calls. The reader does not own the file.
class TrackFileReader {
 public:
  explicit TrackFileReader(std::FILE* f) : f_(f) {}

  // Fills `r` and returns record, or returns end after the last whole
  // record, read_error when the system reports one, no_memory when the
  // block buffer cannot be had.
  TrackRead next(TrackRecord& r);

 private:
  std::FILE* f_;
  // Left uninitialised: only the bytes read are touched, so a short file
  // commits a page or two, not the whole block.
  std::unique_ptr<unsigned char[]> buffer_;
  std::size_t have_ = 0;  // bytes in the buffer
  std::size_t used_ = 0;  // bytes of the buffer already handed out
  bool at_end_ = false;   // the file gave fewer bytes than asked for
};

// ---- whether a track file belongs to a case -------------------------------
// The case releases one particle at the centre of every active cell,
// numbered in grid order: release point n belongs to the n-th active cell
// (common/simulation_files.h). A record of a track file fits the case when
// its release point is one of the case's, it lies in an active cell of the
// grid within the cell it names, and, when it is the first record of its
// particle and a release or cell-exit record, in the release cell of its
// particle (a release record at that cell's centre). Termination records
// may lie anywhere: a file of termination records alone shows nothing of
// where its particles started.
struct TrackFit {
  std::vector<std::size_t> release_cells;  // grid index of release point n at [n - 1]
  std::vector<unsigned char> started;      // particles whose first record was seen
  int64_t records = 0;                     // records checked so far
};

// Sets fit up for the case. Returns 0, or 1 with "Memory allocation error."
// in AMESSAGE.
int start_track_fit(const CaseData& cd, TrackFit& fit, std::string& AMESSAGE);

// Checks the next record of a track file. Returns 0, or 1 with the misfit
// in AMESSAGE, a clause such as "record 3 names release point 5, but the
// case has 4 active cells."
int track_record_fits(const CaseData& cd, TrackFit& fit, const TrackRecord& r,
                      std::string& AMESSAGE);

}  // namespace suite
