// ENSEMBLE run as users run it: the built program in a temporary folder,
// QUORLAN and FENTISK making its inputs, real MODFLOW 6 doing the runs (the
// tests that need it skip where it is not installed), MIRVOTH reading what it
// wrote.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/ensemble/example_models.h"
#include "tests/selvirn/track_bytes.h"

namespace {

namespace fs = std::filesystem;

// A well model of 39 x 48 cells, 1284 of them active: small enough for
// MODFLOW 6 to run it in a fraction of a second with cells of 32 m. extra
// goes into the CONTROL block.
std::string well_control(std::string_view extra = {}, int cell_width = 32) {
  return R"(START MODEL_BOUNDARY_HEADS
  START VERTICES
    0   400   62   60   64   1.0
    500   10   60   58   62   1.0
    1300   100   55   53   57   0.8
    1510   700   52   50   54   0.8
    1000   1250   56   54   58   1.2
    300   1100   60.5   58.5   62.5   1.2
  END VERTICES
END MODEL_BOUNDARY_HEADS
START WELL
  WELL_X 820
  WELL_Y 610
  WELL_TOP_ELEV 56
  DRAWDOWN_MIN 1
  DRAWDOWN_MAX 5
  WELL_DIAMETER 0.3
  WELL_RATE 800
END WELL
START BACKGROUND_HYDRAULIC_PROPERTIES
  K_BACK_MEAN 15
  K_BACK_LOGSTDEV 0.4
  K_BACK_MIN 2
  K_BACK_MAX 80
  POR_BACK_MEAN 0.25
  POR_BACK_STDEV 0.04
  POR_BACK_MIN 0.15
  POR_BACK_MAX 0.35
  THICKNESS 25
END BACKGROUND_HYDRAULIC_PROPERTIES
START SPATIAL_HETEROGENEITY
  K_MUL_LOGSTDEV 0.3
  K_MIN 1
  K_MAX 120
  POR_ADD_STDEV 0.02
  POR_MIN 0.1
  POR_MAX 0.4
END SPATIAL_HETEROGENEITY
START SPATIAL_CORRELATION
  AHMAX  300  100  600  uniform
  HANIS  2  1  3  uniform
  BEARING  45  0  90  normal  15
END SPATIAL_CORRELATION
START CONTROL
  GRID_CELL_WIDTH )" +
         std::to_string(cell_width) + "\n" + std::string(extra) + "END CONTROL\n";
}

constexpr int kActive = 1284;

// QUORLAN's model and FENTISK's realizations of the small well model.
void make_inputs(const e2e::Workdir& dir, int nreal, std::string_view extra = {}) {
  dir.write("control.txt", well_control(extra));
  ASSERT_EQ(dir.run("quorlan", {"control.txt", "case.bin"}).status, 0);
  ASSERT_EQ(dir.run("fentisk", {"case.bin", "stoch.csv", "delcsv", std::to_string(nreal)}).status,
            0);
}

// A stand-in for MODFLOW 6: a shell script.
std::string fake_mf6(const e2e::Workdir& dir, std::string_view name, std::string_view body) {
  dir.write(name, "#!/bin/sh\n" + std::string(body));
  fs::permissions(dir.file(name), fs::perms::owner_all, fs::perm_options::add);
  return dir.file(name).string();
}

// A process that still runs: one that exists and is not a zombie waiting for
// whoever adopted it to reap it.
bool alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  const std::size_t paren = text.rfind(')');
  return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] != 'Z';
}

// Waits until done() holds, for at most `seconds`: a killed process takes a
// moment to go, and a loaded machine makes every step slow.
template <class Done>
bool eventually(Done&& done, double seconds = 30.0) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Whether every process has ended.
bool all_ended(const std::vector<pid_t>& pids) {
  return eventually([&] {
    for (pid_t p : pids) {
      if (alive(p)) return false;
    }
    return true;
  });
}

std::vector<pid_t> pids_in(const std::string& text) {
  std::vector<pid_t> pids;
  std::istringstream in(text);
  long p = 0;
  while (in >> p) pids.push_back(static_cast<pid_t>(p));
  return pids;
}

// Starts ENSEMBLE in the run directory without waiting for it, its screen
// into the file `screen`; returns its pid.
pid_t start_ensemble(const e2e::Workdir& dir, const std::vector<std::string>& args,
                     const std::string& screen) {
  const std::string exe = e2e::program_path("ensemble");
  std::vector<char*> argv{const_cast<char*>(exe.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(99);
    if (!freopen(screen.c_str(), "w", stdout)) _exit(99);
    execv(exe.c_str(), argv.data());
    _exit(99);
  }
  return child;
}

// The run folders in a scratch folder, by name.
std::vector<std::string> folders_in(const fs::path& scratch) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(scratch, ec)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// What a stand-in for MODFLOW 6 starts and leaves behind: a child in its own
// process group and one that left it with setsid, each writing its pid into
// a file of the run folder before it becomes a long sleep; the script waits
// until both are written and adds them to the file `pids`.
std::string children_left_behind(const std::string& pids) {
  return "sh -c 'echo $$ > a.pid; exec sleep 120' &\n"
         "setsid sh -c 'echo $$ > b.pid; exec sleep 120' &\n"
         "while [ ! -s a.pid ] || [ ! -s b.pid ]; do sleep 0.01; done\n"
         "cat a.pid b.pid >> " +
         pids + "\n";
}

// Wrong arguments end with status 2, so that scripts see them fail.
TEST(Ensemble, UsageOnWrongCommandLines) {
  e2e::Workdir dir;
  for (std::vector<std::string> args : {std::vector<std::string>{},
                                        {"frobnicate"},
                                        {"run"},
                                        {"run", "wd", "--jobs"},
                                        {"run", "wd", "--jobs", "two"},
                                        {"run", "wd", "--task", "1"},
                                        {"status", "a", "b"},
                                        {"reset"},
                                        {"collect", "wd", "out.csv", "maybe"},
                                        {"prepare", "c", "s", "w", "--tracks", "some"},
                                        {"prepare", "c", "s", "w", "--seed", "5"},
                                        {"prepare", "c", "--realizations", "4", "s", "w"},
                                        {"prepare", "c", "--realizations", "many", "w"},
                                        {"slurm", "wd", "--tasks"},
                                        {"run", "wd", "--bogus"}}) {
    SCOPED_TRACE(args.empty() ? "(none)" : args[0] + " ...");
    const e2e::RunResult r = dir.run("ensemble", args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(
        r.out.rfind(e2e::banner("ENSEMBLE") + " ENSEMBLE is run using one of the commands: \n", 0),
        0u)
        << r.out;
  }
  // Values that read but make no sense: their message, and status 2 too.
  for (std::vector<std::string> args : {std::vector<std::string>{"run", "wd", "--jobs", "0"},
                                        {"slurm", "wd", "--time", "0"},
                                        {"prepare", "c", "--realizations", "0", "w"}}) {
    SCOPED_TRACE(args[0] + " " + args[2]);
    const e2e::RunResult r = dir.run("ensemble", args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out.find("ENSEMBLE is run using"), std::string::npos) << r.out;
  }
}

// Faults found before any run, each one clear line and exit status 1.
TEST(Ensemble, RefusesBadInputsAndChangedWorkFolders) {
  e2e::Workdir dir;
  // Realizations of the same model on a coarser and a finer grid first,
  // then the inputs whose model files stay.
  for (int width : {40, 30}) {
    const std::string name = "other" + std::to_string(width);
    dir.write(name + ".ctl", well_control({}, width));
    ASSERT_EQ(dir.run("quorlan", {name + ".ctl", name + ".case"}).status, 0);
    ASSERT_EQ(dir.run("fentisk", {name + ".case", name + ".csv", "delcsv", "3"}).status, 0);
  }
  make_inputs(dir, 3);
  const std::string mf6 = fake_mf6(dir, "fake-mf6", "exit 0\n");
  fs::create_directory(dir.file("empty"));

  const e2e::RunResult prepared =
      dir.run("ensemble", {"prepare", "case.bin", "stoch.csv", "wd", "--mf6", mf6});
  ASSERT_EQ(prepared.status, 0) << prepared.out;
  // A study drawn in place too large for a CSV file: prepared without a
  // single realization run (only the first is drawn, to check the case).
  const e2e::RunResult big = dir.run("ensemble", {"prepare", "case.bin", "--realizations", "10001",
                                                  "--seed", "9", "big", "--mf6", mf6});
  ASSERT_EQ(big.status, 0) << big.out;
  ASSERT_EQ(dir.run("ensemble",
                    {"run", "wd", "--flow", "mf6", "--mf6", mf6, "--task", "0", "--tasks", "3"})
                .status,
            1);  // every run fails: the stand-in writes no listing

  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string message;
    int status = 1;
  };
  const std::vector<Case> cases = {
      {"no MODFLOW 6",
       {"prepare", "case.bin", "stoch.csv", "wd2", "--mf6", "./no-such-mf6"},
       "MODFLOW 6 (./no-such-mf6) was not found. Install MODFLOW 6 and put mf6 on PATH, or give "
       "its path with --mf6."},
      {"CSV of a case with fewer cells",
       {"prepare", "case.bin", "other40.csv", "wd2", "--mf6", mf6},
       "File other40.csv does not fit case file case.bin: it holds fewer rows than FENTISK "
       "writes for that case."},
      {"CSV of a case with more cells",
       {"prepare", "case.bin", "other30.csv", "wd2", "--mf6", mf6},
       "File other30.csv does not fit case file case.bin: it holds more rows than FENTISK writes "
       "for that case."},
      {"model files missing",
       {"prepare", "case.bin", "stoch.csv", "wd2", "--mf6", mf6, "--model-dir", "empty"},
       "Cannot open file empty/mfsim.nam.part: the MODFLOW 6 files QUORLAN wrote for case "
       "case.bin are expected in empty (see --model-dir)."},
      {"work folder that cannot be made",
       {"prepare", "case.bin", "stoch.csv", "stoch.csv/wd", "--mf6", mf6},
       "Cannot create folder stoch.csv/wd."},
      {"work folder prepared with other options",
       {"prepare", "case.bin", "stoch.csv", "wd", "--mf6", mf6, "--max-travel-time", "100"},
       "Folder wd is not empty and was not prepared from these inputs with these options. Give a "
       "new or empty work folder."},
      {"not a work folder",
       {"status", "empty"},
       "Folder empty is not a work folder prepared by this version of ENSEMBLE (see ensemble "
       "prepare)."},
      {"a drawn work folder prepared from another seed",
       {"prepare", "case.bin", "--realizations", "10001", "big", "--mf6", mf6},
       "Folder big is not empty and was not prepared from these inputs with these options. Give "
       "a new or empty work folder."},
      {"collect of more realizations than a CSV file can be read back with",
       {"collect", "big", "out.csv", "delcsv"},
       "Work folder big holds 10001 realizations: a CSV file of more than 10000 cannot be read "
       "back, as its readers take at most 10000 values a row. Summarise the study with zonestats "
       "on the work folder itself: zonestats casefile big outbase --thresholds T1,T2,..."},
      {"collect with missing realizations",
       {"collect", "wd", "out.csv", "delcsv"},
       "3 of 3 realizations have no result: 1-3. Run them (ensemble run), or collect with "
       "--allow-missing."},
      {"task out of range",
       {"run", "wd", "--mf6", mf6, "--task", "3", "--tasks", "3"},
       "--task must be from 0 to one less than --tasks.",
       2},
      {"MODFLOW 6's tracking on the built-in flow",
       {"run", "wd", "--flow", "builtin", "--tracker", "mf6"},
       "MODFLOW 6's tracking (--tracker mf6) runs in MODFLOW 6's flow simulation; give --flow "
       "mf6 with it."},
      {"MODFLOW 6 missing where it runs",
       {"run", "wd", "--flow", "mf6", "--mf6", "./no-such-mf6"},
       "MODFLOW 6 (./no-such-mf6) was not found. Install MODFLOW 6 and put mf6 on PATH, or give "
       "its path with --mf6."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const e2e::RunResult r = dir.run("ensemble", c.args);
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_EQ(e2e::last_message(r.out), c.message) << r.out;
  }

  // The first task's realization failed and is shown with its reason; the
  // others are pending.
  const e2e::RunResult status = dir.run("ensemble", {"status", "wd"});
  EXPECT_EQ(status.status, 0);
  EXPECT_NE(status.out.find(" - done: 0, failed: 1, pending: 2\n"
                            "   failed realization 1: MODFLOW 6 wrote no mfsim.lst.\n"
                            "   pending realizations: 2-3\n"),
            std::string::npos)
      << status.out;

  // An input changed after preparing is noticed by every later step.
  { std::ofstream(dir.file("wd/inputs.bin"), std::ios::binary | std::ios::app) << 'x'; }
  for (const char* step : {"status", "run", "collect"}) {
    SCOPED_TRACE(step);
    std::vector<std::string> args = {step, "wd"};
    if (std::string(step) == "collect") args.insert(args.end(), {"out.csv", "delcsv"});
    const e2e::RunResult r = dir.run("ensemble", args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(e2e::last_message(r.out),
              "File wd/inputs.bin has changed since the work folder was prepared. Prepare a new "
              "work folder.");
  }
}

// A run that outlives its timeout is stopped with its whole process group,
// retried, and recorded as failed.
TEST(Ensemble, TimeoutStopsTheProcessGroup) {
  e2e::Workdir dir;
  make_inputs(dir, 1);
  const std::string pids = dir.file("pids").string();
  const std::string mf6 =
      fake_mf6(dir, "slow-mf6", "sleep 60 &\necho $$ $! >> " + pids + "\nwait\n");
  ASSERT_EQ(dir.run("ensemble", {"prepare", "case.bin", "stoch.csv", "wd", "--mf6", mf6}).status,
            0);
  const auto start = std::chrono::steady_clock::now();
  const e2e::RunResult r =
      dir.run("ensemble", {"run", "wd", "--flow", "mf6", "--mf6", mf6, "--timeout", "0.5",
                           "--retries", "1", "--jobs", "2"});
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(r.status, 1);
  EXPECT_LT(seconds, 20.0);
  EXPECT_NE(r.out.find("   realization 1: MODFLOW 6 ran longer than the timeout of 0.500000000 s "
                       "and was stopped.\n"),
            std::string::npos)
      << r.out;
  const std::vector<pid_t> started = pids_in(dir.read("pids"));
  EXPECT_EQ(started.size(), 4u);  // two attempts, a shell and its sleep each
  EXPECT_TRUE(all_ended(started));
  EXPECT_EQ(dir.run("ensemble", {"status", "wd"}).out.find(" - done: 0, failed: 1, pending: 0") ==
                std::string::npos,
            false);
}

// ENSEMBLE killed outright: no process of its runs survives it (each level
// dies with the one above it, and the worker ends what MODFLOW 6 started,
// also what left its group), and the next run removes the run folders it
// left. Folders kept on purpose stay.
TEST(Ensemble, KilledRunLeavesNoProcessAndNextRunRemovesItsFolders) {
  e2e::Workdir dir;
  make_inputs(dir, 2);
  const std::string pids = dir.file("pids").string();
  const std::string slow = fake_mf6(
      dir, "slow-mf6", children_left_behind(pids) + "echo $PPID $$ >> " + pids + "\nwait\n");
  const std::string quick = fake_mf6(dir, "quick-mf6", "exit 0\n");
  ASSERT_EQ(dir.run("ensemble", {"prepare", "case.bin", "stoch.csv", "wd", "--mf6", slow}).status,
            0);
  const pid_t run =
      start_ensemble(dir, {"run", "wd", "--flow", "mf6", "--mf6", slow, "--jobs", "2"}, "run.out");
  ASSERT_GE(run, 0);
  // Both realizations running: a worker, the script and its two children each.
  const bool started = eventually([&] { return pids_in(dir.read("pids")).size() >= 8; }, 60.0);
  kill(run, SIGKILL);
  int st = 0;
  ASSERT_EQ(waitpid(run, &st, 0), run);
  ASSERT_TRUE(started) << dir.read("run.out");
  const std::vector<pid_t> left = pids_in(dir.read("pids"));
  EXPECT_EQ(left.size(), 8u);
  EXPECT_TRUE(all_ended(left));
  const fs::path scratch = dir.file("wd/scratch");
  EXPECT_EQ(folders_in(scratch).size(), 2u);

  // The next run removes them; failed run folders it keeps stay through the
  // run after it.
  const e2e::RunResult next =
      dir.run("ensemble", {"run", "wd", "--mf6", quick, "--retries", "0", "--keep", "failed"});
  EXPECT_EQ(next.status, 1);  // the stand-in writes no listing
  EXPECT_NE(next.out.find(" - removed 2 run folders of runs that ended without cleaning up\n"),
            std::string::npos)
      << next.out;
  const std::vector<std::string> kept = folders_in(scratch);
  EXPECT_EQ(kept.size(), 2u);
  const e2e::RunResult last = dir.run("ensemble", {"run", "wd", "--mf6", quick, "--retries", "0"});
  EXPECT_EQ(last.status, 1);
  EXPECT_EQ(last.out.find(" - removed"), std::string::npos) << last.out;
  EXPECT_EQ(folders_in(scratch), kept);
}

// A MODFLOW 6 that ends normally but leaves processes running, in its group
// and out of it: none of them outlives the run, with either tracker.
TEST(Ensemble, NothingModflowLeavesBehindOutlivesTheRun) {
  e2e::Workdir dir;
  make_inputs(dir, 1);
  const std::string pids = dir.file("pids").string();
  const std::string mf6 = fake_mf6(dir, "leaving-mf6", children_left_behind(pids) + "exit 0\n");
  for (const char* tracker : {"mf6", "builtin"}) {
    SCOPED_TRACE(tracker);
    const std::string wd = std::string("wd_") + tracker;
    dir.write("pids", "");
    ASSERT_EQ(dir.run("ensemble", {"prepare", "case.bin", "stoch.csv", wd, "--mf6", mf6}).status,
              0);
    const e2e::RunResult r = dir.run("ensemble", {"run", wd, "--flow", "mf6", "--mf6", mf6,
                                                  "--tracker", tracker, "--retries", "0"});
    EXPECT_EQ(r.status, 1);  // no listing
    const std::vector<pid_t> left = pids_in(dir.read("pids"));
    EXPECT_EQ(left.size(), 2u);
    EXPECT_TRUE(all_ended(left));
  }
}

class WithModflow6 : public testing::Test {
 protected:
  void SetUp() override {
    mf6_ = e2e::mf6_path();
    if (mf6_.empty()) GTEST_SKIP() << "MODFLOW 6 (mf6) is not installed here";
  }
  std::string mf6_;
};

// The completed file is the same bytes whatever the number of realizations
// at a time, the split into tasks and the order the tasks ran in. Full
// tracks, for mapping a realization's paths, give the same times as
// MODFLOW 6's tracking of the termination records alone.
TEST_F(WithModflow6, CompletedFileIndependentOfJobsAndTasks) {
  e2e::Workdir dir;
  make_inputs(dir, 4);
  const e2e::RunResult one =
      dir.run("ensemble", {"all", "case.bin", "stoch.csv", "wd1", "one.csv", "nodelcsv", "--mf6",
                           mf6_, "--flow", "mf6", "--tracker", "mf6", "--jobs", "1"});
  ASSERT_EQ(one.status, 0) << one.out;

  ASSERT_EQ(dir.run("ensemble", {"prepare", "case.bin", "stoch.csv", "wd2", "--mf6", mf6_}).status,
            0);
  for (const char* task : {"2", "0", "1"}) {
    const e2e::RunResult r =
        dir.run("ensemble", {"run", "wd2", "--mf6", mf6_, "--flow", "mf6", "--tracker", "mf6",
                             "--task", task, "--tasks", "3", "--jobs", "1"});
    ASSERT_EQ(r.status, 0) << r.out;
  }
  ASSERT_EQ(dir.run("ensemble", {"collect", "wd2", "tasks.csv", "nodelcsv"}).status, 0);

  ASSERT_EQ(dir.run("ensemble", {"all", "case.bin", "stoch.csv", "wd4", "tracks.csv", "nodelcsv",
                                 "--mf6", mf6_, "--tracks", "all", "--keep", "all", "--jobs", "3"})
                .status,
            0);

  const std::string csv = dir.read("one.csv");
  EXPECT_EQ(dir.read("tasks.csv"), csv);
  EXPECT_EQ(dir.read("tracks.csv"), csv);
}

// The same with the built-in flow engine, which needs no MODFLOW 6, and
// through restarted flow workers: a worker started afresh for a realization
// (after a timeout or a crash stopped the last one) repeats the analysis and
// gives the same bits as one that has solved others before it.
TEST(Ensemble, BuiltinCompletedFileIndependentOfJobsTasksAndRestarts) {
  e2e::Workdir dir;
  make_inputs(dir, 4);
  const std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", dir.path().c_str(), 1);  // nothing on this path looks for MODFLOW 6
  const e2e::RunResult one = dir.run(
      "ensemble", {"all", "case.bin", "stoch.csv", "wd1", "one.csv", "nodelcsv", "--jobs", "1"});
  ::setenv("PATH", saved_path.c_str(), 1);
  ASSERT_EQ(one.status, 0) << one.out;
  EXPECT_NE(one.out.find(" - realizations 1 to 4: 0 already done, 4 to run, 1 at a time, by the "
                         "built-in flow solver\n"),
            std::string::npos)
      << one.out;

  ASSERT_EQ(dir.run("ensemble", {"prepare", "case.bin", "stoch.csv", "wd2"}).status, 0);
  for (const char* task : {"2", "0", "1"}) {
    const e2e::RunResult r =
        dir.run("ensemble", {"run", "wd2", "--task", task, "--tasks", "3", "--jobs", "1"});
    ASSERT_EQ(r.status, 0) << r.out;
  }
  ASSERT_EQ(dir.run("ensemble", {"collect", "wd2", "tasks.csv", "nodelcsv"}).status, 0);

  ASSERT_EQ(dir.run("ensemble", {"prepare", "case.bin", "stoch.csv", "wd3"}).status, 0);
  ASSERT_EQ(dir.run("ensemble", {"run", "wd3", "--jobs", "3"}).status, 0);
  ASSERT_EQ(dir.run("ensemble", {"collect", "wd3", "jobs.csv", "nodelcsv"}).status, 0);

  // Workers driven by hand, as the pool drives them: one of them after
  // another realization, the others fresh, in another order.
  ASSERT_EQ(dir.run("ensemble", {"prepare", "case.bin", "stoch.csv", "wd4"}).status, 0);
  const std::string worker = e2e::program_path("ensemble") + " flow-worker wd4";
  for (const char* realizations : {"4\\n2\\n", "3\\n", "1\\n"}) {
    const e2e::RunResult r =
        dir.run_tool("/bin/sh", {"-c", "printf '" + std::string(realizations) + "' | " + worker});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::string expected = "ready\n";
    for (const char* c = realizations; *c != '\0'; c += 3)
      expected += "done " + std::string(1, *c) + "\n";
    EXPECT_EQ(r.out, expected);
  }
  ASSERT_EQ(dir.run("ensemble", {"collect", "wd4", "workers.csv", "nodelcsv"}).status, 0);

  const std::string csv = dir.read("one.csv");
  EXPECT_EQ(dir.read("tasks.csv"), csv);
  EXPECT_EQ(dir.read("jobs.csv"), csv);
  EXPECT_EQ(dir.read("workers.csv"), csv);

  // FENTISK's rows come first, unchanged; then the flow and one row per
  // active cell.
  const std::string fentisk = dir.read("stoch.csv");
  ASSERT_EQ(csv.compare(0, fentisk.size(), fentisk), 0);
  const std::vector<std::string> added = e2e::lines_of(csv.substr(fentisk.size()));
  ASSERT_EQ(added.size(), 1u + kActive);
  EXPECT_EQ(added[0].rfind("sim_wflow,", 0), 0u);
  EXPECT_EQ(added[1].rfind("tcell", 0), 0u);

  // nodelcsv never overwrites; delcsv replaces.
  const e2e::RunResult again = dir.run("ensemble", {"collect", "wd2", "one.csv", "nodelcsv"});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(e2e::last_message(again.out),
            "File one.csv already exists; give delcsv to replace it.");
  dir.write("one.csv", "x");
  EXPECT_EQ(dir.run("ensemble", {"collect", "wd2", "one.csv", "delcsv"}).status, 0);
  EXPECT_EQ(dir.read("one.csv"), csv);

  // A worker asked for a realization the folder lacks gives up at once.
  const e2e::RunResult bad = dir.run_tool("/bin/sh", {"-c", "printf '9\\n' | " + worker});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out,
            "ready\nerror The pool asked for realization \"9\", which the work folder lacks.\n");
}

// A study drawn in place gives the very completed file of the CSV route:
// FENTISK's file of the same count and seed, prepared, run and collected;
// the work folder keeps neither FENTISK's file nor the inputs' records. A
// well model whose seed is given negative (FENTISK and prepare take its
// magnitude), run in two tasks; and the spring example, with the default
// seed, through ensemble all.
TEST_F(WithModflow6, DrawnStudyGivesTheBytesOfTheCsvRoute) {
  {
    SCOPED_TRACE("well");
    e2e::Workdir dir;
    dir.write("control.txt", well_control());
    ASSERT_EQ(dir.run("quorlan", {"control.txt", "case.bin"}).status, 0);
    ASSERT_EQ(dir.run("fentisk", {"case.bin", "stoch.csv", "delcsv", "5", "-4242"}).status, 0);
    ASSERT_EQ(dir.run("ensemble", {"all", "case.bin", "stoch.csv", "wcsv", "csv.csv", "delcsv",
                                   "--mf6", mf6_, "--quiet"})
                  .status,
              0);
    const e2e::RunResult p = dir.run("ensemble", {"prepare", "case.bin", "--realizations", "5",
                                                  "--seed", "4242", "wd", "--mf6", mf6_});
    ASSERT_EQ(p.status, 0) << p.out;
    EXPECT_NE(p.out.find(" - work folder wd prepared: 5 realizations of wellmodel drawn in place "
                         "from seed 4242, 1284 active cells.\n"),
              std::string::npos)
        << p.out;
    EXPECT_FALSE(dir.exists("wd/stochastic.csv"));
    EXPECT_FALSE(dir.exists("wd/inputs.bin"));
    for (const char* task : {"1", "0"}) {
      const e2e::RunResult r = dir.run("ensemble", {"run", "wd", "--mf6", mf6_, "--task", task,
                                                    "--tasks", "2", "--jobs", "2", "--quiet"});
      ASSERT_EQ(r.status, 0) << r.out;
    }
    ASSERT_EQ(dir.run("ensemble", {"collect", "wd", "drawn.csv", "nodelcsv"}).status, 0);
    EXPECT_TRUE(dir.read("drawn.csv") == dir.read("csv.csv"));
  }
  {
    SCOPED_TRACE("spring");
    e2e::Workdir dir;
    ensemble_test::build_example(dir, "spring");
    if (HasFatalFailure()) return;
    ASSERT_EQ(dir.run("fentisk", {"case.bin", "stoch.csv", "delcsv", "2"}).status, 0);
    ASSERT_EQ(dir.run("ensemble", {"all", "case.bin", "stoch.csv", "wcsv", "csv.csv", "delcsv",
                                   "--mf6", mf6_, "--quiet"})
                  .status,
              0);
    const e2e::RunResult r = dir.run("ensemble", {"all", "case.bin", "--realizations", "2", "wd",
                                                  "drawn.csv", "delcsv", "--mf6", mf6_, "--quiet"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(dir.read("drawn.csv") == dir.read("csv.csv"));
  }
}

// A solve that does not converge ends "normally" under CONTINUE; a damaged
// input makes MODFLOW 6 stop. Both are failures with their reason, and
// collect marks the failed realization not computed when allowed to.
TEST_F(WithModflow6, FailedRunsAreRecordedWithTheirReason) {
  {
    e2e::Workdir dir;
    make_inputs(dir, 1, "  OUTER_MAXIMUM 1\n  INNER_MAXIMUM 1\n");
    const e2e::RunResult r =
        dir.run("ensemble", {"all", "case.bin", "stoch.csv", "wd", "out.csv", "delcsv", "--mf6",
                             mf6_, "--flow", "mf6", "--retries", "0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("   realization 1: The flow solution did not converge (mfsim.lst reports "
                         "a convergence failure).\n"),
              std::string::npos)
        << r.out;
  }
  e2e::Workdir dir;
  make_inputs(dir, 3);
  // A negative conductivity in the first active cell (31) of realization 2,
  // written into its run folder behind ENSEMBLE's back (prepare refuses it
  // in the CSV file): MODFLOW 6 refuses it.
  const std::string damaging = fake_mf6(dir, "damaging-mf6",
                                        "case \"$(basename \"$PWD\")\" in r0000002-*)\n"
                                        "  sed -i '31s/.*/-5.00000000/' wellmodel_k.ref ;;\n"
                                        "esac\n"
                                        "exec " +
                                            mf6_ + "\n");
  const e2e::RunResult r =
      dir.run("ensemble", {"all", "case.bin", "stoch.csv", "wd", "out.csv", "delcsv", "--mf6",
                           damaging, "--flow", "mf6", "--retries", "0", "--keep", "failed"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("   realization 2: MODFLOW 6 stopped with exit status 2: 1. Hydraulic "
                       "property K is <= 0 for cell (1,1,31) -5.00000\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(fs::exists(dir.file("wd/scratch")) && !fs::is_empty(dir.file("wd/scratch")), true);

  const e2e::RunResult c =
      dir.run("ensemble", {"collect", "wd", "out.csv", "delcsv", "--allow-missing"});
  ASSERT_EQ(c.status, 0) << c.out;
  const std::vector<std::string> out = e2e::lines_of(dir.read("out.csv"));
  const std::vector<std::string> flow_row = {out.end() - kActive - 1, out.end() - kActive};
  EXPECT_NE(flow_row[0].find(",1.100000000E+40,"), std::string::npos) << flow_row[0];
}

// Ctrl-C stops ENSEMBLE's MODFLOW 6 processes and keeps every finished
// result; the next run does only what is left, and the result is the same as
// that of a run never stopped.
TEST_F(WithModflow6, InterruptedRunResumes) {
  e2e::Workdir dir;
  make_inputs(dir, 6);
  const std::string pids = dir.file("pids").string();
  const std::string wrapped =
      fake_mf6(dir, "slow-mf6", "echo $$ >> " + pids + "\nsleep 0.3\nexec " + mf6_ + "\n");
  ASSERT_EQ(dir.run("ensemble", {"prepare", "case.bin", "stoch.csv", "wd", "--mf6", mf6_}).status,
            0);

  const pid_t child = start_ensemble(
      dir, {"run", "wd", "--flow", "mf6", "--mf6", wrapped, "--jobs", "2"}, "run.out");
  ASSERT_GE(child, 0);
  // Interrupt once the first results are in.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < give_up) {
    int results = 0;
    if (fs::exists(dir.file("wd/results"))) {
      for (const auto& e : fs::directory_iterator(dir.file("wd/results"))) {
        results += e.path().extension() == ".res" ? 1 : 0;
      }
    }
    if (results >= 1) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(child, SIGINT);
  int st = 0;
  ASSERT_EQ(waitpid(child, &st, 0), child);
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 1);
  const std::string screen = dir.read("run.out");
  EXPECT_NE(screen.find("Interrupted by SIGINT: "), std::string::npos) << screen;
  EXPECT_TRUE(all_ended(pids_in(dir.read("pids"))));

  const e2e::RunResult status = dir.run("ensemble", {"status", "wd"});
  EXPECT_EQ(status.out.find(" - done: 6,"), std::string::npos) << status.out;

  const e2e::RunResult rest = dir.run("ensemble", {"run", "wd", "--mf6", mf6_, "--flow", "mf6"});
  ASSERT_EQ(rest.status, 0) << rest.out;
  EXPECT_EQ(rest.out.find(" 0 already done"), std::string::npos) << rest.out;
  ASSERT_EQ(dir.run("ensemble", {"collect", "wd", "resumed.csv", "delcsv"}).status, 0);

  ASSERT_EQ(dir.run("ensemble", {"all", "case.bin", "stoch.csv", "wd2", "whole.csv", "delcsv",
                                 "--mf6", mf6_, "--flow", "mf6"})
                .status,
            0);
  EXPECT_EQ(dir.read("resumed.csv"), dir.read("whole.csv"));
}

// The flow workers of a run: their process ids, from the children of the
// pool (a worker is this program run as "ensemble flow-worker ...").
std::vector<pid_t> flow_workers_of(pid_t pool) {
  std::vector<pid_t> out;
  std::ifstream children("/proc/" + std::to_string(pool) + "/task/" + std::to_string(pool) +
                         "/children");
  for (long p = 0; children >> p;) {
    std::ifstream cmd("/proc/" + std::to_string(p) + "/cmdline");
    std::string text((std::istreambuf_iterator<char>(cmd)), std::istreambuf_iterator<char>());
    if (text.find(std::string("flow-worker") + '\0') != std::string::npos) {
      out.push_back(static_cast<pid_t>(p));
    }
  }
  return out;
}

// Starts `ensemble run wd [extra]` in the background, its screen to run.out;
// returns its pid.
pid_t start_run(const e2e::Workdir& dir, const std::vector<std::string>& extra) {
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(99);
    if (!freopen("run.out", "w", stdout)) _exit(99);
    const std::string exe = e2e::program_path("ensemble");
    std::vector<std::string> words = {exe, "run", "wd"};
    words.insert(words.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(99);
  }
  return child;
}

int results_in(const e2e::Workdir& dir) {
  int results = 0;
  if (fs::exists(dir.file("wd/results"))) {
    for (const auto& e : fs::directory_iterator(dir.file("wd/results"))) {
      results += e.path().extension() == ".res" ? 1 : 0;
    }
  }
  return results;
}

// The built-in flow engine's workers stop as MODFLOW 6 processes do: a
// worker that crashes, or outlives the timeout, costs the attempt at its
// realization and is replaced; Ctrl-C stops them all and keeps every result.
// Whatever happened on the way, the completed file is that of a run never
// disturbed. (Cells of 8 m: a realization takes long enough to be caught.)
TEST(Ensemble, BuiltinWorkersStoppedAndReplaced) {
  e2e::Workdir dir;
  dir.write("control.txt", well_control({}, 8));
  ASSERT_EQ(dir.run("quorlan", {"control.txt", "case.bin"}).status, 0);
  ASSERT_EQ(dir.run("fentisk", {"case.bin", "stoch.csv", "delcsv", "12"}).status, 0);
  ASSERT_EQ(dir.run("ensemble", {"prepare", "case.bin", "stoch.csv", "wd"}).status, 0);

  // Every attempt outlives a timeout of 10 ms.
  e2e::RunResult r = dir.run("ensemble", {"run", "wd", "--jobs", "2", "--task", "0", "--tasks", "6",
                                          "--timeout", "0.01", "--retries", "1", "--quiet"});
  EXPECT_EQ(r.status, 1);
  for (const char* n : {"1", "2"}) {
    EXPECT_NE(r.out.find("   realization " + std::string(n) +
                         ": The computation ran longer than the timeout of 1.000000000E-02 s "
                         "and was stopped.\n"),
              std::string::npos)
        << r.out;
  }
  EXPECT_NE(r.out.find(" - realizations done: 0 of 2, failed: 2\n"), std::string::npos);
  fs::remove_all(dir.file("wd/results"));

  // The worker killed once it has computed a realization (one at a time: a
  // worker that dies before it is set up would end the run); then the run
  // interrupted.
  const pid_t pool = start_run(dir, {"--jobs", "1"});
  ASSERT_GT(pool, 0);
  bool killed = false;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < give_up && results_in(dir) < 4) {
    if (!killed && results_in(dir) >= 1) {
      const std::vector<pid_t> workers = flow_workers_of(pool);
      if (!workers.empty()) killed = kill(workers.front(), SIGKILL) == 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const std::vector<pid_t> workers = flow_workers_of(pool);
  kill(pool, SIGINT);
  int st = 0;
  ASSERT_EQ(waitpid(pool, &st, 0), pool);
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_TRUE(killed);
  EXPECT_EQ(WEXITSTATUS(st), 1);
  const std::string screen = dir.read("run.out");
  EXPECT_NE(screen.find("Interrupted by SIGINT:"), std::string::npos) << screen;
  EXPECT_TRUE(all_ended(workers));

  r = dir.run("ensemble", {"run", "wd", "--jobs", "2"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find(" 0 already done"), std::string::npos) << r.out;
  ASSERT_EQ(dir.run("ensemble", {"collect", "wd", "resumed.csv", "delcsv"}).status, 0);
  ASSERT_EQ(
      dir.run("ensemble", {"all", "case.bin", "stoch.csv", "wd2", "whole.csv", "delcsv"}).status,
      0);
  EXPECT_TRUE(dir.read("resumed.csv") == dir.read("whole.csv"));
}

// The whole chain on both shipped examples, into capture probabilities,
// where MODFLOW 6 is not installed.
TEST(Ensemble, ExamplesIntoMirvoth) {
  for (const char* model : {"well", "spring"}) {
    SCOPED_TRACE(model);
    e2e::Workdir dir;
    ensemble_test::build_example(dir, model);
    if (HasFatalFailure()) return;
    ASSERT_EQ(dir.run("fentisk", {"case.bin", "stoch.csv", "delcsv", "2"}).status, 0);
    const e2e::RunResult r =
        dir.run("ensemble", {"all", "case.bin", "stoch.csv", "wd", "done.csv", "delcsv", "--jobs",
                             "2", "--max-travel-time", "36500"});
    ASSERT_EQ(r.status, 0) << r.out;
    const e2e::RunResult m =
        dir.run("mirvoth", {"case.bin", "done.csv", "3650", "prob.txt", "prob"});
    ASSERT_EQ(m.status, 0) << m.out;
    const std::vector<std::string> prob = e2e::lines_of(dir.read("prob.txt"));
    int positive = 0;
    for (const std::string& p : prob) positive += p != "0.00000000" ? 1 : 0;
    EXPECT_GT(positive, 0);
  }
}

// ---- Nothing on disk is taken on trust.

int exit_status_of(pid_t pid) {
  int st = 0;
  if (waitpid(pid, &st, 0) != pid) return -1;
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Damaged, swapped, foreign results and those of an earlier version: status
// names each with its fault, collect refuses them, and run keeps them aside
// and computes them again, to the bytes of the untouched study.
TEST_F(WithModflow6, ResultsThatFailTheirCheckAreRunAgain) {
  e2e::Workdir dir;
  make_inputs(dir, 4);
  ASSERT_EQ(dir.run("ensemble", {"all", "case.bin", "stoch.csv", "wd", "good.csv", "delcsv",
                                 "--mf6", mf6_, "--quiet"})
                .status,
            0);
  // The same case drawn from another seed, in a work folder of its own.
  ASSERT_EQ(dir.run("fentisk", {"case.bin", "other.csv", "delcsv", "4", "2222"}).status, 0);
  ASSERT_EQ(dir.run("ensemble", {"all", "case.bin", "other.csv", "wo", "other_done.csv", "delcsv",
                                 "--mf6", mf6_, "--quiet"})
                .status,
            0);

  std::string damaged = dir.read("wd/results/r0000002.res");
  damaged[damaged.size() - 5] ^= 0x01;  // one bit of a travel time
  dir.write("wd/results/r0000002.res", damaged);
  dir.write("wd/results/r0000003.res", dir.read("wd/results/r0000001.res"));
  dir.write("wd/results/r0000001.res", dir.read("wo/results/r0000001.res"));
  std::string old = dir.read("wd/results/r0000004.res");
  old[7] = '1';  // as an earlier version's file begins
  dir.write("wd/results/r0000004.res", old);
  const std::vector<std::string> faults = {
      "Result wd/results/r0000001.res belongs to another work folder, one prepared from other "
      "inputs or options.",
      "Result wd/results/r0000002.res is damaged: its checksum does not match its contents.",
      "Result wd/results/r0000003.res is the result of realization 1, not of realization 3.",
      "Result wd/results/r0000004.res was written by an earlier version of ENSEMBLE and holds no "
      "fingerprint or checksum to check it by."};

  e2e::RunResult r = dir.run("ensemble", {"status", "wd"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find(" - done: 0, failed: 0, rejected: 4, pending: 0\n"), std::string::npos)
      << r.out;
  for (std::size_t k = 0; k < faults.size(); ++k) {
    EXPECT_NE(r.out.find("   rejected realization " + std::to_string(k + 1) + ": " + faults[k]),
              std::string::npos)
        << r.out;
  }

  r = dir.run("ensemble", {"collect", "wd", "out.csv", "delcsv"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(e2e::last_message(r.out),
            "4 of 4 realizations have a result that fails its check: 1-4 (see above). Run them "
            "(ensemble run keeps the rejected files in wd/results/rejected), or collect with "
            "--allow-missing.");
  for (const std::string& f : faults) EXPECT_NE(r.out.find(" - " + f + "\n"), std::string::npos);
  EXPECT_FALSE(dir.exists("out.csv"));

  r = dir.run("ensemble", {"run", "wd", "--mf6", mf6_, "--quiet"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(
      r.out.find(" - " + faults[1] + " Moved to wd/results/rejected/r0000002.res; run again.\n"),
      std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(": 0 already done, 4 to run"), std::string::npos) << r.out;
  EXPECT_EQ(dir.read("wd/results/rejected/r0000002.res"), damaged);
  EXPECT_EQ(dir.read("wd/results/rejected/r0000004.res"), old);
  r = dir.run("ensemble", {"collect", "wd", "out.csv", "delcsv"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(dir.read("out.csv") == dir.read("good.csv"));
}

// One MODFLOW 6 track record: particle irpt in cell icell.
std::string track_record(int32_t irpt, int32_t icell, int32_t istatus, int32_t ireason, double t) {
  using selvirn_test::le32;
  using selvirn_test::le64;
  std::string s = le32(1) + le32(1) + le32(2) + le32(1) + le32(irpt) + le32(1) + le32(icell);
  s += le32(0) + le32(istatus) + le32(ireason) + le64(0.0) + le64(t) + le64(100.0) + le64(200.0);
  s += le64(40.0) + std::string(40, ' ');
  return s;
}

// A stand-in for MODFLOW 6 that ends "normally", with a flow, and leaves the
// file track.bin of the test's folder as its track file.
std::string track_mf6(const e2e::Workdir& dir) {
  return fake_mf6(dir, "track-mf6",
                  "echo ' Normal termination of simulation.' > mfsim.lst\n"
                  "printf 'time,WELL\\n1.0,-800.0\\n' > wellmodel_well.drn.obs.csv\n"
                  "cp '" +
                      dir.file("track.bin").string() + "' wellmodel_part.bin\n");
}

// A MODFLOW 6 that says it ended normally is not believed on its word: a
// track file that is none, or in which no particle ended, fails the run
// with the reason; one in which some ended gives their times.
TEST(Ensemble, TrackFilesThatAreNoneFailTheRun) {
  e2e::Workdir dir;
  make_inputs(dir, 1);
  const std::string mf6 = track_mf6(dir);
  std::string noise(4 * 120, '\0');
  std::mt19937 bits(20);
  for (char& c : noise) c = static_cast<char>(bits() & 0xff);
  const struct {
    const char* name;
    std::string track;
    std::string reason;  // "" for a run that succeeds
  } cases[] = {
      {"random bytes", noise, "The track file is not one of this model: its record 1 "},
      {"no termination record", track_record(1, 31, 1, 1, 3.0) + track_record(2, 32, 1, 1, 5.0),
       "The track file holds no termination record: no particle of the 1284 was tracked to its "
       "end."},
      {"one particle ended", track_record(1, 31, 1, 1, 3.0) + track_record(1, 32, 2, 3, 9.0), ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string wd = "wd" + std::to_string(++n);
    dir.write("track.bin", c.track);
    ASSERT_EQ(dir.run("ensemble", {"prepare", "case.bin", "stoch.csv", wd, "--mf6", mf6}).status,
              0);
    const e2e::RunResult r =
        dir.run("ensemble", {"run", wd, "--mf6", mf6, "--tracker", "mf6", "--retries", "0"});
    const e2e::RunResult status = dir.run("ensemble", {"status", wd});
    if (c.reason.empty()) {
      EXPECT_EQ(r.status, 0) << r.out;
      EXPECT_NE(r.out.find(" - in 1 realizations some particles have no termination record; "
                           "their cells are marked not computed\n"),
                std::string::npos)
          << r.out;
      EXPECT_NE(status.out.find(" - done: 1, failed: 0, pending: 0\n"), std::string::npos);
      continue;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(" - realizations done: 0 of 1, failed: 1\n   realization 1: " + c.reason),
              std::string::npos)
        << r.out;
    EXPECT_NE(status.out.find("   failed realization 1: " + c.reason), std::string::npos)
        << status.out;
  }
}

// The first run fixes the folder's tracker: a run naming the other is refused
// before it computes anything, a run naming none keeps to it, and reset frees
// it. Of two first runs at once, one wins.
TEST(Ensemble, OneTrackerPerWorkFolderFixedByTheFirstRun) {
  e2e::Workdir dir;
  make_inputs(dir, 2);
  dir.write("track.bin", track_record(1, 32, 2, 3, 9.0));
  const std::string mf6 = track_mf6(dir);
  ASSERT_EQ(dir.run("ensemble", {"prepare", "case.bin", "stoch.csv", "wd", "--mf6", mf6}).status,
            0);
  e2e::RunResult r = dir.run("ensemble", {"run", "wd", "--mf6", mf6, "--tracker", "mf6"});
  ASSERT_EQ(r.status, 0) << r.out;
  fs::remove(dir.file("wd/results/r0000002.res"));

  r = dir.run("ensemble", {"run", "wd", "--mf6", mf6, "--tracker", "builtin"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(e2e::last_message(r.out),
            "Work folder wd computes its results with tracker mf6 and flow engine mf6, fixed by "
            "its first run; run it with --flow mf6 --tracker mf6, or start its results afresh "
            "with ensemble reset wd.");
  EXPECT_EQ(r.out.find("realizations 1 to 2"), std::string::npos) << r.out;
  EXPECT_FALSE(dir.exists("wd/results/r0000002.res"));
  EXPECT_FALSE(dir.exists("wd/results/r0000002.fail"));

  r = dir.run("ensemble", {"run", "wd", "--mf6", mf6});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(": 1 already done, 1 to run"), std::string::npos) << r.out;
  r = dir.run("ensemble", {"status", "wd"});
  EXPECT_NE(r.out.find(" - tracker mf6, flow engine mf6 (fixed by its first run)\n"
                       " - done: 2, failed: 0, pending: 0\n"),
            std::string::npos)
      << r.out;

  r = dir.run("ensemble", {"reset", "wd"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(" - work folder wd: 2 files of results, failures and rejected results "
                       "deleted;"),
            std::string::npos)
      << r.out;
  EXPECT_FALSE(dir.exists("wd/results"));
  EXPECT_FALSE(dir.exists("wd/engine.txt"));
  r = dir.run("ensemble", {"status", "wd"});
  EXPECT_NE(r.out.find(" - done: 0, failed: 0, pending: 2\n"), std::string::npos) << r.out;

  // Two first runs at once, each from a folder of its own, asking for
  // different trackers: exactly one is refused.
  e2e::Workdir a, b;
  const std::string wd = dir.file("wd").string();
  e2e::RunResult ra, rb;
  std::thread ta([&] { ra = a.run("ensemble", {"run", wd, "--mf6", mf6, "--tracker", "mf6"}); });
  std::thread tb([&] {
    rb = b.run("ensemble", {"run", wd, "--mf6", mf6, "--tracker", "builtin"});
  });
  ta.join();
  tb.join();
  const std::string refused = "fixed by its first run; run it with --flow";
  EXPECT_EQ((e2e::last_message(ra.out).find(refused) != std::string::npos) +
                (e2e::last_message(rb.out).find(refused) != std::string::npos),
            1)
      << ra.out << rb.out;

  // A folder of full tracks is refused the built-in tracker before anything
  // is fixed.
  ASSERT_EQ(dir.run("ensemble",
                    {"prepare", "case.bin", "stoch.csv", "t", "--mf6", mf6, "--tracks", "all"})
                .status,
            0);
  r = dir.run("ensemble", {"run", "t", "--mf6", mf6, "--tracker", "builtin"});
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(dir.exists("t/engine.txt"));
}

// SIGTERM, as a scheduler sends it to cancel a job or at its time limit,
// stops the run like Ctrl-C: the running realizations stay pending, whether
// it reaches ENSEMBLE alone or every process of the job, MODFLOW 6 first. A
// MODFLOW 6 stopped from outside while ENSEMBLE goes on is a failed run.
TEST(Ensemble, SigtermLeavesRunningRealizationsPending) {
  e2e::Workdir dir;
  make_inputs(dir, 4);
  const std::string pids = dir.file("pids").string();
  const std::string mf6 = fake_mf6(dir, "slow-mf6", "echo $$ >> " + pids + "\nexec sleep 30\n");
  ASSERT_EQ(dir.run("ensemble", {"prepare", "case.bin", "stoch.csv", "wd", "--mf6", mf6}).status,
            0);
  auto started = [&](std::size_t n) {
    return eventually([&] { return dir.exists("pids") && pids_in(dir.read("pids")).size() >= n; });
  };
  enum class Send { ensemble, all, mf6_alone };
  const struct {
    const char* name;
    Send send;
  } cases[] = {{"to ENSEMBLE", Send::ensemble},
               {"to every process, MODFLOW 6 first", Send::all},
               {"to MODFLOW 6 alone", Send::mf6_alone}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(dir.run("ensemble", {"reset", "wd"}).status, 0);
    fs::remove(dir.file("pids"));
    const pid_t ensemble = start_ensemble(
        dir, {"run", "wd", "--mf6", mf6, "--tracker", "mf6", "--retries", "0", "--jobs", "2"},
        "run.out");
    ASSERT_TRUE(started(2));
    const std::vector<pid_t> first = pids_in(dir.read("pids"));
    if (c.send != Send::ensemble) {
      for (pid_t p : first) kill(p, SIGTERM);
    }
    if (c.send == Send::all) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      kill(ensemble, SIGTERM);
    }
    if (c.send == Send::ensemble) kill(ensemble, SIGTERM);
    if (c.send == Send::mf6_alone) {
      // Both are recorded as failed, and the next two start; then Ctrl-C.
      ASSERT_TRUE(started(4));
      kill(ensemble, SIGINT);
    }
    EXPECT_EQ(exit_status_of(ensemble), 1);
    const std::string screen = dir.read("run.out");
    const std::string status = dir.run("ensemble", {"status", "wd"}).out;
    EXPECT_TRUE(all_ended(pids_in(dir.read("pids"))));
    if (c.send == Send::mf6_alone) {
      EXPECT_NE(screen.find("Interrupted by SIGINT: 2 running realizations were stopped and"),
                std::string::npos)
          << screen;
      EXPECT_NE(status.find(" - done: 0, failed: 2, pending: 2\n"
                            "   failed realization 1: MODFLOW 6 was ended by signal 15.\n"),
                std::string::npos)
          << status;
      continue;
    }
    EXPECT_NE(screen.find("Interrupted by SIGTERM: 2 running realizations were stopped and"),
              std::string::npos)
        << screen;
    EXPECT_NE(status.find(" - done: 0, failed: 0, pending: 4\n"), std::string::npos) << status;
  }
}

// The completed file never goes into the work folder, however its name
// reaches there: it would replace the folder's own inputs.
TEST(Ensemble, CollectNeverWritesIntoTheWorkFolder) {
  e2e::Workdir dir;
  make_inputs(dir, 1);
  const std::string mf6 = fake_mf6(dir, "fake-mf6", "exit 0\n");
  ASSERT_EQ(dir.run("ensemble", {"prepare", "case.bin", "stoch.csv", "wd", "--mf6", mf6}).status,
            0);
  fs::create_directory_symlink("wd", dir.file("link"));
  fs::create_symlink("wd/stochastic.csv", dir.file("alias.csv"));
  fs::create_hard_link(dir.file("wd/stochastic.csv"), dir.file("hard.csv"));
  const std::string input = dir.read("wd/stochastic.csv");
  auto inside = [](const std::string& name) {
    return "File " + name +
           " lies inside the work folder wd, whose files ENSEMBLE keeps to itself: write the "
           "completed file elsewhere.";
  };
  const struct {
    std::string outcsv;
    std::string message;
  } cases[] = {
      {"wd/stochastic.csv", inside("wd/stochastic.csv")},
      {"wd/../wd/stochastic.csv", inside("wd/../wd/stochastic.csv")},
      {"./wd/completed.csv", inside("./wd/completed.csv")},
      {"link/stochastic.csv", inside("link/stochastic.csv")},
      {"alias.csv", inside("alias.csv")},
      {"hard.csv",
       "File hard.csv is the same file as wd/stochastic.csv of the work folder: write the "
       "completed file elsewhere."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outcsv);
    const e2e::RunResult r =
        dir.run("ensemble", {"collect", "wd", c.outcsv, "delcsv", "--allow-missing"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(e2e::last_message(r.out), c.message);
  }
  EXPECT_TRUE(dir.read("wd/stochastic.csv") == input);
  EXPECT_EQ(dir.run("ensemble", {"status", "wd"}).status, 0);
  EXPECT_FALSE(dir.exists("wd/completed.csv"));
  // `all` refuses before it prepares anything.
  const e2e::RunResult r = dir.run(
      "ensemble", {"all", "case.bin", "stoch.csv", "wd2", "wd2/out.csv", "delcsv", "--mf6", mf6});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(e2e::last_message(r.out),
            "File wd2/out.csv lies inside the work folder wd2, whose files "
            "ENSEMBLE keeps to itself: write the completed file elsewhere.");
  EXPECT_FALSE(dir.exists("wd2"));
}

// The realization's value in a row of FENTISK's file replaced by value.
std::string with_value(const std::string& csv, const std::string& row, int realization,
                       const std::string& value) {
  const std::size_t line = csv.find("\n" + row + ",") + 1;
  std::size_t at = line + row.size();
  for (int k = 1; k < realization; ++k) at = csv.find(',', at + 1);
  const std::size_t end = csv.find_first_of(",\n", at + 1);
  return csv.substr(0, at + 1) + value + csv.substr(end);
}

// Values no model can take are refused when the folder is prepared, naming
// the row and the realization, and so is a file whose last line may be cut.
TEST(Ensemble, PrepareRefusesValuesOutOfRange) {
  e2e::Workdir dir;
  make_inputs(dir, 3);
  const std::string mf6 = fake_mf6(dir, "fake-mf6", "exit 0\n");
  const std::string csv = dir.read("stoch.csv");
  const struct {
    const char* name;
    std::string text;
    std::string message;
  } cases[] = {
      {"porosity above 1", with_value(csv, "pcell31", 2, "1.5"),
       "row pcell31, realization 2: the porosity is not above 0 and below 1 (1.50000000)."},
      {"porosity 0", with_value(csv, "pcell74", 1, "0.0"),
       "row pcell74, realization 1: the porosity is not above 0 and below 1 (0.00000000)."},
      {"negative conductivity", with_value(csv, "kcell31", 3, "-5"),
       "row kcell31, realization 3: the hydraulic conductivity is not above zero and finite "
       "(-5.00000000)."},
      {"infinite conductivity", with_value(csv, "kcell31", 1, "Infinity"),
       "row kcell31, realization 1: the hydraulic conductivity is not above zero and finite "
       "(Infinity)."},
      {"head not a number", with_value(csv, "head3", 2, "NaN"),
       "row head3, realization 2: the head is not a finite number (NaN)."},
      {"drawdown infinite", with_value(csv, "drawdown", 1, "-Infinity"),
       "row drawdown, realization 1: the drawdown is not a finite number (-Infinity)."},
      {"flow not a number", with_value(csv, "obs_wflow", 3, "nan"),
       "row obs_wflow, realization 3: the flow is not a finite number (NaN)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("bad.csv", c.text);
    const e2e::RunResult r =
        dir.run("ensemble", {"prepare", "case.bin", "bad.csv", "wd", "--mf6", mf6});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(e2e::last_message(r.out), "File bad.csv, " + c.message);
    EXPECT_FALSE(dir.exists("wd"));
  }
  // The last value, 800.000000, cut to 8.
  ASSERT_EQ(csv.substr(csv.size() - 12), ",800.000000\n");
  dir.write("cut.csv", csv.substr(0, csv.size() - 10));
  const e2e::RunResult r =
      dir.run("ensemble", {"prepare", "case.bin", "cut.csv", "wd", "--mf6", mf6});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(e2e::last_message(r.out),
            "File cut.csv ends without a line feed: its last line may be cut short, a value read "
            "in part. Write it again with FENTISK, or copy it whole.");
  EXPECT_EQ(dir.run("ensemble", {"prepare", "case.bin", "stoch.csv", "wd", "--mf6", mf6}).status,
            0);
}

}  // namespace
