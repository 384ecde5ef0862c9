#include "ensemble/flow_worker.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "common/casefile.h"
#include "common/console.h"
#include "ensemble/child_process.h"
#include "ensemble/flow_engine.h"
#include "ensemble/results.h"
#include "ensemble/workdir.h"

namespace ensemble {

namespace {

// One answer to the pool, whole, on one line.
void answer(std::string line) {
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

// The pool has checked the work folder's files (open_workdir) before it
// started the worker: the worker reads the manifest and the case alone.
int set_up(const std::string& workdir, InProcessEngine& e, InputSource& inputs,
           std::string& AMESSAGE) {
  Manifest m;
  if (suite::read_manifest(workdir, m, AMESSAGE) != 0) return 1;
  // Quietly: the worker's standard output is its answers.
  suite::CaseData cd;
  if (suite::read_case_file_quietly(in_workdir(workdir, kCaseName), cd, AMESSAGE) != 0) return 1;
  if (set_up_in_process(cd, m, e, AMESSAGE) != 0) return 1;
  std::error_code ec;
  std::filesystem::create_directories(in_workdir(workdir, kResultsDir), ec);
  return open_input_source(workdir, e.m, e.cd, inputs, AMESSAGE);
}

// Computes realization r into res, its values checked as a MODFLOW 6 run's
// are: stored, a value no run can give would be refused by every later
// step. Returns 0, 1 for a failed realization, or 2 when its inputs cannot
// be had: as for a MODFLOW 6 run, a fault of the run, not of the
// realization (another attempt would meet it again).
int compute(InProcessEngine& e, InputSource& inputs, int32_t r, RealizationResult& res,
            std::string& AMESSAGE) {
  RealizationInputs in;
  if (read_inputs(inputs, r, in, AMESSAGE) != 0) return 2;
  if (compute_in_process(e, r, in, res, AMESSAGE) != 0) return 1;
  std::string why;
  if (check_result_values(res, static_cast<std::size_t>(e.m.NACTIVE), why) != 0) {
    AMESSAGE = "The computation gave a value that cannot occur: " + why;
    return 1;
  }
  return 0;
}

// A realization number of the work folder, or 0.
int32_t realization_of(const std::string& line, const Manifest& m) {
  int r = 0;
  if (suite::INTREAD(line, r) != 0 || r < 1 || r > m.NREAL) return 0;
  return r;
}

bool write_all(int fd, const std::string& text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int flow_worker(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string workdir = argv[2];
  std::string AMESSAGE;
  InProcessEngine e;
  InputSource inputs;
  if (set_up(workdir, e, inputs, AMESSAGE) != 0) {
    answer("error " + AMESSAGE);
    return 1;
  }
  answer("ready");
  char buf[64];
  while (std::fgets(buf, sizeof buf, stdin) != nullptr) {
    std::string line(buf);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    const int32_t r = realization_of(line, e.m);
    if (r == 0) {
      answer("error The pool asked for realization \"" + line + "\", which the work folder lacks.");
      return 1;
    }
    RealizationResult res;
    const int computed = compute(e, inputs, r, res, AMESSAGE);
    if (computed == 2) {
      answer("error " + AMESSAGE);
      return 1;
    }
    if (computed != 0) {
      answer("fail " + std::to_string(r) + " " + AMESSAGE);
      continue;
    }
    if (write_result(workdir, e.m, res, AMESSAGE) != 0) {
      answer("error " + AMESSAGE);
      return 1;
    }
    answer("done " + std::to_string(r));
  }
  return 0;
}

bool parse_worker_report(std::string_view line, WorkerReport& report) {
  report = WorkerReport{};
  const std::size_t blank = line.find(' ');
  const std::string_view word = line.substr(0, blank);
  const std::string_view rest = blank == std::string_view::npos ? "" : line.substr(blank + 1);
  if (word == "ready") {
    report.kind = WorkerReport::Kind::ready;
    return rest.empty();
  }
  if (word == "error") {
    report.kind = WorkerReport::Kind::error;
    report.reason = std::string(rest);
    return true;
  }
  if (word != "done" && word != "fail") return false;
  report.kind = word == "done" ? WorkerReport::Kind::done : WorkerReport::Kind::failed;
  const std::size_t end = rest.find(' ');
  int r = 0;
  if (suite::INTREAD(rest.substr(0, end), r) != 0 || r < 1) return false;
  report.realization = r;
  if (end != std::string_view::npos) report.reason = std::string(rest.substr(end + 1));
  return report.kind == WorkerReport::Kind::done ? end == std::string_view::npos : true;
}

int start_flow_worker(const std::string& exe, const std::string& workdir, pid_t& pid, int& to,
                      int& from, std::string& AMESSAGE) {
  int in[2] = {-1, -1};   // the pool writes, the worker reads
  int out[2] = {-1, -1};  // the worker writes, the pool reads
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
    for (int fd : {in[0], in[1], out[0], out[1]}) {
      if (fd >= 0) ::close(fd);
    }
    AMESSAGE = "Cannot start a flow worker: no pipe.";
    return 1;
  }
  ChildSetup setup;
  setup.exe = exe;
  setup.args = {"flow-worker", workdir};
  setup.input_fd = in[0];
  setup.output_fd = out[1];
  setup.own_group = true;
  setup.failure = "Cannot start a flow worker (" + exe + ")";
  const int rc = start_child(setup, pid, AMESSAGE);
  ::close(in[0]);
  ::close(out[1]);
  if (rc != 0) {
    ::close(in[1]);
    ::close(out[0]);
    return 1;
  }
  ::fcntl(out[0], F_SETFL, ::fcntl(out[0], F_GETFL) | O_NONBLOCK);
  to = in[1];
  from = out[0];
  return 0;
}

int give_realization(int to, int32_t r) { return write_all(to, std::to_string(r) + "\n") ? 0 : 1; }

}  // namespace ensemble
