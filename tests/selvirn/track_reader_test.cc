#include "selvirn/track_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/selvirn/track_bytes.h"

namespace {

using namespace selvirn_test;

struct OpenTrackFile {
  e2e::Workdir dir;
  std::FILE* f = nullptr;

  explicit OpenTrackFile(const std::string& bytes) {
    dir.write("t.bin", bytes);
    f = std::fopen(dir.file("t.bin").c_str(), "rb");
  }
  ~OpenTrackFile() { std::fclose(f); }
};

struct Result {
  int ifail = -1;
  std::string message;
  selvirn::TrackCounts counts;
  selvirn::Tracks tracks;
};

// Both passes, as the program runs them; `between` may change the file
// after the first.
Result read_both(OpenTrackFile& t, const selvirn::TrackPlacement& place = {},
                 const std::function<void()>& between = {}) {
  Result r;
  r.ifail = selvirn::count_tracks(t.f, "t.bin", r.counts, r.message);
  if (r.ifail != 0) return r;
  r.ifail = selvirn::allocate_tracks(r.counts, r.tracks, r.message);
  if (r.ifail != 0) return r;
  if (between) between();
  r.ifail = selvirn::fill_tracks(t.f, "t.bin", r.counts, place, r.tracks, r.message);
  return r;
}

TEST(TrackReader, ParticlesAreTheRunsOfOneReleasePoint) {
  const struct {
    const char* name;
    std::vector<int32_t> irpt;
    std::size_t tail;  // bytes of a record cut short at the end
    int64_t npart, nmin, nmax;
    std::vector<int32_t> numvert;
  } cases[] = {
      {"1 1 1 2 2 3", {1, 1, 1, 2, 2, 3}, 0, 3, 1, 3, {3, 2, 1}},
      {"a release point seen again is a new particle", {1, 1, 2, 2, 1}, 0, 3, 1, 2, {2, 2, 1}},
      {"one record", {7}, 0, 1, 1, 1, {1}},
      {"record cut short at the end is ignored", {1, 1, 2}, 119, 2, 1, 2, {2, 1}},
      {"only a cut record", {}, 60, 0, 0, 0, {}},
      {"empty file", {}, 0, 0, 0, 0, {}},
      // No release point number, not even the one a reader might use as
      // "none yet", keeps the first record from starting a particle.
      {"first release point -9999", {-9999, -9999, 5}, 0, 2, 1, 2, {2, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenTrackFile t(track_file_of_release_points(c.irpt) + std::string(c.tail, 'x'));
    const Result r = read_both(t);
    ASSERT_EQ(r.ifail, 0) << r.message;
    EXPECT_EQ(r.counts.NPART, c.npart);
    EXPECT_EQ(r.counts.NVERTMIN, c.nmin);
    EXPECT_EQ(r.counts.NVERTMAX, c.nmax);
    EXPECT_EQ(r.tracks.NUMVERT, c.numvert);
  }
}

TEST(TrackReader, OriginShiftAndCaptureLabels) {
  // Grid of 48 columns, well in row 21, column 27: cell 987.
  const std::vector<TrackRecord> records = {
      {1, 986, 1, 5.5, 20.0},  // particle 1 ends in the well
      {1, 987, 3, 6.25, 21.0},
      {2, 987, 1, 0.0, 0.0},  // particle 2 passes the well's cell and ends elsewhere
      {2, 988, 3, 1.0, 1.0},
      {3, 500, 3, 2.0, 2.0},    // particle 3 ends elsewhere at once
      {4, 987, 3, -3.0, -4.0},  // particle 4 is released in the well's cell
      {5, 987, 1, 9.0, 9.0},    // particle 5 only passes through
  };
  OpenTrackFile t(track_file(records));
  const selvirn::TrackPlacement place{1000.0, 4000.0, 987};
  const Result r = read_both(t, place);
  ASSERT_EQ(r.ifail, 0) << r.message;
  EXPECT_EQ(r.tracks.ILABEL, (std::vector<int32_t>{1, 0, 0, 1, 0}));
  EXPECT_EQ(r.tracks.NUMVERT, (std::vector<int32_t>{2, 2, 1, 1, 1}));
  ASSERT_EQ(r.tracks.NVERTMAX, 2);
  EXPECT_EQ(r.tracks.XV[0], 1005.5);
  EXPECT_EQ(r.tracks.YV[0], 4020.0);
  EXPECT_EQ(r.tracks.XV[1], 1006.25);
  EXPECT_EQ(r.tracks.YV[1], 4021.0);
  EXPECT_EQ(r.tracks.FIRSTVERT, (std::vector<int64_t>{0, 2, 4, 5, 6}));
  EXPECT_EQ(r.tracks.XV[3], 1001.0);  // particle 2, vertex 2
  EXPECT_EQ(r.tracks.YV[5], 3996.0);  // particle 4, vertex 1
}

TEST(TrackReader, MemoryFollowsTheRecordsNotTheLongestTrack) {
  // One track of 40 000 records and 40 000 tracks of one: padded to the
  // longest track this asked for 2 x 12.8 GB; the file holds 80 000 records.
  std::vector<int32_t> irpt(40000, 1);
  for (int32_t p = 2; p <= 40001; ++p) irpt.push_back(p);
  OpenTrackFile t(track_file_of_release_points(irpt));
  const Result r = read_both(t);
  ASSERT_EQ(r.ifail, 0) << r.message;
  EXPECT_EQ(r.counts.NPART, 40001);
  EXPECT_EQ(r.counts.NVERTMAX, 40000);
  EXPECT_EQ(r.tracks.XV.size(), 80000u);
  EXPECT_EQ(r.tracks.FIRSTVERT.back(), 79999);
}

TEST(TrackReader, FileChangedBetweenThePassesIsRefused) {
  const std::string original = track_file_of_release_points({1, 1, 2, 2, 3});
  const struct {
    const char* name;
    std::string now;
  } cases[] = {
      {"one more particle", original + track_file_of_release_points({4})},
      {"last track longer than any before", original + track_file_of_release_points({3, 3})},
      {"many more records", track_file_of_release_points(std::vector<int32_t>(5000, 9))},
      {"a record fewer", original.substr(0, 4 * 120)},
      {"emptied", ""},
      {"same size, other grouping", track_file_of_release_points({1, 2, 2, 3, 4})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenTrackFile t(original);
    const Result r = read_both(t, {}, [&] { t.dir.write("t.bin", c.now); });
    EXPECT_EQ(r.ifail, 1);
    EXPECT_EQ(r.message, "Error rereading particle tracking file t.bin.");
  }
}

TEST(TrackReader, ReadErrorOfFirstPass) {
  e2e::Workdir dir;
  // A stream open for writing only fails at its first read.
  std::FILE* f = std::fopen(dir.file("t.bin").c_str(), "wb");
  selvirn::TrackCounts counts;
  std::string message;
  EXPECT_EQ(selvirn::count_tracks(f, "t.bin", counts, message), 1);
  EXPECT_EQ(message, "Error reading particle tracking file t.bin.");
  std::fclose(f);
}

TEST(TrackReader, ArraysBeyondAnyAddressSpaceAreRefused) {
  const int64_t i32max = 2147483647;
  const struct {
    const char* name;
    int64_t npart, nvertmax, nrecord;
  } cases[] = {
      {"more doubles than an address space holds", 1, 1, int64_t{1} << 62},
      {"more particles than the writer can take", i32max + 1, 1, i32max + 1},
      {"longer track than the writer can take", 1, i32max + 1, i32max + 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    selvirn::TrackCounts counts{c.npart, c.nvertmax, 1, c.nrecord};
    selvirn::Tracks tracks;
    std::string message;
    EXPECT_EQ(selvirn::allocate_tracks(counts, tracks, message), 1);
    EXPECT_EQ(message, "Memory allocation error.");
    EXPECT_TRUE(tracks.XV.empty());
  }
}

}  // namespace
