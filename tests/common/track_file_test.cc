/*
 * Checks how a single particle-track record is decoded and how a reader hands records out of a
 * file. The first test builds one record from little-endian integers and doubles and compares
 * every decoded field. The second writes files of varied record counts, plus a stray tail, into a
 * temporary file and drains a TrackFileReader until it stops returning records. Both depend on the
 * byte helpers shared with the track tests.
 */
#include "common/track_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/selvirn/track_bytes.h"

namespace {

using selvirn_test::le32;
using selvirn_test::le64;

TEST(TrackFile, EveryFieldAtItsOffset) {
  // Ten 4-byte integers, five 8-byte doubles and 40 filler bytes make 40 + 40 + 40 = 120 bytes,
  // which the next assertion ties to TRACK_RECORD_BYTES. Each value is distinct, and one of each
  // kind is negative, so a field read from its neighbour's offset or with the wrong sign shows up.
  const std::string bytes = le32(1) + le32(2) + le32(3) + le32(4) + le32(5) + le32(6) + le32(-7) +
                            le32(8) + le32(9) + le32(3) + le64(0.5) + le64(1.5) + le64(2.5) +
                            le64(-3.5) + le64(4.5) + std::string(40, 'n');
  ASSERT_EQ(bytes.size(), suite::TRACK_RECORD_BYTES);
  const suite::TrackRecord r =
      suite::decode_track_record(reinterpret_cast<const unsigned char*>(bytes.data()));
  EXPECT_EQ((std::vector<int32_t>{r.kper, r.kstp, r.imdl, r.iprp, r.irpt, r.ilay, r.icell, r.izone,
                                  r.istatus, r.ireason}),
            (std::vector<int32_t>{1, 2, 3, 4, 5, 6, -7, 8, 9, 3}));
  EXPECT_EQ((std::vector<double>{r.trelease, r.t, r.x, r.y, r.z}),
            (std::vector<double>{0.5, 1.5, 2.5, -3.5, 4.5}));
}

// Whole records only, in file order, across the reader's block boundaries;
// a record cut short at the end is not handed out.
TEST(TrackFile, ReaderHandsOutWholeRecordsInOrder) {
  // Counts just below, at and above 4096, and well past it, give files that span more than one
  // block. Tails of 1 and 119 bytes leave a partial record that must be dropped, not returned.
  for (const std::size_t n : {0u, 1u, 4095u, 4096u, 4097u, 9000u}) {
    for (const std::size_t tail : {0u, 1u, 119u}) {
      SCOPED_TRACE(std::to_string(n) + " records, " + std::to_string(tail) + " bytes more");
      std::vector<int32_t> irpt(n);
      // Distinct release points (1, 8, 15, ...) make a skipped or reordered record fail on the
      // first mismatch.
      for (std::size_t i = 0; i < n; ++i) irpt[i] = static_cast<int32_t>(i * 7 + 1);
      const std::string bytes =
          selvirn_test::track_file_of_release_points(irpt) + std::string(tail, 'x');
      std::FILE* f = std::tmpfile();
      ASSERT_NE(f, nullptr);
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::rewind(f);
      suite::TrackFileReader reader(f);
      suite::TrackRecord r;
      std::size_t seen = 0;
      suite::TrackRead got;
      while ((got = reader.next(r)) == suite::TrackRead::record) {
        ASSERT_LT(seen, n);
        ASSERT_EQ(r.irpt, irpt[seen]);
        // The helper places record i at x = 10·i, a second check that records come out in file
        // order.
        ASSERT_EQ(r.x, 10.0 * static_cast<double>(seen));
        ++seen;
      }
      EXPECT_EQ(got, suite::TrackRead::end);
      EXPECT_EQ(seen, n);
      // Asking again after the end still reports end rather than failing.
      EXPECT_EQ(reader.next(r), suite::TrackRead::end);
      std::fclose(f);
    }
  }
}

}  // namespace
