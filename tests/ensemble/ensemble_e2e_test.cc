// ENSEMBLE run as users run it: the built program in a temporary folder,
// QUORLAN and FENTISK making its inputs, real MODFLOW 6 doing the runs (the
// tests that need it skip where it is not installed), MIRVOTH reading what it
// wrote.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/ensemble/example_models.h"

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

std::string message_of(const e2e::RunResult& r) {
  const std::size_t at = r.out.rfind("\n\n");
  std::string m = at == std::string::npos ? r.out : r.out.substr(at + 2);
  // Unwrap the 78-column lines.
  std::string flat;
  for (std::size_t i = 0; i < m.size(); ++i) {
    if (m[i] == '\n') {
      while (!flat.empty() && flat.back() == ' ') flat.pop_back();
      while (i + 1 < m.size() && m[i + 1] == ' ') ++i;
      if (i + 1 < m.size()) flat += ' ';
      continue;
    }
    flat += m[i];
  }
  while (!flat.empty() && flat.front() == ' ') flat.erase(0, 1);
  return flat;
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

// Whether every process has ended within a few seconds: a killed process
// takes a moment to go.
bool all_ended(const std::vector<pid_t>& pids) {
  for (int i = 0; i < 250; ++i) {
    bool any = false;
    for (pid_t p : pids) any = any || alive(p);
    if (!any) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

std::vector<pid_t> pids_in(const std::string& text) {
  std::vector<pid_t> pids;
  std::istringstream in(text);
  long p = 0;
  while (in >> p) pids.push_back(static_cast<pid_t>(p));
  return pids;
}

TEST(Ensemble, UsageOnWrongCommandLines) {
  e2e::Workdir dir;
  for (std::vector<std::string> args : {std::vector<std::string>{},
                                        {"frobnicate"},
                                        {"run"},
                                        {"run", "wd", "--jobs"},
                                        {"run", "wd", "--jobs", "two"},
                                        {"run", "wd", "--task", "1"},
                                        {"status", "a", "b"},
                                        {"collect", "wd", "out.csv", "maybe"},
                                        {"prepare", "c", "s", "w", "--tracks", "some"},
                                        {"run", "wd", "--bogus"}}) {
    SCOPED_TRACE(args.empty() ? "(none)" : args[0] + " ...");
    const e2e::RunResult r = dir.run("ensemble", args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(
        r.out.rfind(e2e::banner("ENSEMBLE") + " ENSEMBLE is run using one of the commands: \n", 0),
        0u)
        << r.out;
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
  ASSERT_EQ(dir.run("ensemble",
                    {"run", "wd", "--flow", "mf6", "--mf6", mf6, "--task", "0", "--tasks", "3"})
                .status,
            1);  // every run fails: the stand-in writes no listing

  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string message;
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
      {"collect with missing realizations",
       {"collect", "wd", "out.csv", "delcsv"},
       "3 of 3 realizations have no result: 1-3. Run them (ensemble run), or collect with "
       "--allow-missing."},
      {"task out of range",
       {"run", "wd", "--mf6", mf6, "--task", "3", "--tasks", "3"},
       "--task must be from 0 to one less than --tasks."},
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
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(message_of(r), c.message) << r.out;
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
    EXPECT_EQ(message_of(r),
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
  EXPECT_EQ(message_of(again), "File one.csv already exists; give delcsv to replace it.");
  dir.write("one.csv", "x");
  EXPECT_EQ(dir.run("ensemble", {"collect", "wd2", "one.csv", "delcsv"}).status, 0);
  EXPECT_EQ(dir.read("one.csv"), csv);

  // A worker asked for a realization the folder lacks gives up at once.
  const e2e::RunResult bad = dir.run_tool("/bin/sh", {"-c", "printf '9\\n' | " + worker});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out,
            "ready\nerror The pool asked for realization \"9\", which the work folder lacks.\n");
}

// A negative conductivity in the first active cell of realization 2, which
// MODFLOW 6 refuses.
void spoil_conductivity(const e2e::Workdir& dir) {
  std::vector<std::string> lines = e2e::lines_of(dir.read("stoch.csv"));
  std::string text;
  bool changed = false;
  for (std::string& l : lines) {
    if (!changed && l.rfind("kcell", 0) == 0) {
      const std::size_t a = l.find(',', l.find(',') + 1);
      const std::size_t b = l.find(',', a + 1);
      l = l.substr(0, a + 1) + "-5.00000000" + l.substr(b);
      changed = true;
    }
    text += l + "\n";
  }
  dir.write("stoch.csv", text);
}

// The built-in flow engine refuses what MODFLOW 6 refuses, for the same
// realization, and goes on with the others.
TEST(Ensemble, BuiltinFlowRefusesWhatModflowRefuses) {
  e2e::Workdir dir;
  make_inputs(dir, 3);
  spoil_conductivity(dir);
  const e2e::RunResult r = dir.run("ensemble", {"all", "case.bin", "stoch.csv", "wd", "out.csv",
                                                "delcsv", "--retries", "0", "--jobs", "2"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(" - realizations done: 2 of 3, failed: 1\n   realization 2: Hydraulic "
                       "conductivity -5.00000000 of the cell in row 1, column 31 is not "
                       "positive.\n"),
            std::string::npos)
      << r.out;
  EXPECT_FALSE(fs::exists(dir.file("wd/scratch")));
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
  spoil_conductivity(dir);
  const e2e::RunResult r =
      dir.run("ensemble", {"all", "case.bin", "stoch.csv", "wd", "out.csv", "delcsv", "--mf6", mf6_,
                           "--flow", "mf6", "--retries", "0", "--keep", "failed"});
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

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(99);
    if (!freopen("run.out", "w", stdout)) _exit(99);
    const std::string exe = e2e::program_path("ensemble");
    execl(exe.c_str(), exe.c_str(), "run", "wd", "--flow", "mf6", "--mf6", wrapped.c_str(),
          "--jobs", "2", static_cast<char*>(nullptr));
    _exit(99);
  }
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
  EXPECT_NE(screen.find("Interrupted:"), std::string::npos) << screen;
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
  EXPECT_NE(screen.find("Interrupted:"), std::string::npos) << screen;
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

}  // namespace
