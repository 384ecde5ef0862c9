#include "ensemble/slurm.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "common/console.h"
#include "ensemble/mf6_process.h"
#include "ensemble/results.h"
#include "ensemble/runner.h"
#include "ensemble/workdir.h"

extern char** environ;

namespace ensemble {

namespace {

// Slurm gives each array task its number in SLURM_ARRAY_TASK_ID. Run any
// other way (by hand, or without --array), the script stops with this
// message instead of handing the runner an empty task number.
constexpr const char* kTaskWord =
    "\"${SLURM_ARRAY_TASK_ID:?is not set: submit this script with sbatch}\"";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!is_digit(c)) return false;
  }
  return true;
}

// A positive integer no larger than `most`, written in plain digits.
bool read_count(const std::string& text, int32_t most, int32_t& value) {
  int v = 0;
  if (!all_digits(text) || suite::INTREAD(text, v) != 0 || v < 1 || v > most) return false;
  value = v;
  return true;
}

int bad_value(std::string& AMESSAGE, const std::string& text) {
  AMESSAGE = text;
  return 1;
}

// Slurm's own partition names are letters, digits, '_', '-' and '.'; sbatch
// takes a comma-separated list of them and runs the job on the first that can.
bool is_partition_list(std::string_view s) {
  if (s.empty() || s.size() > 256) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = s.find(',', start);
    const std::string_view name =
        s.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (name.empty() || name.front() == '-' || name.front() == '.') return false;
    for (char c : name) {
      const bool ok = is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
                      c == '-' || c == '.';
      if (!ok) return false;
    }
    if (comma == std::string_view::npos) return true;
    start = comma + 1;
  }
}

// Two digits below the limit.
bool two_digits_below(std::string_view s, int limit) {
  return s.size() == 2 && is_digit(s[0]) && is_digit(s[1]) &&
         (s[0] - '0') * 10 + (s[1] - '0') < limit;
}

// HH:MM:SS (hours of one to five digits) or D-HH:MM:SS, not zero: the forms
// every Slurm reads the same way, and none that a typo turns into minutes.
bool is_time_limit(std::string_view s) {
  std::string_view hms = s;
  bool days = false;
  int hour_limit = 100000;
  if (const std::size_t dash = s.find('-'); dash != std::string_view::npos) {
    const std::string_view d = s.substr(0, dash);
    if (!all_digits(d) || d.size() > 3) return false;
    days = d.find_first_not_of('0') != std::string_view::npos;
    hms = s.substr(dash + 1);
    hour_limit = 24;
  }
  if (hms.size() < 7 || hms[hms.size() - 3] != ':' || hms[hms.size() - 6] != ':') return false;
  const std::string_view h = hms.substr(0, hms.size() - 6);
  const std::string_view m = hms.substr(hms.size() - 5, 2);
  const std::string_view sec = hms.substr(hms.size() - 2, 2);
  if (!all_digits(h) || h.size() > 5 || !two_digits_below(m, 60) || !two_digits_below(sec, 60)) {
    return false;
  }
  if (hour_limit == 24 && (h.size() != 2 || !two_digits_below(h, 24))) return false;
  const bool nonzero =
      days || h.find_first_not_of('0') != std::string_view::npos || m != "00" || sec != "00";
  return nonzero;
}

// A positive whole number of megabytes, or of the unit its suffix names.
bool is_memory_size(std::string_view s, std::string& normalised) {
  std::string_view digits = s;
  char unit = 0;
  if (!s.empty() && !is_digit(s.back())) {
    unit = s.back();
    if (unit >= 'a' && unit <= 'z') unit = static_cast<char>(unit - 'a' + 'A');
    if (unit != 'K' && unit != 'M' && unit != 'G' && unit != 'T') return false;
    digits = s.substr(0, s.size() - 1);
  }
  if (!all_digits(digits) || digits.size() > 9 ||
      digits.find_first_not_of('0') == std::string_view::npos) {
    return false;
  }
  normalised = std::string(digits);
  if (unit != 0) normalised += unit;
  return true;
}

// Seconds as plain decimal digits with an optional fraction, above zero.
bool is_seconds(std::string_view s) {
  const std::size_t point = s.find('.');
  const std::string_view whole = s.substr(0, point);
  const std::string_view frac =
      point == std::string_view::npos ? std::string_view{} : s.substr(point + 1);
  if (whole.size() > 9 || (whole.empty() && frac.empty())) return false;
  if (!whole.empty() && !all_digits(whole)) return false;
  if (point != std::string_view::npos && (frac.empty() || !all_digits(frac))) return false;
  return s.find_first_not_of("0.") != std::string_view::npos;
}

// sbatch reads #SBATCH lines itself: inside double quotes a backslash takes
// the next character literally. Output file names also expand %-patterns, so
// there a literal % of the folder is written %% and the pattern that follows
// goes in as it is.
std::string directive_quote(std::string_view text, bool file_pattern = false,
                            std::string_view pattern = {}) {
  std::string q = "\"";
  for (char c : text) {
    if (c == '"') q += '\\';
    if (c == '%' && file_pattern) q += '%';
    q += c;
  }
  q += pattern;
  q += '"';
  return q;
}

// Slurm cannot name files in a folder whose path holds a backslash (its file
// name patterns swallow it), and no line of the script may be broken by a
// control character.
bool slurm_can_name(std::string_view path) {
  for (char c : path) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f || c == '\\') return false;
  }
  return true;
}

std::string absolute_path(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  if (ec) p = path;
  std::string s = p.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

std::string first_lines(std::string text, std::size_t most) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  if (text.size() > most) text = text.substr(0, most) + "...";
  return text;
}

// The script goes in under a temporary name and is renamed into place: a
// script cut short would still submit, with lost limits or a lost command.
int write_script(const std::string& name, const std::string& text, std::string& AMESSAGE) {
  return write_file_atomic(name, text.data(), text.size(), AMESSAGE);
}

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

}  // namespace

int slurm_command(const std::vector<std::string>& words) {
  for (const std::string& w : words) {
    if (!suite::argument_fits(w.c_str(), suite::FILE_NAME_CAPACITY)) return 2;
  }
  SlurmOptions opt;
  std::string AMESSAGE;
  const int parsed = parse_slurm_options(words, opt, AMESSAGE);
  if (parsed == 2) return 2;
  if (parsed != 0) return suite::report_error(AMESSAGE);

  Manifest m;
  suite::CaseData cd;
  if (open_workdir(opt.workdir, m, cd, AMESSAGE) != 0) return suite::report_error(AMESSAGE);
  std::string mf6;
  if (find_mf6(opt.mf6, mf6, AMESSAGE) != 0) return suite::report_error(AMESSAGE);
  // The tasks run this very program, wherever it was started from.
  std::error_code ec;
  const std::string exe = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  if (ec || exe.empty()) return suite::report_error("Cannot find the path of this program.");
  SlurmJob job;
  if (plan_slurm_job(opt, m.NREAL, exe, mf6, job, AMESSAGE) != 0) {
    return suite::report_error(AMESSAGE);
  }

  // Slurm does not make the folder of a task's log: without it the task
  // would fail before it starts.
  const std::string logs = job.workdir + "/" + kSlurmLogDir;
  std::filesystem::create_directories(logs, ec);
  if (ec || ::access(logs.c_str(), W_OK) != 0) {
    return suite::report_error("Cannot create or write to folder " + logs + ".");
  }
  const std::string script = job.workdir + "/" + kBatchScriptName;
  if (write_script(script, batch_script_text(job), AMESSAGE) != 0) {
    return suite::report_error(AMESSAGE);
  }
  suite::print_written_ok(script);

  int32_t to_run = 0;
  for (int32_t r = 1; r <= m.NREAL; ++r) {
    if (result_state(job.workdir, r) != ResultState::done) ++to_run;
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
  if (submit_batch_script(script, id, AMESSAGE) != 0) return suite::report_error(AMESSAGE);
  suite::say(" - submitted job array " + id + ".");
  suite::say();
  suite::say(" Watch it with:");
  suite::say("    ensemble status " + shell_quote(job.workdir));
  return 0;
}

int parse_slurm_options(const std::vector<std::string>& words, SlurmOptions& opt,
                        std::string& AMESSAGE) {
  opt = SlurmOptions{};
  bool have_workdir = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w == "--submit") {
      opt.submit = true;
      continue;
    }
    if (w.size() < 2 || w[0] != '-' || w[1] != '-') {
      if (have_workdir || w.empty()) return 2;
      opt.workdir = w;
      have_workdir = true;
      continue;
    }
    if (i + 1 >= words.size()) return 2;
    const std::string& v = words[++i];
    if (w == "--tasks") {
      if (!read_count(v, kMaxArrayTasks, opt.tasks)) {
        return bad_value(
            AMESSAGE, "The number of tasks \"" + v + "\" is not a whole number from 1 to " +
                          std::to_string(kMaxArrayTasks) + " (Slurm's default largest job array).");
      }
    } else if (w == "--realizations-per-task") {
      if (!read_count(v, 2147483647, opt.per_task)) {
        return bad_value(AMESSAGE, "The number of realizations per task \"" + v +
                                       "\" is not a positive whole number.");
      }
    } else if (w == "--max-parallel") {
      if (!read_count(v, kMaxArrayTasks, opt.max_parallel)) {
        return bad_value(AMESSAGE, "The number of tasks run at once \"" + v +
                                       "\" is not a whole number from 1 to " +
                                       std::to_string(kMaxArrayTasks) + ".");
      }
    } else if (w == "--partition") {
      if (!is_partition_list(v)) {
        return bad_value(AMESSAGE, "The partition \"" + v +
                                       "\" is not a Slurm partition name (letters, digits, '_', "
                                       "'-' and '.', several separated by commas).");
      }
      opt.partition = v;
    } else if (w == "--time") {
      if (!is_time_limit(v)) {
        return bad_value(AMESSAGE, "The time limit \"" + v +
                                       "\" is not of the form HH:MM:SS or D-HH:MM:SS, or is zero.");
      }
      opt.time = v;
    } else if (w == "--mem") {
      if (!is_memory_size(v, opt.mem)) {
        return bad_value(AMESSAGE, "The memory size \"" + v +
                                       "\" is not a positive whole number with an optional unit "
                                       "K, M, G or T (such as 500M or 4G).");
      }
    } else if (w == "--mf6") {
      if (v.empty()) return 2;
      opt.mf6 = v;
    } else if (w == "--timeout") {
      if (!is_seconds(v)) {
        return bad_value(AMESSAGE,
                         "The timeout \"" + v + "\" is not a positive number of seconds.");
      }
      opt.timeout = v;
    } else if (w == "--retries") {
      int32_t r = 0;
      if (v != "0" && !read_count(v, 100, r)) {
        return bad_value(
            AMESSAGE, "The number of retries \"" + v + "\" is not a whole number from 0 to 100.");
      }
      opt.retries = v;
    } else if (w == "--keep") {
      if (v != "none" && v != "failed" && v != "all") {
        return bad_value(AMESSAGE, "--keep takes none, failed or all, not \"" + v + "\".");
      }
      opt.keep = v;
    } else if (w == "--scratch") {
      if (v.empty()) return 2;
      opt.scratch = v;
    } else {
      return 2;
    }
  }
  if (!have_workdir) return 2;
  if (opt.tasks != 0 && opt.per_task != 0) {
    return bad_value(AMESSAGE, "Give either --tasks or --realizations-per-task, not both.");
  }
  return 0;
}

int choose_tasks(const SlurmOptions& opt, int32_t NREAL, int32_t& tasks, std::string& AMESSAGE) {
  if (NREAL < 1) return bad_value(AMESSAGE, "The work folder holds no realizations to run.");
  if (opt.tasks != 0) {
    if (opt.tasks > NREAL) {
      return bad_value(AMESSAGE, "More tasks (" + std::to_string(opt.tasks) +
                                     ") than realizations (" + std::to_string(NREAL) +
                                     ") were asked for.");
    }
    tasks = opt.tasks;
    return 0;
  }
  int64_t per_task = opt.per_task;
  if (per_task == 0) {
    per_task = kDefaultPerTask;
    // Past 4000 realizations the array would outgrow Slurm's default limit:
    // each task then takes a larger share instead.
    const int64_t needed = (int64_t{NREAL} + kMaxArrayTasks - 1) / kMaxArrayTasks;
    if (needed > per_task) per_task = needed;
  }
  const int64_t t = (int64_t{NREAL} + per_task - 1) / per_task;
  if (t > kMaxArrayTasks) {
    return bad_value(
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
  job.workdir = absolute_path(opt.workdir);
  if (!slurm_can_name(job.workdir)) {
    return bad_value(AMESSAGE, "Slurm cannot write its logs into the work folder " + job.workdir +
                                   ": its path holds a backslash or a control character.");
  }
  job.ensemble_exe = ensemble_exe;
  job.mf6 = absolute_path(mf6_exe);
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
  job.timeout = opt.timeout;
  job.retries = opt.retries;
  job.keep = opt.keep;
  job.max_parallel = opt.max_parallel;
  job.partition = opt.partition;
  job.time = opt.time;
  job.mem = opt.mem;
  return 0;
}

std::string shell_quote(const std::string& word) {
  bool plain = !word.empty();
  for (char c : word) {
    const bool ok = is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
                    c == '-' || c == '.' || c == '/' || c == ',' || c == ':' || c == '+' ||
                    c == '=' || c == '@';
    if (!ok) plain = false;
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
  s += "#SBATCH --array=0-" + std::to_string(job.tasks - 1);
  if (job.max_parallel > 0) {
    s += '%';
    s += std::to_string(job.max_parallel);
  }
  s += "\n";
  s += "#SBATCH --ntasks=1\n";
  s += "#SBATCH --cpus-per-task=1\n";
  s += "#SBATCH --chdir=" + directive_quote(job.workdir) + "\n";
  s += "#SBATCH --output=" + directive_quote(logs, true, "/ensemble-%A_%a.log") + "\n";
  if (!job.partition.empty()) s += "#SBATCH --partition=" + job.partition + "\n";
  if (!job.time.empty()) s += "#SBATCH --time=" + job.time + "\n";
  if (!job.mem.empty()) s += "#SBATCH --mem=" + job.mem + "\n";
  s += "exec " + shell_quote(job.ensemble_exe) + " run " + shell_quote(job.workdir) + " --task " +
       kTaskWord + " --tasks " + std::to_string(job.tasks) + " --jobs 1";
  s += " --mf6 " + shell_quote(job.mf6);
  if (!job.timeout.empty()) s += " --timeout " + job.timeout;
  if (!job.retries.empty()) s += " --retries " + job.retries;
  if (!job.keep.empty()) s += " --keep " + job.keep;
  if (!job.scratch.empty()) s += " --scratch " + shell_quote(job.scratch);
  s += "\n";
  return s;
}

int submit_batch_script(const std::string& script, std::string& job_id, std::string& AMESSAGE) {
  int out[2];
  int err[2];
  if (::pipe(out) != 0) return bad_value(AMESSAGE, "Cannot run sbatch: no pipe.");
  if (::pipe(err) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return bad_value(AMESSAGE, "Cannot run sbatch: no pipe.");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  posix_spawn_file_actions_addclose(&actions, err[1]);

  std::string a0 = "sbatch", a1 = "--parsable", a2 = script;
  char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "sbatch", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  if (rc != 0) {
    ::close(out[0]);
    ::close(err[0]);
    return bad_value(AMESSAGE, rc == ENOENT
                                   ? "Cannot run sbatch: it is not on PATH."
                                   : std::string("Cannot run sbatch: ") + std::strerror(rc) + ".");
  }

  // Both streams are drained together so a chatty sbatch cannot block on a
  // full pipe while we wait on the other.
  std::string text[2];
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open_streams = 2;
  while (open_streams > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      char buf[4096];
      const ssize_t n = ::read(fds[k].fd, buf, sizeof buf);
      if (n > 0) {
        text[k].append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[k].fd);
        fds[k].fd = -1;
        --open_streams;
      }
    }
  }
  for (auto& f : fds) {
    if (f.fd >= 0) ::close(f.fd);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    const std::string why = first_lines(text[1].empty() ? text[0] : text[1], 300);
    return bad_value(AMESSAGE, "sbatch refused the job" + (why.empty() ? "." : ": " + why));
  }
  // --parsable prints "id" or "id;cluster".
  std::string first = text[0].substr(0, text[0].find('\n'));
  first = first.substr(0, first.find(';'));
  if (!all_digits(first)) {
    return bad_value(AMESSAGE, "sbatch printed no job id: " + first_lines(text[0], 300));
  }
  job_id = first;
  return 0;
}

}  // namespace ensemble
