// Result files as every step reads them back: what they belong to, their
// checksum, their body layouts and values no run can give; and the engine
// record of a work folder, fixed once.
#include "common/result_file.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tests/common/result_fixture.h"
#include "tests/e2e/harness.h"

namespace {

using suite::RealizationResult;

using result_fixture::folder;
using result_fixture::result;

// Encodes a result as the writer would for manifest m; passing folder(77) gives the bytes of
// another work folder's result, with a different fingerprint.
std::vector<unsigned char> bytes_of(const RealizationResult& res,
                                    const suite::Manifest& m = folder()) {
  return suite::result_bytes(m, res);
}

// The fault found in the bytes as realization 3 of folder(), or "" when they
// pass.
std::string fault(const std::vector<unsigned char>& b,
                  const suite::EngineChoice* engine = nullptr) {
  const suite::Manifest m = folder();
  RealizationResult res;
  std::string why;
  // The name "r3" is what appears in every fault message as "Result r3"; the cases that test
  // engine agreement pass the folder's choice as engine.
  const suite::ResultOwner owner{m, 3, engine};
  return suite::parse_result(b.data(), b.size(), "r3", owner, res, why) == 0 ? "" : why;
}

// The checksum as the format defines it, computed apart from the writer:
// XXH3 of header bytes 0-71, then the body. Seals bytes a test has edited.
void seal(std::vector<unsigned char>& b) {
  // The checksum sits in header bytes 72-79 and is left out of what it covers, so the covered
  // bytes are 0-71 followed by the body from byte 80; for the fixture's 17-byte body that is 89
  // bytes.
  std::vector<unsigned char> covered(b.begin(), b.begin() + 72);
  covered.insert(covered.end(), b.begin() + 80, b.end());
  uint64_t h = XXH3_64bits(covered.data(), covered.size());
  // Stored least significant byte first, so that an edited buffer passes the checksum again and
  // only the check under test can refuse it.
  for (int i = 0; i < 8; ++i) b[72 + i] = static_cast<unsigned char>(h >> (8 * i));
}

TEST(ResultFile, WrittenAndReadBack) {
  // 97 bytes in all: the 80-byte header, one bitmap byte for the three active cells and the two
  // stored times.
  const std::vector<unsigned char> b = bytes_of(result());
  // The captured layout: a bitmap byte (cells 1 and 3) and two times.
  ASSERT_EQ(b.size(), suite::kResultHeadBytes + 1 + 2 * 8);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 8), "ENSRES02");
  // Byte 56 holds the body layout; 1 is the captured layout, and 2 is refused as unknown further
  // down.
  EXPECT_EQ(b[56], 1);
  // 0x05 sets bits 0 and 2, so cells 1 and 3 carry a time and cell 2 is the one not computed,
  // matching missing == 1.
  EXPECT_EQ(b[80], 0x05);
  const suite::Manifest m = folder();
  RealizationResult res;
  std::string why;
  ASSERT_EQ(suite::parse_result(b.data(), b.size(), "r3", {m, 3, nullptr}, res, why), 0) << why;
  EXPECT_EQ(res.realization, 3);
  EXPECT_EQ(res.flow, 812.5);
  EXPECT_EQ(res.mf6_seconds, 0.25);
  EXPECT_EQ(res.missing, 1);
  EXPECT_EQ(res.tracker, suite::Tracker::builtin);
  EXPECT_EQ(res.flow_engine, suite::FlowEngine::mf6);
  EXPECT_EQ(res.times, result().times);
}

// Both body layouts give back the very doubles written, bit for bit,
// whatever the count of cells against the bitmap's bytes and whichever
// cells are captured; the captured layout takes an eighth of a byte a cell
// and 8 bytes a captured one.
TEST(ResultFile, BodyLayoutsGiveBackTheSameDoubles) {
  // The largest double below the marker must still be stored as a time, while 1.0e30 itself leaves
  // its cell out of the captured body; 1.1e40 is stored like any other time.
  const double below_marker = std::nextafter(1.0e30, 0.0);
  const double nc = 1.1e40, no = 1.0e30;
  const struct {
    const char* name;
    std::vector<double> times;
  } cases[] = {
      {"one captured", {3.5}},
      {"one not captured", {no}},
      {"seven", {no, 1.0, no, 2.0, no, 3.0, no}},
      {"eight, none captured", std::vector<double>(8, no)},
      {"nine, all captured", {0.0, -0.0, 5e-324, below_marker, 1.0, 2.0, 3.0, nc, 4.0}},
      {"seventeen", {no, no, no, no, no, no, no, no, 7.25, no, no, no, no, no, no, no, nc}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    suite::Manifest m = folder();
    // The manifest's active cell count must equal the number of times, or parsing refuses the
    // result for its cell count.
    m.NACTIVE = static_cast<int32_t>(c.times.size());
    RealizationResult res = result();
    // Zero keeps every case valid whatever its count of markers, since more missing particles than
    // not-computed times is refused.
    res.missing = 0;
    res.times = c.times;
    std::size_t stored = 0;
    // Only the 1.0e30 marker is left out of the captured body, so only it is not counted here.
    for (double t : c.times) stored += t == no ? 0 : 1;
    for (suite::ResultLayout layout : {suite::ResultLayout::dense, suite::ResultLayout::captured}) {
      const std::vector<unsigned char> b = suite::result_bytes(m, res, layout);
      // For "seventeen": dense takes 8 x 17 = 136 body bytes; captured takes (17 + 7) / 8 = 3
      // bitmap bytes plus 8 x 2 stored times = 19.
      EXPECT_EQ(b.size(), suite::kResultHeadBytes + (layout == suite::ResultLayout::dense
                                                         ? 8 * c.times.size()
                                                         : (c.times.size() + 7) / 8 + 8 * stored));
      RealizationResult back;
      std::string why;
      ASSERT_EQ(suite::parse_result(b.data(), b.size(), "r3", {m, 3, nullptr}, back, why), 0)
          << why;
      ASSERT_EQ(back.times.size(), c.times.size());
      // memcmp compares bits, so 0.0 against -0.0 and the subnormal 5e-324 must come back exactly;
      // == would pass -0.0 for 0.0.
      EXPECT_EQ(std::memcmp(back.times.data(), c.times.data(), 8 * c.times.size()), 0);
    }
  }
}

// A captured body that disagrees with its bitmap is refused, even sealed
// with a good checksum: the same times must have one encoding only.
TEST(ResultFile, CapturedBodyMustAgreeWithItsBitmap) {
  const std::vector<unsigned char> good = bytes_of(result());  // bitmap 0x05, two times
  // Each edited copy is sealed again, so the checksum holds and only the check of body against
  // bitmap can refuse it.
  auto edited = [&](const std::function<void(std::vector<unsigned char>&)>& edit) {
    std::vector<unsigned char> b = good;
    edit(b);
    seal(b);
    return b;
  };
  auto body_bytes = [](std::vector<unsigned char>& b) {
    // Rewrites the body length announced in header bytes 64-71 (the size past the 80-byte header),
    // so a body that has grown or shrunk does not fail as cut short or too long first.
    const uint64_t n = b.size() - 80;
    for (int i = 0; i < 8; ++i) b[64 + i] = static_cast<unsigned char>(n >> (8 * i));
  };
  const std::string disagrees = "Result r3 has a body that does not agree with its layout.";
  const struct {
    const char* name;
    std::vector<unsigned char> bytes;
    std::string fault;
  } cases[] = {
      {"sealed again, unchanged", edited([](auto&) {}), ""},
      {"a spare bit set", edited([](auto& b) { b[80] |= 0x80; }), disagrees},
      {"a third time announced, not there", edited([](auto& b) { b[80] = 0x07; }), disagrees},
      {"a time more than announced", edited([&](auto& b) {
         // The bitmap now announces one time, but both stored times stay in the body.
         b[80] = 0x01;
         body_bytes(b);
       }),
       disagrees},
      {"the marker stored", edited([](auto& b) {
         const double no = 1.0e30;
         uint64_t u = 0;
         std::memcpy(&u, &no, 8);
         // Overwrites the first stored time, bytes 81-88 just after the bitmap byte, with the
         // marker, which the captured layout must never store.
         for (int i = 0; i < 8; ++i) b[81 + i] = static_cast<unsigned char>(u >> (8 * i));
       }),
       disagrees},
      {"no room for the bitmap", edited([&](auto& b) {
         // Drops the whole body, so not even the single bitmap byte that three cells need is left.
         b.resize(80);
         body_bytes(b);
       }),
       disagrees},
      {"an unknown layout", edited([](auto& b) { b[56] = 2; }),
       "Result r3 has a layout this version of ENSEMBLE does not read."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fault(c.bytes), c.fault);
  }
}

// The header alone, as ZONESTATS looks at every flow before it reads the
// times: everything but the checksum and the body is checked.
TEST(ResultFile, HeaderAloneGivesTheFlow) {
  e2e::Workdir dir;
  const std::string wd = dir.path().string();
  const suite::Manifest m = folder();
  std::string msg;
  // write_result puts files under the results folder, which has to exist first.
  std::filesystem::create_directory(dir.file("results"));
  ASSERT_EQ(suite::write_result(wd, m, result(), msg), 0) << msg;
  RealizationResult head;
  std::string reason;
  // Only the header is read: head.times stays empty while the flow and tracker are filled in.
  EXPECT_EQ(suite::result_head_state(wd, {m, 3, nullptr}, &reason, &head), suite::ResultState::done)
      << reason;
  EXPECT_EQ(head.flow, 812.5);
  EXPECT_EQ(head.tracker, suite::Tracker::builtin);
  EXPECT_TRUE(head.times.empty());
  // A damaged body passes here and fails the whole check.
  std::string bytes = dir.read("results/r0000003.res");
  // Byte 90 lies inside the second stored time (bytes 89-96). The header-only check skips the
  // checksum and still reports done, while result_state reads the whole file and refuses it.
  bytes[90] ^= 1;
  dir.write("results/r0000003.res", bytes);
  EXPECT_EQ(suite::result_head_state(wd, {m, 3, nullptr}, &reason, &head),
            suite::ResultState::done);
  EXPECT_EQ(suite::result_state(wd, {m, 3, nullptr}), suite::ResultState::rejected);
  // Another folder's, a missing and a failed realization.
  EXPECT_EQ(suite::result_head_state(wd, {folder(77), 3, nullptr}, &reason, &head),
            suite::ResultState::rejected);
  EXPECT_EQ(reason, "Result " + wd +
                        "/results/r0000003.res belongs to another work folder, one prepared from "
                        "other inputs or options.");
  // Realization 4 has no file at all, which is pending rather than a fault.
  EXPECT_EQ(suite::result_head_state(wd, {m, 4, nullptr}, &reason, &head),
            suite::ResultState::pending);
  // A recorded failure is reported as failed, with the failure's own message given back as the
  // reason.
  ASSERT_EQ(suite::write_failure(wd, 5, "MODFLOW 6 stopped.", msg), 0);
  EXPECT_EQ(suite::result_head_state(wd, {m, 5, nullptr}, &reason, &head),
            suite::ResultState::failed);
  EXPECT_EQ(reason, "MODFLOW 6 stopped.");
}

// Damaged, swapped, foreign and impossible results, each refused with what
// is wrong with it.
TEST(ResultFile, RefusedWithTheirFault) {
  const std::vector<unsigned char> good = bytes_of(result());
  auto changed = [&](std::size_t at, unsigned char v) {
    std::vector<unsigned char> b = good;
    b[at] = v;
    return b;
  };
  // with re-encodes through the writer, so the checksum is valid and only the value checks refuse;
  // changed edits a single byte of good bytes and leaves the checksum stale.
  auto with = [](const std::function<void(RealizationResult&)>& edit) {
    RealizationResult res = result();
    edit(res);
    return bytes_of(res);
  };
  std::vector<unsigned char> cut = good, longer = good, old = good;
  // Dropping the last 8 bytes leaves 89 of the 97 that the header announces.
  cut.resize(cut.size() - 8);
  longer.push_back(0);
  // Byte 7 is the last digit of the "ENSRES02" tag, so this gives "ENSRES01"; setting byte 6 gives
  // "ENSRES12", read as format 12.
  old[7] = '1';
  const suite::EngineChoice mf6_folder{suite::Tracker::mf6, suite::FlowEngine::mf6};
  // The fixture result was tracked by builtin with flow engine mf6, so builtin_folder agrees with
  // it and mf6_folder differs in the tracker only.
  const suite::EngineChoice builtin_folder{suite::Tracker::builtin, suite::FlowEngine::mf6};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();

  const struct {
    const char* name;
    std::vector<unsigned char> bytes;
    const suite::EngineChoice* engine;
    std::string fault;
  } cases[] = {
      {"good", good, nullptr, ""},
      {"good, of the folder's engine", good, &builtin_folder, ""},
      {"not a result", std::vector<unsigned char>(good.size(), 'x'), nullptr,
       "Result r3 is not a result file of ENSEMBLE."},
      {"empty", {}, nullptr, "Result r3 is not a result file of ENSEMBLE."},
      {"earlier format", old, nullptr,
       "Result r3 was written by an earlier version of ENSEMBLE and holds no fingerprint or "
       "checksum to check it by."},
      {"later format", changed(6, '1'), nullptr,
       "Result r3 was written by a later version of ENSEMBLE (result format 12)."},
      {"cut short", cut, nullptr,
       "Result r3 is cut short: it holds 89 of the 97 bytes its header announces."},
      {"header cut short", std::vector<unsigned char>(good.begin(), good.begin() + 40), nullptr,
       "Result r3 is cut short: it holds 40 bytes, less than its header."},
      {"longer", longer, nullptr, "Result r3 holds more bytes than its header announces."},
      {"one byte of a travel time", changed(suite::kResultHeadBytes + 3, good[83] ^ 1), nullptr,
       "Result r3 is damaged: its checksum does not match its contents."},
      {"one byte of the flow", changed(45, good[45] ^ 0x10), nullptr,
       "Result r3 is damaged: its checksum does not match its contents."},
      {"the realization number", changed(12, 4), nullptr,
       "Result r3 is damaged: its checksum does not match its contents."},
      {"the checksum", changed(75, good[75] ^ 0xff), nullptr,
       "Result r3 is damaged: its checksum does not match its contents."},
      {"another realization's", bytes_of(result(4)), nullptr,
       "Result r3 is the result of realization 4, not of realization 3."},
      {"another folder's", bytes_of(result(), folder(77)), nullptr,
       "Result r3 belongs to another work folder, one prepared from other inputs or options."},
      {"other tracker", good, &mf6_folder,
       "Result r3 was tracked by builtin, but the work folder's tracker is mf6."},
      {"other flow engine",
       with([](RealizationResult& r) { r.flow_engine = suite::FlowEngine::builtin; }),
       &builtin_folder,
       "Result r3 was computed with flow engine builtin, but the work folder's flow engine is "
       "mf6."},
      {"fewer cells", with([](RealizationResult& r) { r.times.pop_back(); }), nullptr,
       "Result r3 holds the travel times of 2 cells, not of the 3 active cells of the work "
       "folder."},
      {"time NaN", with([&](RealizationResult& r) { r.times[1] = nan; }), nullptr,
       "Result r3 holds values no run can give: The travel time of particle 2 is NaN, which no "
       "run can give."},
      {"negative time", with([](RealizationResult& r) { r.times[0] = -5.0; }), nullptr,
       "Result r3 holds values no run can give: The travel time of particle 1 is -5.00000000, "
       "which no run can give."},
      {"time among the markers", with([](RealizationResult& r) { r.times[0] = 5.0e35; }), nullptr,
       "Result r3 holds values no run can give: The travel time of particle 1 is "
       "5.000000000E+35, which no run can give."},
      {"time infinite", with([&](RealizationResult& r) { r.times[2] = inf; }), nullptr,
       "Result r3 holds values no run can give: The travel time of particle 3 is Infinity, which "
       "no run can give."},
      {"flow NaN", with([&](RealizationResult& r) { r.flow = nan; }), nullptr,
       "Result r3 holds values no run can give: The simulated flow is NaN, which no run can "
       "give."},
      {"flow a marker", with([](RealizationResult& r) { r.flow = 1.1e40; }), nullptr,
       "Result r3 holds values no run can give: The simulated flow is 1.100000000E+40, which no "
       "run can give."},
      {"more missing than not computed", with([](RealizationResult& r) { r.missing = 2; }), nullptr,
       "Result r3 holds values no run can give: 2 particles are counted without a termination "
       "record, but 1 travel times are marked not computed."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fault(c.bytes, c.engine), c.fault);
  }
}

// The first to record the folder's engine fixes it; a second, asking for
// another, learns the first one's.
TEST(EngineRecord, FixedOnce) {
  e2e::Workdir dir;
  const std::string wd = dir.path().string();
  // found starts true so that the read can be seen to clear it when no engine.txt exists.
  bool found = true;
  suite::EngineChoice got;
  std::string msg;
  ASSERT_EQ(suite::read_engine_choice(wd, found, got, msg), 0) << msg;
  EXPECT_FALSE(found);
  const suite::EngineChoice first{suite::Tracker::mf6, suite::FlowEngine::mf6};
  const suite::EngineChoice second{suite::Tracker::builtin, suite::FlowEngine::mf6};
  ASSERT_EQ(suite::fix_engine_choice(wd, first, got, msg), 0) << msg;
  EXPECT_EQ(got, first);
  // Asking for a different choice still succeeds and returns 0, but got gives back the first
  // choice, which the file keeps.
  ASSERT_EQ(suite::fix_engine_choice(wd, second, got, msg), 0) << msg;
  EXPECT_EQ(got, first);
  EXPECT_EQ(dir.read("engine.txt"), "ENSEMBLE engine 1\ntracker mf6\nflow mf6\n");
  EXPECT_EQ(dir.files(), std::vector<std::string>{"engine.txt"});  // no temporary left
  // A tracker value the reader does not know, and no flow line, make the record unreadable: it
  // returns 1 and tells the user to reset the folder's results.
  dir.write("engine.txt", "ENSEMBLE engine 1\ntracker maybe\n");
  EXPECT_EQ(suite::read_engine_choice(wd, found, got, msg), 1);
  EXPECT_EQ(msg, "File " + wd +
                     "/engine.txt does not say which tracker and flow engine the work folder "
                     "uses. Start its results afresh with ensemble reset " +
                     wd + ".");
}

}  // namespace
