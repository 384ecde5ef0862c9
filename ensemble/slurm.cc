#include "ensemble/slurm.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/console.h"
#include "ensemble/child_process.h"
#include "ensemble/mf6_process.h"
#include "ensemble/results.h"
#include "ensemble/runner.h"
#include "ensemble/slurm_values.h"
#include "ensemble/workdir.h"

namespace ensemble {

namespace {

// "3 realizations" or "2 to 3 realizations": the sizes of the shares.
std::string share_sizes(int32_t NREAL, int32_t tasks) {
  int32_t least = NREAL, most = 0;
  for (int32_t t = 0; t < tasks; ++t) {
    int32_t first = 0, last = 0;
    task_share(NREAL, t, tasks, first, last);
    least = std::min(least, last - first + 1);
    most = std::max(most, last - first + 1);
  }
  const std::string n =
      least == most ? std::to_string(most) : std::to_string(least) + " to " + std::to_string(most);
  return n + (most == 1 ? " realization" : " realizations");
}

// Resolves the job and writes its batch script into the work folder, with
// the folder for the tasks' logs, which Slurm does not make: without it a
// task would fail before it starts.
int write_batch_script(const SlurmOptions& given, const Manifest& m, SlurmJob& job,
                       std::string& script, std::string& AMESSAGE) {
  // The tasks get the flow engine a local run would take, by name, and the
  // MODFLOW 6 it needs (or that was named) by its full path.
  SlurmOptions opt = given;
  RunOptions run;
  run.flow_given = !opt.flow.empty();
  run.flow = opt.flow == "mf6" ? FlowEngine::mf6 : FlowEngine::builtin;
  EngineChoice engine;
  if (planned_engine(opt.workdir, m, run, engine, AMESSAGE) != 0) return 1;
  opt.flow = std::string(flow_engine_name(engine.flow));
  std::string mf6;
  if ((engine.flow == FlowEngine::mf6 || !opt.mf6.empty()) &&
      find_mf6(opt.mf6, mf6, AMESSAGE) != 0) {
    return 1;
  }
  // The tasks run this very program, wherever it was started from.
  std::error_code ec;
  const std::string exe = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  if (ec || exe.empty()) {
    AMESSAGE = "Cannot find the path of this program.";
    return 1;
  }
  if (plan_slurm_job(opt, m.NREAL, exe, mf6, job, AMESSAGE) != 0) return 1;
  const std::string logs = job.workdir + "/" + kSlurmLogDir;
  std::filesystem::create_directories(logs, ec);
  if (ec || ::access(logs.c_str(), W_OK) != 0) {
    AMESSAGE = "Cannot create or write to folder " + logs + ".";
    return 1;
  }
  script = job.workdir + "/" + kBatchScriptName;
  // Under a temporary name and renamed into place: a script cut short would
  // still submit, with lost limits or a lost command.
  const std::string text = batch_script_text(job);
  if (write_file_atomic(script, text.data(), text.size(), AMESSAGE) != 0) return 1;
  suite::print_written_ok(script);
  return 0;
}

}  // namespace

int slurm_command(const SlurmOptions& opt, std::string& AMESSAGE) {
  Manifest m;
  suite::CaseData cd;
  if (open_workdir(opt.workdir, m, cd, AMESSAGE) != 0) return 1;
  SlurmJob job;
  std::string script;
  if (write_batch_script(opt, m, job, script, AMESSAGE) != 0) return 1;

  bool recorded = false;
  EngineChoice engine;
  if (read_engine_choice(opt.workdir, recorded, engine, AMESSAGE) != 0) return 1;
  int32_t to_run = 0;
  for (int32_t r = 1; r <= m.NREAL; ++r) {
    const ResultOwner owner{m, r, recorded ? &engine : nullptr};
    if (result_state(job.workdir, owner) != ResultState::done) ++to_run;
  }
  suite::say(" - job array of " + std::to_string(job.tasks) +
             (job.tasks == 1 ? " task" : " tasks") + " of " + share_sizes(m.NREAL, job.tasks) +
             "; " + std::to_string(to_run) + " of " + std::to_string(m.NREAL) +
             " realizations still to run.");
  if (!opt.submit) {
    suite::say();
    suite::say(" Submit it with:");
    suite::say("    sbatch " + shell_quote(script));
    return 0;
  }
  if (to_run == 0) {
    suite::say(" - every realization is done: nothing was submitted.");
    return 0;
  }
  std::string id;
  if (submit_batch_script(script, id, AMESSAGE) != 0) return 1;
  suite::say(" - submitted job array " + id + ".");
  suite::say();
  suite::say(" Watch it with:");
  suite::say("    ensemble status " + shell_quote(job.workdir));
  return 0;
}

int submit_batch_script(const std::string& script, std::string& job_id, std::string& AMESSAGE) {
  ChildSetup sbatch;
  sbatch.exe = "sbatch";
  sbatch.args = {"--parsable", script};
  sbatch.search_path = true;
  sbatch.failure = "Cannot run sbatch";
  std::string out, err;
  int status = 0;
  if (run_captured(sbatch, out, err, status, AMESSAGE) != 0) return 1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    const std::string why = one_line(err.empty() ? out : err, 300);
    AMESSAGE = "sbatch refused the job" + (why.empty() ? "." : ": " + why);
    return 1;
  }
  // --parsable prints "id" or "id;cluster".
  std::string first = out.substr(0, out.find('\n'));
  first = first.substr(0, first.find(';'));
  if (!all_digits(first)) {
    AMESSAGE = "sbatch printed no job id: " + one_line(out, 300);
    return 1;
  }
  job_id = first;
  return 0;
}

}  // namespace ensemble
