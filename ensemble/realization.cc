#include "ensemble/realization.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "common/numfmt.h"
#include "ensemble/mf6_process.h"
#include "ensemble/outcome.h"
#include "ensemble/track_run.h"

namespace ensemble {

namespace {

namespace fs = std::filesystem;

int read_template(const std::string& workdir, const suite::CaseData& cd,
                  std::vector<NamedText>& files, std::string& AMESSAGE) {
  const std::string dir = in_workdir(workdir, kTemplateDir);
  for (const TemplateFile& tf : template_files(cd)) {
    std::string bytes;
    if (read_file(in_workdir(dir, tf.target), bytes, AMESSAGE) != 0) return 1;
    files.emplace_back(tf.target, std::move(bytes));
  }
  return 0;
}

// The path of the running program, which the built-in tracker runs again as
// its worker.
std::string this_program() {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  return n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

int set_up_engine(const std::string& workdir, const suite::CaseData& cd, const Manifest& m,
                  const EngineChoice& choice, const std::string& mf6, Engine& engine,
                  std::string& AMESSAGE) {
  engine = Engine{};
  engine.tracker = choice.tracker;
  engine.flow = choice.flow;
  engine.mf6 = mf6;
  if (choice.flow == FlowEngine::builtin) {
    // The flow workers are this program; each reads the work folder itself.
    engine.worker = this_program();
    engine.workdir = fs::absolute(workdir).string();
    return 0;
  }
  const Tracker tracker = choice.tracker;
  if (read_template(workdir, cd, engine.files, AMESSAGE) != 0) return 1;
  engine.inputs = std::make_unique<InputSource>();
  if (open_input_source(workdir, m, cd, *engine.inputs, AMESSAGE) != 0) return 1;
  // The process of every run folder is the worker, this program, which runs
  // MODFLOW 6 under guard: ensemble track-run mf6 [casefile [T]].
  engine.worker = this_program();
  engine.worker_args = {"track-run", mf6};
  switch (tracker) {
    case Tracker::mf6:
      break;
    case Tracker::builtin:
      // The flow model alone, saving the flows the built-in tracker reads.
      for (NamedText& replacement : flow_only_files(cd)) {
        for (NamedText& file : engine.files) {
          if (file.first == replacement.first) file.second = std::move(replacement.second);
        }
      }
      // The worker tracks the particles after MODFLOW 6.
      engine.worker_args.push_back(fs::absolute(in_workdir(workdir, kCaseName)).string());
      if (m.max_travel_time > 0.0) engine.worker_args.push_back(suite::gen9(m.max_travel_time));
      break;
  }
  return 0;
}

int start_realization(const Engine& engine, const suite::CaseData& cd, const Manifest& m, int32_t r,
                      const std::string& folder, pid_t& pid, std::string& AMESSAGE) {
  std::error_code ec;
  fs::remove_all(folder, ec);
  if (mkdir(folder.c_str(), 0755) != 0) {
    AMESSAGE = "Cannot create folder " + folder + ".";
    return 1;
  }
  for (const auto& [name, bytes] : engine.files) {
    if (write_file(in_workdir(folder, name), bytes.data(), bytes.size(), AMESSAGE) != 0) return 1;
  }
  RealizationInputs in;
  if (read_inputs(*engine.inputs, r, in, AMESSAGE) != 0) return 1;
  if (write_realization_files(folder, cd, m, in, AMESSAGE) != 0) return 1;
  return start_in_run_folder(engine.worker, engine.worker_args, folder, pid, AMESSAGE);
}

int finish_realization(const Engine& engine, const std::string& folder, const suite::CaseData& cd,
                       int wait_status, RealizationResult& res, std::string& AMESSAGE) {
  if (judge_run(folder, wait_status, AMESSAGE) != 0) return 1;
  if (read_flow(folder, cd, res.flow, AMESSAGE) != 0) return 1;
  res.tracker = engine.tracker;
  res.flow_engine = engine.flow;
  int status = 1;
  switch (engine.tracker) {
    case Tracker::mf6:
      status = read_travel_times(folder, cd, res.times, res.missing, AMESSAGE);
      break;
    case Tracker::builtin:
      res.missing = 0;
      status = read_worker_times(folder, cd, res.times, AMESSAGE);
      break;
  }
  if (status != 0) return 1;
  // Stored, such values would be refused by every later step: the run fails
  // now, with the value, and is tried again.
  std::string why;
  if (check_result_values(res, static_cast<std::size_t>(cd.NACTIVE), why) != 0) {
    AMESSAGE = "The run gave a value that cannot occur: " + why;
    return 1;
  }
  return 0;
}

}  // namespace ensemble
