// Result files as every step reads them back: what they belong to, their
// checksum and values no run can give; and the engine record of a work
// folder, fixed once.
#include "ensemble/results.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace {

using ensemble::RealizationResult;

ensemble::Manifest folder(uint64_t fingerprint = 0x1234abcd5678ef90ULL) {
  ensemble::Manifest m;
  m.NACTIVE = 3;
  m.NREAL = 5;
  m.fingerprint = fingerprint;
  return m;
}

RealizationResult result(int32_t r = 3) {
  RealizationResult res;
  res.realization = r;
  res.flow = 812.5;
  res.mf6_seconds = 0.25;
  res.missing = 1;
  res.tracker = ensemble::Tracker::builtin;
  res.times = {12.5, 1.0e30, 1.1e40};
  return res;
}

std::vector<unsigned char> bytes_of(const RealizationResult& res,
                                    const ensemble::Manifest& m = folder()) {
  return ensemble::result_bytes(m, res);
}

// The fault found in the bytes as realization 3 of folder(), or "" when they
// pass.
std::string fault(const std::vector<unsigned char>& b,
                  const ensemble::EngineChoice* engine = nullptr) {
  const ensemble::Manifest m = folder();
  RealizationResult res;
  std::string why;
  const ensemble::ResultOwner owner{m, 3, engine};
  return ensemble::parse_result(b.data(), b.size(), "r3", owner, res, why) == 0 ? "" : why;
}

TEST(ResultFile, WrittenAndReadBack) {
  const std::vector<unsigned char> b = bytes_of(result());
  ASSERT_EQ(b.size(), ensemble::kResultHeadBytes + 3 * 8);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 8), "ENSRES02");
  const ensemble::Manifest m = folder();
  RealizationResult res;
  std::string why;
  ASSERT_EQ(ensemble::parse_result(b.data(), b.size(), "r3", {m, 3, nullptr}, res, why), 0) << why;
  EXPECT_EQ(res.realization, 3);
  EXPECT_EQ(res.flow, 812.5);
  EXPECT_EQ(res.mf6_seconds, 0.25);
  EXPECT_EQ(res.missing, 1);
  EXPECT_EQ(res.tracker, ensemble::Tracker::builtin);
  EXPECT_EQ(res.flow_engine, ensemble::FlowEngine::mf6);
  EXPECT_EQ(res.times, result().times);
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
  auto with = [](const std::function<void(RealizationResult&)>& edit) {
    RealizationResult res = result();
    edit(res);
    return bytes_of(res);
  };
  std::vector<unsigned char> cut = good, longer = good, old = good;
  cut.resize(cut.size() - 8);
  longer.push_back(0);
  old[7] = '1';
  const ensemble::EngineChoice mf6_folder{ensemble::Tracker::mf6, ensemble::FlowEngine::mf6};
  const ensemble::EngineChoice builtin_folder{ensemble::Tracker::builtin,
                                              ensemble::FlowEngine::mf6};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();

  const struct {
    const char* name;
    std::vector<unsigned char> bytes;
    const ensemble::EngineChoice* engine;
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
       "Result r3 is cut short: it holds 96 of the 104 bytes its header announces."},
      {"header cut short", std::vector<unsigned char>(good.begin(), good.begin() + 40), nullptr,
       "Result r3 is cut short: it holds 40 bytes, less than its header."},
      {"longer", longer, nullptr, "Result r3 holds more bytes than its header announces."},
      {"one byte of a travel time", changed(ensemble::kResultHeadBytes + 3, good[83] ^ 1), nullptr,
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
       with([](RealizationResult& r) { r.flow_engine = ensemble::FlowEngine::builtin; }),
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

// What run does with a result that fails: moved aside, never written over,
// and the realization's state follows the files.
TEST(ResultFile, RejectedResultsAreMovedAside) {
  e2e::Workdir dir;
  const std::string wd = dir.path().string();
  const ensemble::Manifest m = folder();
  std::string msg;
  std::filesystem::create_directory(dir.file("results"));
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(ensemble::write_result(wd, m, result(), msg), 0) << msg;
    EXPECT_EQ(ensemble::result_state(wd, {m, 3, nullptr}), ensemble::ResultState::done);
    std::string bytes = dir.read("results/r0000003.res");
    bytes[90] ^= 1;
    dir.write("results/r0000003.res", bytes);
    std::string reason;
    EXPECT_EQ(ensemble::result_state(wd, {m, 3, nullptr}, &reason),
              ensemble::ResultState::rejected);
    EXPECT_EQ(reason, "Result " + wd +
                          "/results/r0000003.res is damaged: its checksum does not match its "
                          "contents.");
    std::string moved;
    ASSERT_EQ(ensemble::reject_result(wd, 3, moved, msg), 0) << msg;
    EXPECT_EQ(moved, wd + "/results/rejected/r0000003.res" + (round == 1 ? "" : ".2"));
    EXPECT_EQ(dir.read(moved.substr(wd.size() + 1)), bytes);
    EXPECT_EQ(ensemble::result_state(wd, {m, 3, nullptr}), ensemble::ResultState::pending);
  }
}

// The first to record the folder's engine fixes it; a second, asking for
// another, learns the first one's.
TEST(EngineRecord, FixedOnce) {
  e2e::Workdir dir;
  const std::string wd = dir.path().string();
  bool found = true;
  ensemble::EngineChoice got;
  std::string msg;
  ASSERT_EQ(ensemble::read_engine_choice(wd, found, got, msg), 0) << msg;
  EXPECT_FALSE(found);
  const ensemble::EngineChoice first{ensemble::Tracker::mf6, ensemble::FlowEngine::mf6};
  const ensemble::EngineChoice second{ensemble::Tracker::builtin, ensemble::FlowEngine::mf6};
  ASSERT_EQ(ensemble::fix_engine_choice(wd, first, got, msg), 0) << msg;
  EXPECT_EQ(got, first);
  ASSERT_EQ(ensemble::fix_engine_choice(wd, second, got, msg), 0) << msg;
  EXPECT_EQ(got, first);
  EXPECT_EQ(dir.read("engine.txt"), "ENSEMBLE engine 1\ntracker mf6\nflow mf6\n");
  EXPECT_EQ(dir.files(), std::vector<std::string>{"engine.txt"});  // no temporary left
  dir.write("engine.txt", "ENSEMBLE engine 1\ntracker maybe\n");
  EXPECT_EQ(ensemble::read_engine_choice(wd, found, got, msg), 1);
  EXPECT_EQ(msg, "File " + wd +
                     "/engine.txt does not say which tracker and flow engine the work folder "
                     "uses. Start its results afresh with ensemble reset " +
                     wd + ".");
}

}  // namespace
