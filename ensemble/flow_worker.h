// The flow workers of the built-in flow engine. The pool (runner.h) starts
// up to --jobs of them, each this program run as
//
//   ensemble flow-worker WORKDIR
//
// in a process group of its own. A worker sets up the case once (the flow
// solver's analysis of the matrix is the costly part) and then computes
// realization after realization in memory (flow_engine.h), writing each
// result into the work folder itself, atomically (results.h). A timeout or
// an interrupt stops the whole worker, as it stops a MODFLOW 6 process, and
// the pool starts a new one for the work left: a worker restarted repeats
// the same analysis, so the results are the same bits.
//
// The pool and a worker talk in lines. The pool writes one realization
// number per line to the worker's standard input and closes it when there is
// no more work; the worker then ends with status 0. The worker answers on its
// standard output:
//   ready              set up, waiting for a realization
//   done R             realization R's result is written
//   fail R REASON      realization R failed (a fault of the realization)
//   error REASON       the worker cannot go on (a case it cannot set up, a
//                      result it cannot write); it ends with status 1
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace ensemble {

int flow_worker(int argc, char** argv);

// A line of a worker's answer.
struct WorkerReport {
  enum class Kind { ready, done, failed, error };
  Kind kind = Kind::ready;
  int32_t realization = 0;
  std::string reason;
};

// Reads one answer line (without its line end). Returns false for a line
// that is none of the answers.
bool parse_worker_report(std::string_view line, WorkerReport& report);

// Starts a worker of program exe (this program) on the work folder, in a
// process group of its own: to is the pool's end of its standard input, from
// the pool's end of its standard output (not blocking), both closed on exec.
// Returns 0, or 1 with the reason in AMESSAGE.
int start_flow_worker(const std::string& exe, const std::string& workdir, pid_t& pid, int& to,
                      int& from, std::string& AMESSAGE);

// Hands realization r to the worker. Returns 0, or 1 when the worker's input
// is closed (it has ended; the pool learns why when it reaps it).
int give_realization(int to, int32_t r);

}  // namespace ensemble
