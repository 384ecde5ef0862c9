#include "common/track_file.h"

#include <cstring>
#include <new>

#include "common/bytes.h"

namespace suite {

namespace {

// Records per block read.
constexpr std::size_t kRecordsPerRead = 4096;

}  // namespace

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
  if (have_ - used_ < TRACK_RECORD_BYTES) {
    if (at_end_) return TrackRead::end;
    if (buffer_.empty()) {
      try {
        buffer_.resize(TRACK_RECORD_BYTES * kRecordsPerRead);
      } catch (const std::bad_alloc&) {
        return TrackRead::no_memory;
      }
    }
    // Keep the start of a record that straddles two blocks.
    const std::size_t rest = have_ - used_;
    if (rest > 0) std::memmove(buffer_.data(), buffer_.data() + used_, rest);
    const std::size_t want = buffer_.size() - rest;
    const std::size_t got = std::fread(buffer_.data() + rest, 1, want, f_);
    if (std::ferror(f_)) return TrackRead::read_error;
    have_ = rest + got;
    used_ = 0;
    if (got < want) at_end_ = true;
    if (have_ < TRACK_RECORD_BYTES) return TrackRead::end;
  }
  r = decode_track_record(buffer_.data() + used_);
  used_ += TRACK_RECORD_BYTES;
  return TrackRead::record;
}

}  // namespace suite
