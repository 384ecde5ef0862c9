/*
 * Tests of ENSEMBLE's Slurm side. Options go through parse_slurm_options and then plan_slurm_job
 * (joined by plan), batch_script_text turns the plan into a script, and submit_batch_script hands
 * the script to sbatch. Script texts are compared line for line after script_body drops the
 * shebang and comment lines, with the fixed program paths kExe and kMf6 written out literally.
 * Some tests change PATH or SLURM_ARRAY_TASK_ID in this process and set them back afterwards. The
 * last test runs the `ensemble slurm` command as a program on a prepared work folder.
 */
#include "ensemble/slurm.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/ensemble/slurm_cluster.h"

namespace {

namespace fs = std::filesystem;
using ensemble::SlurmJob;
using ensemble::SlurmOptions;

const std::string kExe = "/opt/suite/bin/ensemble";
const std::string kMf6 = "/opt/mf6/bin/mf6";
// The ${VAR:?word} form expands to the array index. When the variable is unset or empty, the shell
// prints the word and stops the script; HostilePathsStayPlainArguments checks that stop.
const std::string kTask = "\"${SLURM_ARRAY_TASK_ID:?is not set: submit this script with sbatch}\"";

// The lines of the batch script after its opening comment.
std::vector<std::string> script_body(const std::string& text) {
  std::vector<std::string> body;
  for (const std::string& line : e2e::lines_of(text)) {
    // "#SBATCH" lines are kept, since they have no blank after the hash; only the shebang, lines
    // starting with "# " and a lone "#" are dropped.
    if (line.rfind("#!", 0) == 0 || (line.rfind("# ", 0) == 0) || line == "#") continue;
    body.push_back(line);
  }
  return body;
}

// A nonzero parse status is returned unchanged, so a bad option never reaches planning. NREAL is
// the number of realizations the job divides among its tasks.
int plan(const std::vector<std::string>& words, int32_t NREAL, SlurmJob& job, std::string& msg) {
  SlurmOptions opt;
  const int rc = ensemble::parse_slurm_options(words, opt, msg);
  if (rc != 0) return rc;
  return ensemble::plan_slurm_job(opt, NREAL, kExe, kMf6, job, msg);
}

TEST(SlurmScript, OptionsBecomeDirectivesAndTheTaskCommand) {
  struct Row {
    const char* name;
    std::vector<std::string> words;
    int32_t NREAL;
    std::vector<std::string> body;
  };
  // Every script carries these, between the array and the optional limits.
  const std::vector<std::string> fixed = {
      "#SBATCH --ntasks=1", "#SBATCH --cpus-per-task=1", "#SBATCH --chdir=\"/data/study\"",
      "#SBATCH --output=\"/data/study/slurm-logs/ensemble-%A_%a.log\""};
  // The expected body has this order: the job name, then head (the --array line), the four fixed
  // lines, then tail (the optional limits, then the exec line).
  auto lines = [&](std::vector<std::string> head, std::vector<std::string> tail) {
    std::vector<std::string> all = {"#SBATCH --job-name=ensemble"};
    all.insert(all.end(), head.begin(), head.end());
    all.insert(all.end(), fixed.begin(), fixed.end());
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  // Worked groupings: 8 realizations at four per task give 2 tasks (array 0-1), and 3 give one
  // task (0-0). 10000 would need 2500 tasks, so the array is held at 0-999 with --tasks 1000. At 5
  // per task, 12 realizations give 3 tasks. --max-parallel 2 adds "%2" to the array, "4g" is
  // written "4G", and "/data/./study" and a trailing slash both become "/data/study".
  const std::vector<Row> rows = {
      {"default grouping: four realizations per task",
       {"/data/study"},
       8,
       lines({"#SBATCH --array=0-1"},
             {"exec /opt/suite/bin/ensemble run /data/study --task " + kTask +
              " "
              "--tasks 2 --jobs 1 --mf6 /opt/mf6/bin/mf6"})},
      {"default grouping of a few realizations: one short task",
       {"/data/study/"},
       3,
       lines({"#SBATCH --array=0-0"},
             {"exec /opt/suite/bin/ensemble run /data/study --task " + kTask +
              " "
              "--tasks 1 --jobs 1 --mf6 /opt/mf6/bin/mf6"})},
      {"default grouping stays within the largest array",
       {"/data/study"},
       10000,
       lines({"#SBATCH --array=0-999"},
             {"exec /opt/suite/bin/ensemble run /data/study --task " + kTask +
              " "
              "--tasks 1000 --jobs 1 --mf6 /opt/mf6/bin/mf6"})},
      {"every option",
       {"--tasks", "3", "/data/./study", "--max-parallel", "2", "--partition", "debug", "--time",
        "01:30:00", "--mem", "4g"},
       8,
       lines({"#SBATCH --array=0-2%2"},
             {"#SBATCH --partition=debug", "#SBATCH --time=01:30:00", "#SBATCH --mem=4G",
              "exec /opt/suite/bin/ensemble run /data/study --task " + kTask +
                  " "
                  "--tasks 3 --jobs 1 --mf6 /opt/mf6/bin/mf6"})},
      {"realizations per task, days in the time limit, a list of partitions",
       {"/data/study", "--realizations-per-task", "5", "--time", "2-12:00:00", "--partition",
        "short,long.q", "--mem", "500M"},
       12,
       lines({"#SBATCH --array=0-2"},
             {"#SBATCH --partition=short,long.q", "#SBATCH --time=2-12:00:00", "#SBATCH --mem=500M",
              "exec /opt/suite/bin/ensemble run /data/study --task " + kTask +
                  " "
                  "--tasks 3 --jobs 1 --mf6 /opt/mf6/bin/mf6"})},
      {"the flow engine goes on to every task",
       {"/data/study", "--flow", "mf6"},
       8,
       lines({"#SBATCH --array=0-1"},
             {"exec /opt/suite/bin/ensemble run /data/study --task " + kTask +
              " --tasks 2 --jobs 1 --flow mf6 --mf6 /opt/mf6/bin/mf6"})},
      {"the runner's own options go on to every task",
       {"/data/study", "--timeout", "600", "--retries", "0", "--keep", "failed", "--scratch",
        "/local/scratch/"},
       8,
       lines({"#SBATCH --array=0-1"},
             {"exec /opt/suite/bin/ensemble run /data/study --task " + kTask +
              " "
              "--tasks 2 --jobs 1 --mf6 /opt/mf6/bin/mf6 --timeout 600 --retries 0 --keep failed "
              "--scratch /local/scratch"})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SlurmJob job;
    std::string msg;
    ASSERT_EQ(plan(row.words, row.NREAL, job, msg), 0) << msg;
    const std::string text = ensemble::batch_script_text(job);
    // The shebang must be the first line, since script_body would drop it anywhere.
    EXPECT_EQ(text.rfind("#!/bin/sh\n", 0), 0u);
    EXPECT_EQ(script_body(text), row.body);
  }
}

TEST(SlurmScript, BadValuesAreRefusedBeforeSlurmSeesThem) {
  struct Row {
    std::vector<std::string> words;
    int32_t NREAL;
    int status;  // 1 with an empty message: usage text
    std::string message;
  };
  // The word "1000" in the message is why --tasks 1001 needs 5000 realizations: without them it
  // would fail the tasks-versus-realizations check instead.
  const std::string tasks_range =
      "is not a whole number from 1 to 1000 (Slurm's default largest job array).";
  const std::string partition =
      "\" is not a Slurm partition name (letters, digits, '_', '-' and '.', several separated by "
      "commas).";
  const std::string time = "\" is not of the form HH:MM:SS or D-HH:MM:SS, or is zero.";
  const std::string mem =
      "\" is not a positive whole number with an optional unit K, M, G or T (such as 500M or 4G).";
  // Only plain digits are counted as whole numbers, so "+3", "3 " and "-1" fail. A partition
  // holding a newline is refused, so a value cannot add its own #SBATCH line. With days, hours
  // must have two digits and be below 24, yet "0:30:00" passes in the command test below. Each
  // long path is 257 characters: 6 + 251 and 3 + 254.
  const std::vector<Row> rows = {
      {{"w", "--tasks", "0"}, 8, 1, "The number of tasks \"0\" " + tasks_range},
      {{"w", "--tasks", "1001"}, 5000, 1, "The number of tasks \"1001\" " + tasks_range},
      {{"w", "--tasks", "+3"}, 8, 1, "The number of tasks \"+3\" " + tasks_range},
      {{"w", "--tasks", "3 "}, 8, 1, "The number of tasks \"3 \" " + tasks_range},
      {{"w", "--tasks", "-1"}, 8, 1, "The number of tasks \"-1\" " + tasks_range},
      {{"w", "--realizations-per-task", "0"},
       8,
       1,
       "The number of realizations per task \"0\" is not a positive whole number."},
      {{"w", "--max-parallel", "99999"},
       8,
       1,
       "The number of tasks run at once \"99999\" is not a whole number from 1 to 1000."},
      {{"w", "--partition", "a b"}, 8, 1, "The partition \"a b" + partition},
      {{"w", "--partition", "debug;rm"}, 8, 1, "The partition \"debug;rm" + partition},
      {{"w", "--partition", "a,,b"}, 8, 1, "The partition \"a,,b" + partition},
      {{"w", "--partition", "-x"}, 8, 1, "The partition \"-x" + partition},
      {{"w", "--partition", "debug\n#SBATCH --x"},
       8,
       1,
       "The partition \"debug\n#SBATCH --x" + partition},
      {{"w", "--time", "1:00"}, 8, 1, "The time limit \"1:00" + time},
      {{"w", "--time", "90"}, 8, 1, "The time limit \"90" + time},
      {{"w", "--time", "00:00:00"}, 8, 1, "The time limit \"00:00:00" + time},
      {{"w", "--time", "01:60:00"}, 8, 1, "The time limit \"01:60:00" + time},
      {{"w", "--time", "1-24:00:00"}, 8, 1, "The time limit \"1-24:00:00" + time},
      {{"w", "--time", "1-5:00:00"}, 8, 1, "The time limit \"1-5:00:00" + time},
      {{"w", "--mem", "0"}, 8, 1, "The memory size \"0" + mem},
      {{"w", "--mem", "4X"}, 8, 1, "The memory size \"4X" + mem},
      {{"w", "--mem", "G"}, 8, 1, "The memory size \"G" + mem},
      {{"w", "--mem", "4.5G"}, 8, 1, "The memory size \"4.5G" + mem},
      {{"w", "--timeout", "0.0"}, 8, 1, "The timeout \"0.0\" is not a positive number of seconds."},
      {{"w", "--timeout", "1e3"}, 8, 1, "The timeout \"1e3\" is not a positive number of seconds."},
      {{"w", "--retries", "101"},
       8,
       1,
       "The number of retries \"101\" is not a whole number from 0 to 100."},
      {{"w", "--keep", "some"}, 8, 1, "--keep takes none, failed or all, not \"some\"."},
      {{"w", "--tasks", "2", "--realizations-per-task", "3"},
       8,
       1,
       "Give either --tasks or --realizations-per-task, not both."},
      {{"w", "--tasks", "9"}, 8, 1, "More tasks (9) than realizations (8) were asked for."},
      {{"w", "--realizations-per-task", "1"},
       5000,
       1,
       "1 realizations per task make 5000 tasks, more than Slurm's default largest job array of "
       "1000: give a larger --realizations-per-task."},
      {{"/data/a\\b"},
       8,
       1,
       "Slurm cannot write its logs into the work folder /data/a\\b: its path holds a backslash "
       "or a control character."},
      {{"/data/a\nb"},
       8,
       1,
       "Slurm cannot write its logs into the work folder /data/a\nb: its path holds a backslash "
       "or a control character."},
      {{"/data/" + std::string(251, 'x')},
       8,
       1,
       "The full path of the work folder is longer than 256 characters: /data/" +
           std::string(251, 'x')},
      {{"w", "--scratch", "/s/" + std::string(254, 'x')},
       8,
       1,
       "The full path of the scratch folder is longer than 256 characters: /s/" +
           std::string(254, 'x')},
      {{"w", "--flow", "fast"}, 8, 1, "--flow takes builtin or mf6, not \"fast\"."},
      {{}, 8, 1, ""},
      {{"w", "v"}, 8, 1, ""},
      {{"w", "--tasks"}, 8, 1, ""},
      {{"w", "--task", "3"}, 8, 1, ""},
      {{"--submit"}, 8, 1, ""},
  };
  for (const Row& row : rows) {
    std::string name;
    // Each word is followed by a blank, so the trace shows the exact words, including empty rows.
    for (const auto& w : row.words) name += w + " ";
    SCOPED_TRACE(name);
    SlurmJob job;
    std::string msg;
    EXPECT_EQ(plan(row.words, row.NREAL, job, msg), row.status);
    // Every row has status 1, so the message is always compared; for the usage rows, msg must stay
    // empty.
    if (row.status == 1) {
      EXPECT_EQ(msg, row.message);
    }
  }
}

// The folder and program names reach the batch script and sbatch; quotes,
// blanks, dollars, percent signs and semicolons in them must stay names.
TEST(SlurmScript, HostilePathsStayPlainArguments) {
  e2e::Workdir dir;
  // The folder name mixes single and double quotes, a dollar, backticks, a semicolon and a percent
  // sign, all of which the shell or sbatch would otherwise interpret.
  const fs::path odd = dir.path() / "study 'one' \"two\" $HOME `x`; 100%";
  fs::create_directories(odd / "bin dir");
  const fs::path exe = odd / "bin dir" / "ens'emble";
  slurm_test::write_executable(exe,
                               "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n");
  const fs::path mf6 = odd / "bin dir" / "mf6 \"6.7\"";
  slurm_test::write_executable(mf6, "#!/bin/sh\n");

  SlurmOptions opt;
  std::string msg;
  ASSERT_EQ(ensemble::parse_slurm_options(
                {odd.string(), "--tasks", "4", "--scratch", (odd / "scratch").string()}, opt, msg),
            0);
  SlurmJob job;
  ASSERT_EQ(ensemble::plan_slurm_job(opt, 8, exe.string(), mf6.string(), job, msg), 0) << msg;
  const std::string text = ensemble::batch_script_text(job);
  // Inside sbatch's double quotes a quote is escaped; in the log file name
  // a literal percent sign is doubled.
  const std::string base = dir.path().string() + "/study 'one' \\\"two\\\" $HOME `x`; 100%";
  EXPECT_NE(text.find("#SBATCH --chdir=\"" + base + "\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("#SBATCH --output=\"" + base + "%/slurm-logs/ensemble-%A_%a.log\"\n"),
            std::string::npos)
      << text;

  dir.write("ensemble.sbatch", text);
  ::setenv("SLURM_ARRAY_TASK_ID", "3", 1);
  e2e::RunResult r = dir.run_tool("/bin/sh", {dir.file("ensemble.sbatch").string()});
  ::unsetenv("SLURM_ARRAY_TASK_ID");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "[run]\n[" + odd.string() + "]\n[--task]\n[3]\n[--tasks]\n[4]\n[--jobs]\n[1]\n" +
                       "[--mf6]\n[" + mf6.string() + "]\n[--scratch]\n[" +
                       (odd / "scratch").string() + "]\n");

  // Outside a job array the script stops before the runner starts.
  r = dir.run_tool("/bin/sh", {dir.file("ensemble.sbatch").string()});
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("SLURM_ARRAY_TASK_ID: is not set: submit this script with sbatch"),
            std::string::npos)
      << r.err;
}

// sbatch stands in as a script on PATH: what it is given and what it prints.
TEST(SlurmSubmit, ReadsTheJobIdOrSbatchsComplaint) {
  struct Row {
    const char* name;
    std::string body;  // of the stand-in sbatch
    int status;
    std::string result;  // job id, or the message
  };
  // "77;clusterA" shows that only the part before the semicolon is taken as the id. sbatch's
  // stderr lines are joined with a blank. A killed sbatch with no output yields the bare refusal
  // sentence.
  const std::vector<Row> rows = {
      {"plain id", "echo 4242", 0, "4242"},
      {"id and cluster", "echo '77;clusterA'", 0, "77"},
      {"refused",
       "echo 'sbatch: error: invalid partition specified: nope' >&2; "
       "echo 'sbatch: error: Batch job submission failed' >&2; exit 1",
       1,
       "sbatch refused the job: sbatch: error: invalid partition specified: nope sbatch: error: "
       "Batch job submission failed"},
      {"no id", "echo 'Submitted later'", 1, "sbatch printed no job id: Submitted later"},
      {"killed", "kill -9 $$", 1, "sbatch refused the job."},
  };
  e2e::Workdir dir;
  const std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (dir.path().string() + ":" + saved_path).c_str(), 1);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each run records its arguments one per line in "args", and only then runs the row's body.
    slurm_test::write_executable(dir.file("sbatch"), "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" +
                                                         dir.file("args").string() + "\"\n" +
                                                         row.body + "\n");
    std::string id, msg;
    const int rc = ensemble::submit_batch_script("/some where/ensemble.sbatch", id, msg);
    EXPECT_EQ(rc, row.status);
    EXPECT_EQ(rc == 0 ? id : msg, row.result);
    // --parsable comes first, and the path with a blank stays one argument.
    EXPECT_EQ(dir.read("args"), "--parsable\n/some where/ensemble.sbatch\n");
  }
  fs::remove(dir.file("sbatch"));
  ::setenv("PATH", dir.path().c_str(), 1);
  std::string id, msg;
  EXPECT_EQ(ensemble::submit_batch_script("x", id, msg), 1);
  EXPECT_EQ(msg, "Cannot run sbatch: it is not on PATH.");
  ::setenv("PATH", saved_path.c_str(), 1);
}

}  // namespace

namespace {

// The command as a user meets it, on a prepared work folder; MODFLOW 6 is a
// stand-in here, since nothing is run and nothing reaches a real Slurm.
TEST(SlurmCommand, WritesTheScriptOrSaysWhyNot) {
  if (e2e::mf6_fixtures().empty()) GTEST_SKIP() << "no MODFLOW 6 fixtures";
  e2e::Workdir dir;
  const fs::path mf6 = dir.path() / "mf6";
  // An empty script is enough here, since nothing in this test runs MODFLOW 6.
  slurm_test::write_executable(mf6, "#!/bin/sh\n");
  ASSERT_EQ(slurm_test::make_study(dir, 4, mf6.string(), "work"), "");
  const std::string work = dir.file("work").string();

  // Four realizations under the default grouping give a single task. Without --submit, the command
  // prints how to submit instead of calling sbatch.
  e2e::RunResult r = dir.run("ensemble", {"slurm", "work", "--mf6", mf6.string(), "--partition",
                                          "debug", "--time", "0:30:00"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            e2e::banner("ENSEMBLE") +
                e2e::screen({" - file " + work + "/ensemble.sbatch written ok.",
                             " - job array of 1 task of 4 realizations; 4 of 4 "
                             "realizations still to run.",
                             "", " Submit it with:", "    sbatch " + work + "/ensemble.sbatch"}));
  const std::vector<std::string> body = script_body(dir.read("work/ensemble.sbatch"));
  ASSERT_FALSE(body.empty());
  // The exec line carries --flow builtin even though the command was given no --flow.
  EXPECT_EQ(body.back(), "exec " + e2e::program_path("ensemble") + " run " + work + " --task " +
                             kTask + " --tasks 1 --jobs 1 --flow builtin --mf6 " + mf6.string());
  EXPECT_TRUE(fs::is_directory(dir.path() / "work" / ensemble::kSlurmLogDir));

  // A value that does not read is a wrong argument (status 2); one that
  // does not fit the work folder or the machine a fault (1).
  struct Row {
    std::vector<std::string> args;
    std::string message;
    // Status 2 is for a value that does not read, such as "4GB"; 1 is for one that reads but does
    // not fit, such as 5 tasks for 4 realizations.
    int status = 1;
  };
  const std::vector<Row> rows = {
      {{"slurm", "work", "--tasks", "5", "--mf6", mf6.string()},
       "More tasks (5) than realizations (4) were asked for."},
      {{"slurm", "work", "--mem", "4GB", "--mf6", mf6.string()},
       "The memory size \"4GB\" is not a positive whole number",
       2},
      {{"slurm", "work", "--mf6", "/no/such/mf6"}, "MODFLOW 6 (/no/such/mf6) was not found."},
      {{"slurm", "nowhere", "--mf6", mf6.string()},
       "Folder nowhere is not a work folder prepared by this version of ENSEMBLE"},
  };
  for (const Row& row : rows) {
    // Every row has at least three words, so both indices exist.
    SCOPED_TRACE(row.args[1] + " " + row.args[2]);
    r = dir.run("ensemble", row.args);
    EXPECT_EQ(r.status, row.status);
    EXPECT_NE(e2e::flattened(r.out).find(row.message), std::string::npos) << r.out;
  }

  // No sbatch to be found: said plainly, after the script is written.
  const std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", dir.path().c_str(), 1);
  r = dir.run("ensemble", {"slurm", "work", "--mf6", mf6.string(), "--submit"});
  ::setenv("PATH", saved_path.c_str(), 1);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(e2e::flattened(r.out).find("Cannot run sbatch: it is not on PATH."), std::string::npos)
      << r.out;

  // --tasks with no value after it is a wrong argument: status 2 with the usage line.
  r = dir.run("ensemble", {"slurm", "work", "--tasks"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find(" ENSEMBLE slurm workdir [slurm options]"), std::string::npos);
}

}  // namespace
