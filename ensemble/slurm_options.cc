/*
 * Turns the words after `ensemble slurm` into SlurmOptions and then into a SlurmJob.
 * parse_slurm_options walks the words once: --submit is a flag, and a word not starting with -- is
 * the work folder. Each other option is looked up in kValueOptions, and its value goes to the
 * matching read_* function, which checks it against the grammars of slurm_values.h and stores it.
 * plan_slurm_job then takes the realization count: choose_tasks splits it into array tasks, paths
 * are made absolute and checked against what Slurm and each task's command line can take, and the
 * checked values are copied into the job. Each function returns 0, or 1 with a reason in AMESSAGE;
 * an empty AMESSAGE means the words do not form the command.
 */
#include <string_view>

#include "common/console.h"
#include "ensemble/slurm.h"
#include "ensemble/slurm_values.h"

namespace ensemble {

namespace {

// Sets the reason and returns 1, so a failing reader can end with a single return statement.
int fail_with(std::string& AMESSAGE, const std::string& text) {
  AMESSAGE = text;
  return 1;
}

// Reads one option's value into opt. Returns 0, or 1 with the reason in
// AMESSAGE; 1 with AMESSAGE empty when the value does not form the command.
using ReadValue = int (*)(const std::string& v, SlurmOptions& opt, std::string& AMESSAGE);

int read_tasks(const std::string& v, SlurmOptions& opt, std::string& AMESSAGE) {
  if (read_count(v, kMaxArrayTasks, opt.tasks)) return 0;
  return fail_with(AMESSAGE, "The number of tasks \"" + v + "\" is not a whole number from 1 to " +
                                 std::to_string(kMaxArrayTasks) +
                                 " (Slurm's default largest job array).");
}

int read_per_task(const std::string& v, SlurmOptions& opt, std::string& AMESSAGE) {
  // 2147483647 is the largest int32_t, so any positive count that fits the field passes.
  if (read_count(v, 2147483647, opt.per_task)) return 0;
  return fail_with(AMESSAGE, "The number of realizations per task \"" + v +
                                 "\" is not a positive whole number.");
}

int read_max_parallel(const std::string& v, SlurmOptions& opt, std::string& AMESSAGE) {
  if (read_count(v, kMaxArrayTasks, opt.max_parallel)) return 0;
  return fail_with(AMESSAGE, "The number of tasks run at once \"" + v +
                                 "\" is not a whole number from 1 to " +
                                 std::to_string(kMaxArrayTasks) + ".");
}

int read_partition(const std::string& v, SlurmOptions& opt, std::string& AMESSAGE) {
  if (!is_partition_list(v)) {
    return fail_with(AMESSAGE, "The partition \"" + v +
                                   "\" is not a Slurm partition name (letters, digits, '_', "
                                   "'-' and '.', several separated by commas).");
  }
  opt.partition = v;
  return 0;
}

int read_time(const std::string& v, SlurmOptions& opt, std::string& AMESSAGE) {
  if (!is_time_limit(v)) {
    return fail_with(AMESSAGE, "The time limit \"" + v +
                                   "\" is not of the form HH:MM:SS or D-HH:MM:SS, or is zero.");
  }
  opt.time = v;
  return 0;
}

int read_mem(const std::string& v, SlurmOptions& opt, std::string& AMESSAGE) {
  if (is_memory_size(v, opt.mem)) return 0;
  return fail_with(AMESSAGE, "The memory size \"" + v +
                                 "\" is not a positive whole number with an optional unit "
                                 "K, M, G or T (such as 500M or 4G).");
}

// An empty path fails with an empty AMESSAGE, so the caller treats the command as malformed rather
// than reporting a bad value.
int read_mf6(const std::string& v, SlurmOptions& opt, std::string& AMESSAGE) {
  if (v.empty()) return fail_with(AMESSAGE, "");
  opt.mf6 = v;
  return 0;
}

int read_flow(const std::string& v, SlurmOptions& opt, std::string& AMESSAGE) {
  if (v != "builtin" && v != "mf6") {
    return fail_with(AMESSAGE, "--flow takes builtin or mf6, not \"" + v + "\".");
  }
  opt.flow = v;
  return 0;
}

int read_timeout(const std::string& v, SlurmOptions& opt, std::string& AMESSAGE) {
  if (!is_seconds(v)) {
    return fail_with(AMESSAGE, "The timeout \"" + v + "\" is not a positive number of seconds.");
  }
  opt.timeout = v;
  return 0;
}

int read_retries(const std::string& v, SlurmOptions& opt, std::string& AMESSAGE) {
  int32_t r = 0;
  // read_count accepts only counts from 1, so 0 is let through by name; r serves only the check,
  // and the text itself is what gets stored.
  if (v != "0" && !read_count(v, 100, r)) {
    return fail_with(AMESSAGE,
                     "The number of retries \"" + v + "\" is not a whole number from 0 to 100.");
  }
  opt.retries = v;
  return 0;
}

int read_keep(const std::string& v, SlurmOptions& opt, std::string& AMESSAGE) {
  if (v != "none" && v != "failed" && v != "all") {
    return fail_with(AMESSAGE, "--keep takes none, failed or all, not \"" + v + "\".");
  }
  opt.keep = v;
  return 0;
}

int read_scratch(const std::string& v, SlurmOptions& opt, std::string& AMESSAGE) {
  if (v.empty()) return fail_with(AMESSAGE, "");
  opt.scratch = v;
  return 0;
}

struct ValueOption {
  std::string_view name;
  ReadValue read;
};

constexpr ValueOption kValueOptions[] = {
    {"--tasks", read_tasks},
    {"--realizations-per-task", read_per_task},
    {"--max-parallel", read_max_parallel},
    {"--partition", read_partition},
    {"--time", read_time},
    {"--mem", read_mem},
    {"--mf6", read_mf6},
    {"--flow", read_flow},
    {"--timeout", read_timeout},
    {"--retries", read_retries},
    {"--keep", read_keep},
    {"--scratch", read_scratch},
};

}  // namespace

int parse_slurm_options(const std::vector<std::string>& words, SlurmOptions& opt,
                        std::string& AMESSAGE) {
  // Both outputs are reset, so a failing or repeated parse leaves nothing behind from an earlier
  // call.
  opt = SlurmOptions{};
  AMESSAGE.clear();
  bool have_workdir = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w == "--submit") {
      opt.submit = true;
      continue;
    }
    // A word not starting with -- (a single-dash word too) is the work folder; a second such word,
    // or an empty word, makes the command malformed.
    if (w.size() < 2 || w[0] != '-' || w[1] != '-') {
      if (have_workdir || w.empty()) return 1;
      opt.workdir = w;
      have_workdir = true;
      continue;
    }
    const ValueOption* option = nullptr;
    for (const ValueOption& o : kValueOptions) {
      if (o.name == w) option = &o;
    }
    // The word after an option is always taken as its value, even when it starts with --: `--mf6
    // --submit` sets mf6 to --submit.
    if (option == nullptr || i + 1 >= words.size()) return 1;
    if (option->read(words[++i], opt, AMESSAGE) != 0) return 1;
  }
  if (!have_workdir) return 1;
  // Both fields stay 0 unless given, because read_count accepts only 1 and up, so a nonzero value
  // means the option was used.
  if (opt.tasks != 0 && opt.per_task != 0) {
    return fail_with(AMESSAGE, "Give either --tasks or --realizations-per-task, not both.");
  }
  return 0;
}

int choose_tasks(const SlurmOptions& opt, int32_t NREAL, int32_t& tasks, std::string& AMESSAGE) {
  if (NREAL < 1) return fail_with(AMESSAGE, "The work folder holds no realizations to run.");
  if (opt.tasks != 0) {
    if (opt.tasks > NREAL) {
      return fail_with(AMESSAGE, "More tasks (" + std::to_string(opt.tasks) +
                                     ") than realizations (" + std::to_string(NREAL) +
                                     ") were asked for.");
    }
    tasks = opt.tasks;
    return 0;
  }
  // The sums below are done in 64 bits: NREAL + per_task - 1 could pass the int32_t range when
  // per_task is near 2147483647.
  int64_t per_task = opt.per_task;
  if (per_task == 0) {
    per_task = kDefaultPerTask;
    // Past 4000 realizations the array would outgrow Slurm's default limit:
    // each task then takes a larger share instead.
    const int64_t needed = (int64_t{NREAL} + kMaxArrayTasks - 1) / kMaxArrayTasks;
    if (needed > per_task) per_task = needed;
  }
  // Rounding up: NREAL = 10 with per_task = 3 gives (10 + 2) / 3 = 4 tasks.
  const int64_t t = (int64_t{NREAL} + per_task - 1) / per_task;
  // With the default share this cannot happen, since per_task is then at least NREAL /
  // kMaxArrayTasks rounded up; only a --realizations-per-task too small for NREAL reaches here.
  if (t > kMaxArrayTasks) {
    return fail_with(
        AMESSAGE, std::to_string(per_task) + " realizations per task make " + std::to_string(t) +
                      " tasks, more than Slurm's default largest " + "job array of " +
                      std::to_string(kMaxArrayTasks) + ": give a larger --realizations-per-task.");
  }
  tasks = static_cast<int32_t>(t);
  return 0;
}

int plan_slurm_job(const SlurmOptions& opt, int32_t NREAL, const std::string& ensemble_exe,
                   const std::string& mf6_exe, SlurmJob& job, std::string& AMESSAGE) {
  job = SlurmJob{};
  if (choose_tasks(opt, NREAL, job.tasks, AMESSAGE) != 0) return 1;
  // Made absolute because the script names the folder in --chdir and on its exec line, so the
  // script does not depend on the folder sbatch is started from.
  job.workdir = absolute_path(opt.workdir);
  if (!slurm_can_name(job.workdir)) {
    return fail_with(AMESSAGE, "Slurm cannot write its logs into the work folder " + job.workdir +
                                   ": its path holds a backslash or a control character.");
  }
  job.ensemble_exe = ensemble_exe;
  // An empty mf6_exe or scratch leaves the job field empty; the size check below passes an empty
  // field, and the script leaves it out.
  if (!mf6_exe.empty()) job.mf6 = absolute_path(mf6_exe);
  job.flow = opt.flow;
  if (!opt.scratch.empty()) job.scratch = absolute_path(opt.scratch);
  // Each task's `ensemble run` takes only arguments that fit its file-name
  // fields; a longer one would make every task print its usage and stop.
  auto fits = [&](const char* what, const std::string& path) {
    if (path.size() <= suite::FILE_NAME_CAPACITY) return true;
    AMESSAGE = std::string("The full path of the ") + what + " is longer than " +
               std::to_string(suite::FILE_NAME_CAPACITY) + " characters: " + path;
    return false;
  };
  if (!fits("work folder", job.workdir) || !fits("MODFLOW 6 program", job.mf6) ||
      !fits("scratch folder", job.scratch)) {
    return 1;
  }
  // The rest goes over as validated text; mem is already the upper-case normalised form that
  // is_memory_size produced.
  job.timeout = opt.timeout;
  job.retries = opt.retries;
  job.keep = opt.keep;
  job.max_parallel = opt.max_parallel;
  job.partition = opt.partition;
  job.time = opt.time;
  job.mem = opt.mem;
  return 0;
}

}  // namespace ensemble
