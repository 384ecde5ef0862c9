// Running the realizations: the local pool, N realizations at a time, driven
// from one process. What a realization computes is the engine's
// (realization.h): with MODFLOW 6 one process per realization in a scratch
// folder of its own, with the built-in flow solver N long-lived flow workers
// (flow_worker.h). The pool decides when, enforces the timeout, retries,
// stops everything on an interrupt and stores each result or failure
// (results.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/casefile.h"
#include "ensemble/workdir.h"

namespace ensemble {

enum class Keep { none, failed, all };

struct RunOptions {
  int jobs = 1;   // realizations computed at a time
  int task = -1;  // with tasks: this task's share only (from 0)
  int tasks = 0;
  std::string mf6;       // --mf6 as given ("" for mf6 on PATH)
  double timeout = 0.0;  // seconds of wall time per run; 0 for none
  int retries = 1;       // further attempts after a failed run
  Keep keep = Keep::none;
  std::string scratch;  // folder for run folders; "" for workdir/scratch
  // The tracker, when the command line names one. Otherwise the work
  // folder's, fixed by its first run (workdir.h), else the built-in tracker
  // (mf6 when it was prepared with --tracks all, as only MODFLOW 6 writes
  // tracks). A run that names another than the folder's is refused.
  Tracker tracker = Tracker::builtin;
  bool tracker_given = false;
  // The flow engine, likewise: by default the built-in solver, MODFLOW 6
  // when the tracker is MODFLOW 6's (its tracking runs in its flow
  // simulation).
  FlowEngine flow = FlowEngine::builtin;
  bool flow_given = false;
  bool progress = true;
};

// The tracker and flow engine a run of the work folder with options o
// takes: the folder's once fixed, else those o names or the defaults.
// Returns 0, or 1 with the message in AMESSAGE for a pair the folder
// refuses (another than the one fixed, anything but MODFLOW 6 for a folder
// prepared with --tracks all, the built-in flow with MODFLOW 6's tracking).
int planned_engine(const std::string& workdir, const Manifest& m, const RunOptions& o,
                   EngineChoice& engine, std::string& AMESSAGE);

// Runs every realization of the share that has no result yet, or one that
// fails its check (moved into results/rejected/ first, and reported). The
// first run of a folder fixes its tracker and flow engine. Returns 0 when
// the run completed (failed realizations are recorded and reported, not
// fatal), or 1 with the message in AMESSAGE (bad work folder, no MODFLOW 6
// where it runs, another tracker or flow engine than the folder's, a file that cannot be
// written, or an interrupt: SIGINT, SIGTERM or SIGHUP stop every running
// realization, which stays pending, and keep every finished one).
int run_realizations(const std::string& workdir, const RunOptions& options, std::string& AMESSAGE);

}  // namespace ensemble
