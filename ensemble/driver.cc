/*
 * Parses the ENSEMBLE command line and hands each subcommand to the code that does its work. run
 * first catches the two internal worker modes, then prints the banner and looks up argv[1] in
 * kCommands. Each cmd_ function splits the remaining arguments into positional words and named
 * options against its option tables, reads them into PrepareOptions or RunOptions, checks their
 * ranges, and then calls prepare_workdir, run_realizations, print_status, reset_workdir,
 * collect_results or the Slurm functions. A malformed line gives the usage text and status 2, a
 * value that reads but is out of range gives its message and status 2, and a failing step returns
 * what suite::report_error returns.
 */
#include "ensemble/driver.h"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "ensemble/collect.h"
#include "ensemble/flow_worker.h"
#include "ensemble/prepare.h"
#include "ensemble/runner.h"
#include "ensemble/slurm.h"
#include "ensemble/track_run.h"
#include "fields/random.h"

namespace ensemble {

namespace {

// Prints only the text; usage() supplies the exit status.
void print_usage() {
  for (std::string_view line : {
           " ENSEMBLE is run using one of the commands: ",
           " ENSEMBLE prepare casefile csvfile workdir [prepare options]",
           " ENSEMBLE prepare casefile --realizations N [--seed S] workdir [prepare options]",
           " ENSEMBLE run workdir [run options]",
           " ENSEMBLE status workdir",
           " ENSEMBLE collect workdir outcsv delcsv|nodelcsv [--allow-missing]",
           " ENSEMBLE reset workdir",
           " ENSEMBLE all casefile csvfile workdir outcsv delcsv|nodelcsv [options]",
           " ENSEMBLE all casefile --realizations N [--seed S] workdir outcsv",
           "          delcsv|nodelcsv [options]",
           " ENSEMBLE slurm workdir [slurm options]",
           "",
           " where",
           "",
           "    casefile is a case file written by QUORLAN,",
           "    csvfile  is a stochastic CSV file written by FENTISK,",
           "    workdir  is the work folder of the runs,",
           "    outcsv   is the completed stochastic CSV file to write (never inside",
           "             workdir), and",
           "    delcsv   lets an existing outcsv be replaced (nodelcsv: never).",
           "",
           " --realizations N prepares a work folder without a CSV file: each of the",
           " N realizations is drawn where it runs, the same numbers as FENTISK's",
           " file of N realizations from seed S (default 1111) would hold.",
           " collect takes at most 10000 realizations (a CSV file of more cannot be",
           " read back); ZONESTATS reads the results of any work folder directly.",
           "",
           " reset deletes every result, failure and rejected result of workdir, so",
           " that its next run starts afresh and may choose another tracker or flow",
           " engine; the first run of a folder fixes both for all later ones.",
           "",
           " prepare options:",
           "    --model-dir DIR        folder of QUORLAN's MODFLOW 6 files (default:",
           "                           the folder of casefile)",
           "    --max-travel-time T    stop every particle after travel time T",
           "    --tracks terminate|all particle records kept (default: terminate)",
           "    --mf6 PATH             MODFLOW 6 program, checked when given",
           " run options:",
           "    --jobs N               realizations at a time (default: cores)",
           "    --flow builtin|mf6     who solves the flow: the built-in solver, or",
           "                           MODFLOW 6 (default: the folder's, fixed by its",
           "                           first run, else builtin)",
           "    --task I --tasks T     run only share I (from 0) of T equal shares",
           "    --timeout S            stop a realization's run after S seconds",
           "    --retries R            attempts after a failed run (default: 1)",
           "    --keep none|failed|all MODFLOW 6 run folders kept (default: none)",
           "    --scratch DIR          folder for the run folders (default: workdir/scratch)",
           "    --tracker mf6|builtin  who tracks the particles: MODFLOW 6 (with --flow",
           "                           mf6), or the built-in tracker (default: the",
           "                           folder's, fixed by its first run, else builtin)",
           "    --mf6 PATH             MODFLOW 6 program (default: mf6 on PATH)",
           "    --quiet                no progress lines, only the summary",
           " slurm options (a Slurm job array, each task an ENSEMBLE run):",
           "    --tasks T              array tasks (default: 4 or more realizations",
           "                           each, at most 1000 tasks)",
           "    --realizations-per-task K  realizations per task, instead of --tasks",
           "    --max-parallel M       tasks running at once (default: no limit)",
           "    --partition P          Slurm partition (default: the cluster's)",
           "    --time HH:MM:SS        time limit of each task",
           "    --mem SIZE             memory of each task, such as 500M or 4G",
           "    --flow, --mf6, --timeout, --retries, --keep, --scratch  as for run",
           "    --submit               submit with sbatch (default: print the command)",
       }) {
    suite::say(line);
  }
}

// A command line taken apart: the words in order, and the options by name.
struct Arguments {
  // The arguments that do not start with "--", in order; the cmd_ functions pick them out by
  // position.
  std::vector<std::string> words;
  // An option that takes no value maps to an empty string, so its presence is tested with has, not
  // by its value.
  std::map<std::string, std::string> options;
};

// Whether an option consumes the next argument as its value.
enum class Takes { value, nothing };

struct OptionRule {
  std::string_view name;
  Takes takes;
};

// cmd_all passes this table together with the run and collect tables.
constexpr OptionRule kPrepareOptions[] = {
    {"--realizations", Takes::value},    {"--seed", Takes::value},   {"--model-dir", Takes::value},
    {"--max-travel-time", Takes::value}, {"--tracks", Takes::value}, {"--mf6", Takes::value}};
constexpr OptionRule kRunOptions[] = {
    {"--jobs", Takes::value}, {"--task", Takes::value},    {"--tasks", Takes::value},
    {"--mf6", Takes::value},  {"--timeout", Takes::value}, {"--retries", Takes::value},
    {"--keep", Takes::value}, {"--scratch", Takes::value}, {"--tracker", Takes::value},
    {"--flow", Takes::value}, {"--quiet", Takes::nothing}};
constexpr OptionRule kCollectOptions[] = {{"--allow-missing", Takes::nothing}};

// False when an argument is not one of the options allowed, an option lacks
// its value or comes twice, or the count of words is not nwords.
bool split(int argc, char** argv, std::size_t nwords,
           std::initializer_list<std::span<const OptionRule>> allowed, Arguments& a) {
  // Starts at 2 because argv[0] is the program and argv[1] the subcommand; every argument must fit
  // suite::FILE_NAME_CAPACITY before anything else is read.
  for (int i = 2; i < argc; ++i) {
    if (!suite::argument_fits(argv[i], suite::FILE_NAME_CAPACITY)) return false;
    const std::string arg = argv[i];
    // Anything that does not begin with "--" is a word, even "-5", so a negative number reaches an
    // option only as that option's value.
    if (arg.rfind("--", 0) != 0) {
      a.words.push_back(arg);
      continue;
    }
    const OptionRule* rule = nullptr;
    // Every table given is searched; --mf6 appears in both the run and prepare tables with the
    // same rule, so either match behaves the same.
    for (std::span<const OptionRule> table : allowed) {
      for (const OptionRule& o : table) {
        if (o.name == arg) rule = &o;
      }
    }
    // An unknown option, or one given twice, rejects the whole line.
    if (rule == nullptr || a.options.count(arg) != 0) return false;
    if (rule->takes == Takes::nothing) {
      a.options[arg] = "";
    } else {
      // A value-taking option given last has no value; otherwise the next argument is consumed as
      // is, even if it starts with "--".
      if (i + 1 >= argc) return false;
      a.options[arg] = argv[++i];
    }
  }
  // The word count is checked only after all options, so options may stand anywhere among the
  // words.
  return a.words.size() == nwords;
}

bool has(const Arguments& a, std::string_view name) {
  return a.options.count(std::string(name)) != 0;
}

// True when the option is absent, leaving v at its default, or when its value reads as an int;
// false only for a value that is present but does not read.
bool int_option(const Arguments& a, std::string_view name, int& v) {
  auto it = a.options.find(std::string(name));
  return it == a.options.end() || suite::INTREAD(it->second, v) == 0;
}

bool real_option(const Arguments& a, std::string_view name, double& v) {
  auto it = a.options.find(std::string(name));
  return it == a.options.end() || suite::DREALREAD(it->second, v) == 0;
}

// Reads the options into their settings; false when one does not read.
bool prepare_options(const Arguments& a, PrepareOptions& p) {
  // --seed belongs to --realizations; the seed is taken as FENTISK takes it,
  // by its magnitude (2^31 for the most negative).
  int seed = fields::kDefaultSeed;
  // seed keeps fields::kDefaultSeed unless --seed is given, and --seed alone, without a drawn
  // study, is a usage error.
  if (!int_option(a, "--realizations", p.realizations) || !int_option(a, "--seed", seed) ||
      (has(a, "--seed") && !has(a, "--realizations"))) {
    return false;
  }
  // Widened to long long before llabs so that the most negative int has a magnitude that can be
  // represented; -7 becomes 7.
  p.seed = std::llabs(static_cast<long long>(seed));
  if (has(a, "--model-dir")) p.model_dir = a.options.at("--model-dir");
  if (has(a, "--mf6")) p.mf6 = a.options.at("--mf6");
  // Zero unless --max-travel-time is given; a negative value is refused later, in check_values.
  p.max_travel_time = 0.0;
  if (!real_option(a, "--max-travel-time", p.max_travel_time)) return false;
  if (has(a, "--tracks")) {
    const std::string& t = a.options.at("--tracks");
    if (t != "terminate" && t != "all") return false;
    p.tracks = t == "all" ? suite::TrackEvents::all : suite::TrackEvents::terminate;
  }
  return true;
}

int default_jobs() {
  // The cores this process may use: under a batch system, those it was given.
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)) > 0
             ? static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN))
             : 1;
}

bool run_options(const Arguments& a, RunOptions& r) {
  // The core count is set first so that int_option, which leaves jobs untouched when --jobs is
  // absent, keeps it as the default.
  r.jobs = default_jobs();
  if (!int_option(a, "--jobs", r.jobs) || !int_option(a, "--task", r.task) ||
      !int_option(a, "--tasks", r.tasks) || !int_option(a, "--retries", r.retries) ||
      !real_option(a, "--timeout", r.timeout)) {
    return false;
  }
  // --task and --tasks must come together or not at all.
  if (has(a, "--task") != has(a, "--tasks")) return false;
  if (has(a, "--mf6")) r.mf6 = a.options.at("--mf6");
  if (has(a, "--scratch")) r.scratch = a.options.at("--scratch");
  if (has(a, "--keep")) {
    const std::string& k = a.options.at("--keep");
    if (k == "none")
      r.keep = Keep::none;
    else if (k == "failed")
      r.keep = Keep::failed;
    else if (k == "all")
      r.keep = Keep::all;
    else
      return false;
  }
  if (has(a, "--tracker")) {
    const std::string& t = a.options.at("--tracker");
    if (t == "mf6")
      r.tracker = Tracker::mf6;
    else if (t == "builtin")
      r.tracker = Tracker::builtin;
    else
      return false;
    // Marks the tracker as chosen on this command line, so that it can be told apart from the
    // default left in the struct; flow_given does the same for --flow.
    r.tracker_given = true;
  }
  if (has(a, "--flow")) {
    const std::string& f = a.options.at("--flow");
    if (f == "builtin")
      r.flow = FlowEngine::builtin;
    else if (f == "mf6")
      r.flow = FlowEngine::mf6;
    else
      return false;
    r.flow_given = true;
  }
  r.progress = !has(a, "--quiet");
  return true;
}

// Values that read but make no sense; one message each.
int check_values(const PrepareOptions* p, const RunOptions* r, std::string& AMESSAGE) {
  // p or r may be null, so prepare checks only its own options and run only its own.
  if (p != nullptr && p->max_travel_time < 0.0) {
    AMESSAGE = "--max-travel-time must be greater than zero.";
    return 1;
  }
  // The realization count is checked only for a drawn study; with a CSV file it is never read.
  if (p != nullptr && p->drawn && p->realizations < 1) {
    AMESSAGE = "--realizations must be 1 or greater.";
    return 1;
  }
  if (r == nullptr) return 0;
  // The first rule that fails sets AMESSAGE and falls through to return 1. tasks 0 means the
  // realizations are not split; with tasks 4, task must be 0 to 3.
  if (r->jobs < 1)
    AMESSAGE = "--jobs must be 1 or greater.";
  else if (r->tasks < 0 || (r->tasks > 0 && (r->task < 0 || r->task >= r->tasks)))
    AMESSAGE = "--task must be from 0 to one less than --tasks.";
  else if (r->timeout < 0.0)
    AMESSAGE = "--timeout must be greater than zero.";
  else if (r->retries < 0)
    AMESSAGE = "--retries must be 0 or greater.";
  else
    return 0;
  return 1;
}

// delcsv or nodelcsv, in any letter case; false for anything else.
bool replace_word(std::string word, bool& replace) {
  suite::LOWCASE(word);
  if (word == "delcsv")
    replace = true;
  else if (word == "nodelcsv")
    replace = false;
  else
    return false;
  return true;
}

bool name_exists(const std::string& name) {
  // lstat rather than stat, so that a dangling symbolic link also counts as existing.
  struct stat st {};
  return lstat(name.c_str(), &st) == 0;
}

// Status 0 passes through as 0; any other status reports AMESSAGE and returns report_error's
// value.
int finish(int status, const std::string& AMESSAGE) {
  return status == 0 ? 0 : suite::report_error(AMESSAGE);
}

// A command line that ENSEMBLE cannot take: the usage text, exit status 2.
int usage() {
  print_usage();
  return 2;
}

// A value on the command line that reads but makes no sense: its message,
// exit status 2, as for any wrong argument.
int wrong_value(const std::string& AMESSAGE) {
  // The value report_error returns is ignored so that every command-line fault ends with status 2.
  suite::report_error(AMESSAGE);
  return 2;
}

// With --realizations the CSV file is not among the words: the inputs are
// drawn, and every later word moves up one place.
bool drawn_study(int argc, char** argv) {
  // Scans the raw arguments before split, because the number of words split expects depends on the
  // answer.
  for (int i = 2; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--realizations") return true;
  }
  return false;
}

// The CSV file of a prepare, "" when drawn, and the words after it.
std::string csv_word(const Arguments& a, const PrepareOptions& p) {
  // In a drawn study words[1] is already the work folder, so no CSV word is taken.
  return p.drawn ? std::string() : a.words[1];
}

int cmd_prepare(int argc, char** argv) {
  Arguments a;
  PrepareOptions p;
  p.drawn = drawn_study(argc, argv);
  // at moves the later words: with a CSV file they are casefile csvfile workdir (3 words), and
  // drawn they are casefile workdir (2 words).
  const std::size_t at = p.drawn ? 0 : 1;
  if (!split(argc, argv, 2 + at, {kPrepareOptions}, a) || !prepare_options(a, p)) return usage();
  std::string AMESSAGE;
  if (check_values(&p, nullptr, AMESSAGE) != 0) return wrong_value(AMESSAGE);
  return finish(prepare_workdir(a.words[0], csv_word(a, p), a.words[1 + at], p, AMESSAGE),
                AMESSAGE);
}

int cmd_run(int argc, char** argv) {
  Arguments a;
  RunOptions r;
  if (!split(argc, argv, 1, {kRunOptions}, a) || !run_options(a, r)) return usage();
  std::string AMESSAGE;
  if (check_values(nullptr, &r, AMESSAGE) != 0) return wrong_value(AMESSAGE);
  return finish(run_realizations(a.words[0], r, AMESSAGE), AMESSAGE);
}

int cmd_status(int argc, char** argv) {
  Arguments a;
  // The table list is empty, so status accepts no options at all and exactly one word.
  if (!split(argc, argv, 1, {}, a)) return usage();
  std::string AMESSAGE;
  return finish(print_status(a.words[0], AMESSAGE), AMESSAGE);
}

int cmd_reset(int argc, char** argv) {
  Arguments a;
  if (!split(argc, argv, 1, {}, a)) return usage();
  std::string AMESSAGE;
  return finish(reset_workdir(a.words[0], AMESSAGE), AMESSAGE);
}

int cmd_collect(int argc, char** argv) {
  Arguments a;
  bool replace = false;
  // Three words: workdir, outcsv and the delcsv or nodelcsv word, whose spelling is checked before
  // any work starts.
  if (!split(argc, argv, 3, {kCollectOptions}, a) || !replace_word(a.words[2], replace)) {
    return usage();
  }
  std::string AMESSAGE;
  return finish(
      collect_results(a.words[0], a.words[1], replace, has(a, "--allow-missing"), AMESSAGE),
      AMESSAGE);
}

int cmd_all(int argc, char** argv) {
  Arguments a;
  PrepareOptions p;
  RunOptions r;
  bool replace = false;
  p.drawn = drawn_study(argc, argv);
  const std::size_t at = p.drawn ? 0 : 1;
  // --mf6 is both a prepare and a run option; the table lists it once.
  if (!split(argc, argv, 4 + at, {kRunOptions, kPrepareOptions, kCollectOptions}, a) ||
      !prepare_options(a, p) || !run_options(a, r) || !replace_word(a.words[3 + at], replace)) {
    return usage();
  }
  std::string AMESSAGE;
  if (check_values(&p, &r, AMESSAGE) != 0) return wrong_value(AMESSAGE);
  const std::string& outcsv = a.words[2 + at];
  const std::string& workdir = a.words[1 + at];
  // Checked before hours of runs, and again when the file is written.
  if (check_outside_workdir(workdir, outcsv, AMESSAGE) != 0) return suite::report_error(AMESSAGE);
  // Without delcsv, an existing outcsv stops the command before prepare and run rather than after
  // them.
  if (!replace && name_exists(outcsv)) {
    return suite::report_error("File " + outcsv + " already exists; give delcsv to replace it.");
  }
  if (prepare_workdir(a.words[0], csv_word(a, p), workdir, p, AMESSAGE) != 0) {
    return suite::report_error(AMESSAGE);
  }
  // A blank line separates the output of each step from the next.
  suite::say();
  // Each step's failure ends the chain at once, so collect never runs after a failed run.
  if (run_realizations(workdir, r, AMESSAGE) != 0) return suite::report_error(AMESSAGE);
  suite::say();
  return finish(collect_results(workdir, outcsv, replace, has(a, "--allow-missing"), AMESSAGE),
                AMESSAGE);
}

int cmd_slurm(int argc, char** argv) {
  // slurm has its own parser, which receives every word after the subcommand.
  const std::vector<std::string> words(argv + 2, argv + argc);
  SlurmOptions opt;
  std::string AMESSAGE;
  // malformed covers both an argument too long to fit and words that do not form the command; both
  // end in the usage text.
  bool malformed = false;
  for (const std::string& w : words) {
    if (!suite::argument_fits(w.c_str(), suite::FILE_NAME_CAPACITY)) malformed = true;
  }
  // parse_slurm_options runs only when every argument fits; a non-empty message means a value out
  // of range rather than a malformed line.
  if (!malformed && parse_slurm_options(words, opt, AMESSAGE) != 0) {
    // An empty message: the words do not form the command.
    if (!AMESSAGE.empty()) return wrong_value(AMESSAGE);
    malformed = true;
  }
  if (malformed) return usage();
  return finish(slurm_command(opt, AMESSAGE), AMESSAGE);
}

// The subcommands; a new one is a row here and a function above.
struct Command {
  std::string_view name;
  // Receives the whole argv, so each command skips argv[0] and argv[1] itself.
  int (*run)(int argc, char** argv);
};

// Looked up in run by exact, case-sensitive match of argv[1].
constexpr Command kCommands[] = {
    {"prepare", cmd_prepare}, {"run", cmd_run}, {"status", cmd_status}, {"collect", cmd_collect},
    {"reset", cmd_reset},     {"all", cmd_all}, {"slurm", cmd_slurm},
};

}  // namespace

int run(int argc, char** argv) {
  // The worker of the built-in tracker, started by run in a run folder: no
  // banner, its screen is MODFLOW 6's.
  if (argc >= 2 && std::string_view(argv[1]) == "track-run") return track_run(argc, argv);
  // A flow worker of the built-in flow engine, started by run: no banner,
  // its standard output answers the pool.
  if (argc >= 2 && std::string_view(argv[1]) == "flow-worker") return flow_worker(argc, argv);
  suite::print_banner("ENSEMBLE");
  if (argc >= 2) {
    for (const Command& c : kCommands) {
      // Compares the contents of the C string with the name, not pointers.
      if (c.name == argv[1]) return c.run(argc, argv);
    }
  }
  // With no subcommand or an unknown one, the banner is followed by the usage text.
  return usage();
}

}  // namespace ensemble
