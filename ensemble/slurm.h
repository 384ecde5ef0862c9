// `ensemble slurm`: hands the runs of a prepared work folder to Slurm as one
// job array. Each array task runs this same program as
//   ensemble run WORKDIR --task I --tasks T --jobs 1
// with I given on its command line by the batch script, so every task works
// on its own contiguous share of the realizations, writes each result
// atomically into the shared work folder, and a second submission of the same
// script re-runs only what is missing or failed.
//
// Every value that reaches Slurm is checked here first, and every path written
// into the batch script is quoted, so no name of a folder can change what the
// script does. Submission runs sbatch directly, without a shell.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ensemble {

// The largest job array this program writes: Slurm's default MaxArraySize is
// 1001, so index 1000 is the highest a site accepts without raising it.
inline constexpr int32_t kMaxArrayTasks = 1000;
// Realizations per task when neither --tasks nor --realizations-per-task is
// given: at least this many, so the second or so Slurm spends starting a task
// is small beside the runs it carries.
inline constexpr int32_t kDefaultPerTask = 4;

inline constexpr const char* kBatchScriptName = "ensemble.sbatch";
inline constexpr const char* kSlurmLogDir = "slurm-logs";

// The command line of `ensemble slurm`, as given.
struct SlurmOptions {
  std::string workdir;
  int32_t tasks = 0;         // 0: not given
  int32_t per_task = 0;      // 0: not given
  int32_t max_parallel = 0;  // 0: no limit
  std::string partition;     // empty: the cluster's default partition
  std::string time;          // empty: the partition's default limit
  std::string mem;           // empty: the partition's default memory
  std::string mf6;           // empty: mf6 on PATH, where MODFLOW 6 runs
  std::string flow;          // builtin or mf6; empty: the folder's (see planned_engine)
  // Handed on to every task's `ensemble run` when given.
  std::string timeout;  // seconds per MODFLOW 6 run
  std::string retries;
  std::string keep;     // none, failed or all
  std::string scratch;  // folder for the run folders, on the node
  bool submit = false;
};

// Reads the words after "slurm". Returns 0, or 1 with the reason in AMESSAGE
// for a value that is malformed or out of range; 1 with AMESSAGE empty when
// the words do not form the command at all (the caller prints the usage
// text).
int parse_slurm_options(const std::vector<std::string>& words, SlurmOptions& opt,
                        std::string& AMESSAGE);

// Everything the batch script says, resolved and checked.
struct SlurmJob {
  std::string ensemble_exe;  // absolute path of the program each task runs
  std::string workdir;       // absolute path of the work folder
  std::string mf6;           // absolute path of the MODFLOW 6 every task runs; empty: none
  std::string flow;          // the flow engine every task uses; empty: not passed
  std::string timeout, retries, keep;  // empty: not passed
  std::string scratch;                 // absolute; empty: not passed
  int32_t tasks = 0;
  int32_t max_parallel = 0;  // 0: no %limit on the array
  std::string partition;
  std::string time;
  std::string mem;
};

// Number of array tasks for NREAL realizations: as given by --tasks, else
// ceil(NREAL / K) with K from --realizations-per-task, else the default
// grouping (kDefaultPerTask realizations or more per task, at most
// kMaxArrayTasks tasks). Returns 0, or 1 with the reason in AMESSAGE.
int choose_tasks(const SlurmOptions& opt, int32_t NREAL, int32_t& tasks, std::string& AMESSAGE);

// Resolves the options into the job: the task count, the absolute work folder
// (which must be a path Slurm can name files in: no control characters and no
// backslash) and the scratch folder made absolute (it need not exist here: it
// is usually a disk of the compute nodes). mf6_exe is the MODFLOW 6 found for
// --mf6 (or on PATH), or empty where none is needed: every task gets its
// absolute path, so all realizations run the same program whatever PATH a
// node has. Returns 0, or 1 with the reason in AMESSAGE.
int plan_slurm_job(const SlurmOptions& opt, int32_t NREAL, const std::string& ensemble_exe,
                   const std::string& mf6_exe, SlurmJob& job, std::string& AMESSAGE);

// The whole text of the batch script.
std::string batch_script_text(const SlurmJob& job);

// The word quoted for a POSIX shell: left alone when it holds only characters
// no shell treats specially, else in single quotes.
std::string shell_quote(const std::string& word);

// The `ensemble slurm` command: checks the work folder, settles the flow
// engine the tasks use (and finds MODFLOW 6 where it runs, or where --mf6
// names it), writes WORKDIR/ensemble.sbatch and with --submit hands it to sbatch;
// without, prints the command that would. Returns 0, or 1 with the message in
// AMESSAGE.
int slurm_command(const SlurmOptions& opt, std::string& AMESSAGE);

// Runs `sbatch --parsable SCRIPT` (no shell in between) and reads the job id
// it prints. Returns 0, or 1 with sbatch's own complaint in AMESSAGE.
int submit_batch_script(const std::string& script, std::string& job_id, std::string& AMESSAGE);

}  // namespace ensemble
