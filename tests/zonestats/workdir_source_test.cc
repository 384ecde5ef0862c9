// ZONESTATS straight from an ensemble's work folder: its outputs are those
// it gives from the CSV file `ensemble collect` writes from the same folder,
// byte for byte, with a flow window and with realizations left without a
// result; and it refuses what collect would refuse. The folder is made here
// as ENSEMBLE leaves it (manifest, case, FENTISK's file, result files through
// the format's own writer), with travel times and flows chosen to sit on the
// thresholds and the window's ends only once rounded to the CSV file's
// digits.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/numfmt.h"
#include "common/result_file.h"
#include "common/stochastic_csv.h"
#include "common/work_folder.h"
#include "tests/e2e/harness.h"
#include "tests/mapping/fixtures.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRealizations = 25;  // checkpoints 10, 20 and 25

// A work folder of the small case with every realization's result.
struct Folder {
  e2e::Workdir dir;
  suite::CaseData cd = mapfix::small_case();
  suite::Manifest m;

  Folder() {
    fs::create_directories(dir.file("wd/results"));
    mapfix::write_case(dir, "wd/case.bin", cd);
    dir.write("wd/stochastic.csv", mapfix::stoch_csv(cd, kRealizations));
    mapfix::write_case(dir, "case.bin", cd);
    m.model_name = "wellmodel";
    m.model_type = 'w';
    m.NREAL = kRealizations;
    m.NVERT = cd.NVERT;
    m.NACTIVE = cd.NACTIVE;
    for (const char* name : {"case.bin", "stochastic.csv"}) {
      uint64_t h = 0;
      std::string msg;
      EXPECT_EQ(suite::fingerprint_file(dir.file("wd/" + std::string(name)), h, msg), 0) << msg;
      m.files.emplace_back(name, h);
    }
    std::string msg;
    EXPECT_EQ(suite::write_manifest(dir.file("wd").string(), m, msg), 0) << msg;
    EXPECT_EQ(suite::read_manifest(dir.file("wd").string(), m, msg), 0) << msg;
    for (int32_t r = 1; r <= kRealizations; ++r) {
      EXPECT_EQ(suite::write_result(dir.file("wd").string(), m, result(r), msg), 0) << msg;
    }
  }

  // Realization r: times about the thresholds 100 and 1000, one that is 100
  // only as the CSV file stores it, the markers; a flow that lies on 500
  // only as stored.
  static suite::RealizationResult result(int32_t r) {
    suite::RealizationResult res;
    res.realization = r;
    res.tracker = suite::Tracker::builtin;
    res.flow = r % 5 == 0 ? 499.9999999999 : 300.0 + 37.0 * r;
    const double on_threshold = 100.0000000001;
    res.times = {r % 3 == 0 ? on_threshold : 40.0 * r, r % 4 == 0 ? suite::kNotCaptured : 90.0 + r,
                 r % 7 == 0 ? suite::kNotComputed : 1000.0 - 3.0 * r, suite::kNotCaptured};
    if (r == 6) res.times[3] = 999.99999999999;
    res.missing = r % 7 == 0 ? 1 : 0;
    return res;
  }

  e2e::RunResult zonestats(const std::string& source, const std::string& out,
                           std::vector<std::string> options) const {
    std::vector<std::string> args = {"case.bin", source, out, "--thresholds", "100,1000"};
    args.insert(args.end(), options.begin(), options.end());
    return dir.run("zonestats", args);
  }
};

std::string ogrinfo_of(const e2e::Workdir& dir, const std::string& gpkg) {
  const std::string ogrinfo = "/usr/bin/ogrinfo";
  if (access(ogrinfo.c_str(), X_OK) != 0) return "";
  return dir.run_tool(ogrinfo, {"-al", "-q", gpkg}).out;
}

TEST(ZonestatsWorkFolder, GivesTheOutputsOfTheCollectedCsvFile) {
  const struct {
    const char* name;
    std::vector<std::string> options;
    int32_t removed;  // a realization left without a result, 0 for none
  } cases[] = {
      {"every realization", {}, 0},
      {"a flow window whose end a stored flow lies on", {"--accept-flow", "500:900"}, 0},
      {"a realization without a result", {"--allow-missing"}, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Folder f;
    std::vector<std::string> collect = {"collect", "wd", "done.csv", "delcsv"};
    std::vector<std::string> csv_options = c.options;
    if (c.removed > 0) {
      fs::remove(f.dir.file("wd/" + suite::result_file("", c.removed).substr(1)));
      collect.push_back("--allow-missing");
      csv_options.clear();
    }
    const e2e::RunResult col = f.dir.run("ensemble", collect);
    ASSERT_EQ(col.status, 0) << col.out;
    const e2e::RunResult a = f.zonestats("done.csv", "csv", csv_options);
    ASSERT_EQ(a.status, 0) << a.out;
    const e2e::RunResult b = f.zonestats("wd", "wd", c.options);
    ASSERT_EQ(b.status, 0) << b.out;
    for (const char* file : {"_T100.txt", "_T1000.txt", "_T100.tif", "_T1000.tif", "_summary.csv",
                             "_convergence.csv", "_convergence.png"}) {
      SCOPED_TRACE(file);
      EXPECT_TRUE(f.dir.read(std::string("wd") + file) == f.dir.read(std::string("csv") + file));
    }
    EXPECT_EQ(ogrinfo_of(f.dir, "wd.gpkg"), ogrinfo_of(f.dir, "csv.gpkg"));
  }
}

// The rounding to the CSV file's digits matters here: realization 3's first
// time is 100 only as stored, and counts as captured within 100.
TEST(ZonestatsWorkFolder, TimesCountAsTheCsvFileStoresThem) {
  Folder f;
  const e2e::RunResult r = f.zonestats("wd", "wd", {});
  ASSERT_EQ(r.status, 0) << r.out;
  // Cell 2, the first active one: within 100 in realizations 1, 2 (40, 80)
  // and every third one (100 as stored); 25 computed.
  const std::vector<std::string> p = e2e::lines_of(f.dir.read("wd_T100.txt"));
  int captured = 0;
  for (int32_t r = 1; r <= kRealizations; ++r) captured += r % 3 == 0 || 40 * r <= 100 ? 1 : 0;
  EXPECT_EQ(p[1], suite::gen9(captured / 25.0));
}

TEST(ZonestatsWorkFolder, RefusesWhatCollectWouldRefuse) {
  const struct {
    const char* name;
    void (*spoil)(Folder&);
    std::vector<std::string> options;
    std::string message;
  } cases[] = {
      {"another case file",
       [](Folder& f) {
         suite::CaseData other = f.cd;
         other.HEADMEAN[1] = 11.5;
         mapfix::write_case(f.dir, "case.bin", other);
       },
       {},
       "Work folder wd was not prepared from case file case.bin."},
      {"realizations without a result",
       [](Folder& f) {
         for (const char* r : {"r0000004.res", "r0000005.res", "r0000009.res"}) {
           fs::remove(f.dir.file(std::string("wd/results/") + r));
         }
       },
       {},
       "3 of the 25 realizations of work folder wd have no result: 4-5, 9. Run them (ensemble run "
       "wd), or give --allow-missing to count them as not computed."},
      {"a damaged body behind a sound header",
       [](Folder& f) {
         std::string b = f.dir.read("wd/results/r0000002.res");
         b[b.size() - 3] ^= 0x10;
         f.dir.write("wd/results/r0000002.res", b);
       },
       {"--allow-missing"},
       "Result wd/results/r0000002.res is damaged: its checksum does not match its contents. Run "
       "ensemble run wd to compute it again."},
      {"not a work folder",
       [](Folder& f) { fs::remove(f.dir.file("wd/manifest.txt")); },
       {},
       "Folder wd is not a work folder prepared by this version of ENSEMBLE (see ensemble "
       "prepare)."},
      {"--allow-missing with a CSV file", [](Folder&) {}, {"--allow-missing"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Folder f;
    c.spoil(f);
    const bool csv = c.message.empty();
    if (csv) f.dir.write("done.csv", "");
    const e2e::RunResult r = f.zonestats(csv ? "done.csv" : "wd", "out", c.options);
    EXPECT_EQ(r.status, csv ? 2 : 1) << r.out;
    EXPECT_EQ(e2e::last_message(r.out),
              csv ? "--allow-missing is for a work folder: done.csv is not one, and a completed "
                    "CSV file holds every realization it has."
                  : c.message);
  }
}

}  // namespace
