// One realization's computation: the engine that both the local pool
// (runner.h) and the Slurm tasks (which run the pool) drive, apart from the
// study's persistent state (workdir.h, results.h) that it reads its inputs
// from and that stores what it gives.
//
// A realization goes through three steps:
//   start   write its model files into its run folder (the template and the
//           files of its drawn values) and start its process there
//   (the pool waits for the process, with its timeout and interrupts)
//   finish  judge the run, read the flow and the travel times: a result, or
//           a failure with its reason
//
// The engine of a run is chosen by who solves the flow and who tracks the
// particles (a plain switch, below):
//   FlowEngine::builtin  a flow worker (flow_worker.h) computes realization
//                        after realization in memory (flow_engine.h): the
//                        built-in solver, then the built-in tracker; no model
//                        file, run folder or process per realization, so the
//                        steps below are not used
//   FlowEngine::mf6      one process per realization in a run folder:
//     Tracker::mf6       MODFLOW 6 solves the flow and tracks the particles
//     Tracker::builtin   MODFLOW 6 solves the flow, then the worker runs the
//                        built-in tracker on the flows it saved
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/casefile.h"
#include "ensemble/model_files.h"
#include "ensemble/results.h"
#include "ensemble/workdir.h"

namespace ensemble {

// Everything the realizations of one run share.
struct Engine {
  Tracker tracker = Tracker::mf6;
  FlowEngine flow = FlowEngine::mf6;     // who solves the flow
  std::string mf6;                       // the MODFLOW 6 program
  std::vector<NamedText> files;          // every run folder's unchanged files
  std::string worker;                    // this program, as the worker of each run folder
  std::vector<std::string> worker_args;  // and its arguments as the worker
  std::string workdir;                   // the work folder, as the flow workers get it
  // Where each realization's inputs come from (read from inputs.bin, or
  // drawn in place), opened once for the whole run.
  std::unique_ptr<InputSource> inputs;
};

// Sets up the engine for the work folder. With MODFLOW 6: reads its
// template (turned into the flow model alone for the built-in tracker) and
// opens its inputs; cd and m must outlive the engine. With the built-in
// flow: only names the flow workers' program and folder, since each worker
// sets itself up. Returns 0, or 1 with the message in AMESSAGE.
int set_up_engine(const std::string& workdir, const suite::CaseData& cd, const Manifest& m,
                  const EngineChoice& choice, const std::string& mf6, Engine& engine,
                  std::string& AMESSAGE);

// Empties the run folder, fills it for realization r (its inputs read or
// drawn here, in the calling process: next to a MODFLOW 6 run, a draw is
// short enough that one process can feed many runs) and starts its
// process. Returns 0, or 1 with the message in AMESSAGE (a folder or file
// that cannot be written, a program that cannot be started): a fault of the
// run, not of the realization.
int start_realization(const Engine& engine, const suite::CaseData& cd, const Manifest& m, int32_t r,
                      const std::string& folder, pid_t& pid, std::string& AMESSAGE);

// Takes the outcome of the realization whose process ended with wait_status:
// returns 0 with the flow and travel times in res, or 1 with the reason the
// realization failed in AMESSAGE (among them values that no run can give,
// see check_result_values).
int finish_realization(const Engine& engine, const std::string& folder, const suite::CaseData& cd,
                       int wait_status, RealizationResult& res, std::string& AMESSAGE);

}  // namespace ensemble
