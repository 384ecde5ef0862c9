// ENSEMBLE with the built-in tracker against the same runs tracked by
// MODFLOW 6: on MODFLOW 6's flows the completed CSV files must be the same
// bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/casefile.h"
#include "ensemble/model_files.h"
#include "ensemble/track_run.h"
#include "tests/e2e/harness.h"

namespace {

namespace fs = std::filesystem;

// For each sample, the flow-only files made from its case must be exactly three, in this order.
// First, mfsim.nam as the fixture's .nopart copy. Second, the model's name file: a fixed OPTIONS
// block (NEWTON, SAVE_FLOWS) followed by the fixture's text from character 35 on. Third, an output
// control file saving the last head and every budget to the model's .hds and .cbc.
TEST(BuiltinTracker, FlowOnlyFiles) {
  const fs::path fixtures = e2e::mf6_fixtures();
  if (fixtures.empty()) GTEST_SKIP() << "no MODFLOW 6 sample runs beside the project";
  for (const std::string name : {"well", "spring"}) {
    SCOPED_TRACE(name);
    e2e::Workdir dir;
    const fs::path src = fixtures / name;
    const std::string model = name + "model";
    suite::CaseData cd;
    std::string msg;
    ASSERT_EQ(suite::read_case_file((src / "case.bin").string(), cd, msg), 0) << msg;
    dir.copy_in(src / "mfsim.nam.nopart");
    dir.copy_in(src / (model + ".nam"));
    const std::vector<ensemble::NamedText> files = ensemble::flow_only_files(cd);
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0], ensemble::NamedText("mfsim.nam", dir.read("mfsim.nam.nopart")));
    EXPECT_EQ(files[1], ensemble::NamedText(model + ".nam",
                                            "BEGIN OPTIONS\n  NEWTON\n  SAVE_FLOWS\nEND OPTIONS\n" +
                                                dir.read(model + ".nam").substr(35)));
    EXPECT_EQ(files[2],
              ensemble::NamedText(model + ".oc",
                                  "BEGIN OPTIONS\n  HEAD FILEOUT " + model +
                                      ".hds\n  BUDGET FILEOUT " + model +
                                      ".cbc\nEND OPTIONS\n\nBEGIN PERIOD 1\n  SAVE HEAD LAST\n  "
                                      "SAVE BUDGET ALL\nEND PERIOD\n"));
  }
}

// The worker passes MODFLOW 6's exit status on, and tracks only after a
// clean exit; a tracking failure is left in the folder for the runner.
TEST(BuiltinTracker, WorkerAfterModflow) {
  const fs::path fixtures = e2e::mf6_fixtures();
  if (fixtures.empty()) GTEST_SKIP() << "no MODFLOW 6 sample runs beside the project";
  const std::string casefile = (fixtures / "well" / "case.bin").string();
  e2e::Workdir dir;
  // /bin/false is run as MODFLOW 6. Its status 1 comes back unchanged and tracking is never tried,
  // so neither travel_times.bin nor tracker.fail is written.
  auto r = dir.run("ensemble", {"track-run", "/bin/false", casefile});
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(dir.exists("travel_times.bin"));
  EXPECT_FALSE(dir.exists("tracker.fail"));
  // wellmodel_por.ref is copied in but no .cbc. After /bin/true exits 0 the tracker starts and
  // fails to open wellmodel.cbc; the worker still returns 0 and leaves the reason in tracker.fail.
  dir.copy_in(fixtures / "well" / "wellmodel_por.ref");
  r = dir.run("ensemble", {"track-run", "/bin/true", casefile});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(dir.read("tracker.fail"), "Cannot open file ./wellmodel.cbc.\n");
  suite::CaseData cd;
  std::string msg;
  ASSERT_EQ(suite::read_case_file(casefile, cd, msg), 0) << msg;
  std::vector<double> times;
  // read_worker_times turns the failure left in the folder into status 1, with tracker.fail's
  // line, line feed dropped, in the message.
  EXPECT_EQ(ensemble::read_worker_times(dir.path().string(), cd, times, msg), 1);
  EXPECT_EQ(msg, "The built-in tracker failed: Cannot open file ./wellmodel.cbc.");
}

// Skips each test unless both mf6 and the sample runs are found. sample() then fills model/ and
// real.csv in a fresh folder, and all() runs the whole study on them.
class BuiltinTrackerRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    mf6_ = e2e::mf6_path();
    fixtures_ = e2e::mf6_fixtures();
    if (mf6_.empty()) GTEST_SKIP() << "no MODFLOW 6 (mf6) on PATH or beside the project";
    if (fixtures_.empty()) GTEST_SKIP() << "no MODFLOW 6 sample runs beside the project";
  }
  // QUORLAN's files of a sample model in model/, and FENTISK's CSV of
  // three realizations of it.
  void sample(const e2e::Workdir& dir, const std::string& name) const {
    fs::create_directory(dir.file("model"));
    for (const auto& e : fs::directory_iterator(fixtures_ / name)) {
      const std::string f = e.path().filename().string();
      // Files ending in _part.bin, .hds or .lst are left out, so what the sample run wrote does
      // not reach model/.
      if (f.ends_with("_part.bin") || f.ends_with(".hds") || f.ends_with(".lst")) continue;
      fs::copy_file(e.path(), dir.file("model") / f);
    }
    const auto r = dir.run("fentisk", {"model/case.bin", "real.csv", "delcsv", "3", "777"});
    ASSERT_EQ(r.status, 0) << r.out;
  }
  e2e::RunResult all(const e2e::Workdir& dir, const std::string& work, const std::string& out,
                     std::vector<std::string> extra) const {
    // Every run uses two jobs, --quiet and delcsv; the extra options go after them.
    std::vector<std::string> args{"all",    "model/case.bin", "real.csv", work,     out,
                                  "delcsv", "--mf6",          mf6_,       "--jobs", "2",
                                  "--quiet"};
    args.insert(args.end(), extra.begin(), extra.end());
    return dir.run("ensemble", args);
  }
  std::string mf6_;
  fs::path fixtures_;
};

// Each sample runs with no travel-time cap and with a cap of 400, both times on MODFLOW 6's flow.
// It is tracked once by MODFLOW 6 in w_mf6 and once by the default tracker in w_builtin, and the
// two completed CSV files must match byte for byte.
TEST_F(BuiltinTrackerRuns, SameCsvAsModflowTracking) {
  for (const std::string name : {"well", "spring"}) {
    for (const std::string stop : {"", "400"}) {
      SCOPED_TRACE(name + " stop " + stop);
      e2e::Workdir dir;
      sample(dir, name);
      std::vector<std::string> extra;
      if (!stop.empty()) extra = {"--max-travel-time", stop};
      extra.insert(extra.end(), {"--flow", "mf6"});
      auto theirs = extra;
      theirs.insert(theirs.end(), {"--tracker", "mf6"});
      auto r = all(dir, "w_mf6", "mf6.csv", theirs);
      ASSERT_EQ(r.status, 0) << r.out;
      r = all(dir, "w_builtin", "builtin.csv", extra);  // the default tracker
      ASSERT_EQ(r.status, 0) << r.out;
      EXPECT_EQ(dir.read("builtin.csv"), dir.read("mf6.csv"));
      // In these tests, byte 24 of a result file tells the trackers apart: 1 after the built-in
      // tracker, 0 after MODFLOW 6's.
      EXPECT_EQ(dir.read("w_builtin/results/r0000001.res")[24], '\1');
    }
  }
}

TEST_F(BuiltinTrackerRuns, OneTrackerPerWorkFolder) {
  e2e::Workdir dir;
  sample(dir, "well");
  auto r = all(dir, "w", "a.csv", {"--tracker", "mf6"});
  ASSERT_EQ(r.status, 0) << r.out;
  // Asking for the other tracker is refused; without a choice the folder's
  // own goes on.
  fs::remove(dir.file("w/results/r0000002.res"));
  r = dir.run("ensemble", {"run", "w", "--mf6", mf6_, "--tracker", "builtin", "--quiet"});
  // Naming builtin for a folder whose first run used mf6 fails with status 1.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Work folder w computes its results with tracker mf6 and flow engine mf6"),
            std::string::npos)
      << r.out;
  r = dir.run("ensemble", {"run", "w", "--mf6", mf6_, "--quiet"});
  ASSERT_EQ(r.status, 0) << r.out;
  // With no tracker given, the run computes realization 2 again with the folder's own tracker, so
  // its byte 24 is 0.
  EXPECT_EQ(dir.read("w/results/r0000002.res")[24], '\0');
  // So does its flow engine.
  r = dir.run("ensemble", {"run", "w", "--mf6", mf6_, "--flow", "builtin", "--quiet"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(e2e::flattened(r.out).find("fixed by its first run; run it with --flow mf6 --tracker "
                                       "mf6, or start its results afresh"),
            std::string::npos)
      << r.out;

  // A result of the other tracker slipped in is refused at collection, and
  // run computes it again with the folder's tracker.
  r = all(dir, "b", "b.csv", {"--flow", "mf6"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(dir.read("b/results/r0000003.res")[24], '\1');
  // Of the same folder's inputs: b holds them under the same fingerprint.
  fs::copy_file(dir.file("b/results/r0000003.res"), dir.file("w/results/r0000003.res"),
                fs::copy_options::overwrite_existing);
  // collect checks which tracker wrote each result and refuses the copied one with status 1.
  r = dir.run("ensemble", {"collect", "w", "c.csv", "delcsv"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Result w/results/r0000003.res was tracked by builtin, but the work "
                       "folder's tracker is mf6."),
            std::string::npos)
      << r.out;
  // run computes realization 3 again with mf6, after which collect gives the very bytes of a.csv.
  r = dir.run("ensemble", {"run", "w", "--mf6", mf6_, "--quiet"});
  ASSERT_EQ(r.status, 0) << r.out;
  r = dir.run("ensemble", {"collect", "w", "c.csv", "delcsv"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(dir.read("c.csv"), dir.read("a.csv"));

  // Full tracks come from MODFLOW 6 alone.
  r = dir.run("ensemble",
              {"prepare", "model/case.bin", "real.csv", "t", "--tracks", "all", "--mf6", mf6_});
  ASSERT_EQ(r.status, 0) << r.out;
  // Either built-in engine, tracker or flow, is refused with status 1 for the folder prepared with
  // --tracks all.
  for (const char* engine : {"--tracker", "--flow"}) {
    r = dir.run("ensemble", {"run", "t", "--mf6", mf6_, engine, "builtin", "--quiet"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(e2e::flattened(r.out).find(
                  "prepared with --tracks all, which only MODFLOW 6's tracking writes; run "
                  "it with --flow mf6 --tracker mf6."),
              std::string::npos)
        << r.out;
  }
}

}  // namespace
