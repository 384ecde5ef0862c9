/*
 * Writes the sbatch script for a planned SlurmJob. It sets #SBATCH directives for the array, the
 * folder, the log files and the optional partition, time and memory, then one exec line that runs
 * `ensemble run` for the array task Slurm names. Paths go through shell_quote on the exec line and
 * through directive_quote in the directives. Option values that the parser already held to fixed
 * grammars go in unquoted.
 */
#include "ensemble/slurm.h"

#include "ensemble/slurm_values.h"

namespace ensemble {

namespace {

// Slurm gives each array task its number in SLURM_ARRAY_TASK_ID. Run any
// other way (by hand, or without --array), the script stops with this
// message instead of handing the runner an empty task number.
constexpr const char* kTaskWord =
    "\"${SLURM_ARRAY_TASK_ID:?is not set: submit this script with sbatch}\"";

bool is_shell_plain(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         c == '-' || c == '.' || c == '/' || c == ',' || c == ':' || c == '+' || c == '=' ||
         c == '@';
}

}  // namespace

// Words made only of characters the shell takes literally go out bare. Any other word, the empty
// one included, goes in single quotes, with each ' inside written as '\'' (close, escaped quote,
// reopen), so it's becomes 'it'\''s'.
std::string shell_quote(const std::string& word) {
  bool plain = !word.empty();
  for (char c : word) {
    if (!is_shell_plain(c)) plain = false;
  }
  if (plain) return word;
  std::string q = "'";
  for (char c : word) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  q += '\'';
  return q;
}

std::string batch_script_text(const SlurmJob& job) {
  const std::string logs = job.workdir + "/" + kSlurmLogDir;
  std::string s;
  s += "#!/bin/sh\n";
  s += "# Runs the realizations of one ensemble work folder as a Slurm job array;\n";
  s += "# written by `ensemble slurm`. Array task I runs the I-th of the equal\n";
  s += "# shares of the realizations. Submitting this script again re-runs only\n";
  s += "# the realizations that are missing or failed: `ensemble status` on the\n";
  s += "# work folder lists them.\n";
  s += "#SBATCH --job-name=ensemble\n";
  // Array indices run from 0 to tasks - 1; a max_parallel above 0 adds Slurm's % throttle, so
  // tasks = 5 and max_parallel = 2 give --array=0-4%2.
  s += "#SBATCH --array=0-" + std::to_string(job.tasks - 1);
  if (job.max_parallel > 0) {
    s += '%';
    s += std::to_string(job.max_parallel);
  }
  s += "\n";
  s += "#SBATCH --ntasks=1\n";
  s += "#SBATCH --cpus-per-task=1\n";
  s += "#SBATCH --chdir=" + directive_quote(job.workdir) + "\n";
  // The log folder's own % signs are doubled, while the appended /ensemble-%A_%a.log is left for
  // Slurm to expand into the job and array task numbers.
  s += "#SBATCH --output=" + directive_quote(logs, true, "/ensemble-%A_%a.log") + "\n";
  // Written unquoted: the parser admitted only letters, digits and the few separators that these
  // values need.
  if (!job.partition.empty()) s += "#SBATCH --partition=" + job.partition + "\n";
  if (!job.time.empty()) s += "#SBATCH --time=" + job.time + "\n";
  if (!job.mem.empty()) s += "#SBATCH --mem=" + job.mem + "\n";
  // exec replaces the shell with the runner, so the script's exit status and any signals belong to
  // the runner. Each task gets --jobs 1, matching the one CPU requested above.
  s += "exec " + shell_quote(job.ensemble_exe) + " run " + shell_quote(job.workdir) + " --task " +
       kTaskWord + " --tasks " + std::to_string(job.tasks) + " --jobs 1";
  if (!job.flow.empty()) s += " --flow " + job.flow;
  if (!job.mf6.empty()) s += " --mf6 " + shell_quote(job.mf6);
  if (!job.timeout.empty()) s += " --timeout " + job.timeout;
  if (!job.retries.empty()) s += " --retries " + job.retries;
  if (!job.keep.empty()) s += " --keep " + job.keep;
  if (!job.scratch.empty()) s += " --scratch " + shell_quote(job.scratch);
  s += "\n";
  return s;
}

}  // namespace ensemble
