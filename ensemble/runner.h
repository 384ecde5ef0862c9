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
  // The flow engine and the tracker, where the command line names them.
  // Otherwise the work folder's: those of its results so far, else the
  // built-in ones (MODFLOW 6 for both when it was prepared with --tracks
  // all, as only MODFLOW 6 writes tracks; MODFLOW 6's tracking needs
  // MODFLOW 6's flow run). See choose_engines.
  FlowEngine flow = FlowEngine::builtin;
  bool flow_given = false;
  Tracker tracker = Tracker::builtin;
  bool tracker_given = false;
  bool progress = true;
};

// Settles o.flow and o.tracker for a run of the work folder: the ones given,
// the rest from the folder's results or the defaults above. One pair per
// work folder: results of another would be mixed into the same CSV without
// notice. Returns 0, or 1 with the message in AMESSAGE for a pair that
// cannot run (the built-in flow with MODFLOW 6's tracking, anything but
// MODFLOW 6 for --tracks all, or not the pair of the folder's results).
int choose_engines(const std::string& workdir, const Manifest& m, RunOptions& o,
                   std::string& AMESSAGE);

// Runs every realization of the share that has no result yet. Returns 0
// when the run completed (failed realizations are recorded and reported,
// not fatal), or 1 with the message in AMESSAGE (bad work folder, no
// MODFLOW 6 where it is needed, a file that cannot be written, or an
// interrupt).
int run_realizations(const std::string& workdir, const RunOptions& options, std::string& AMESSAGE);

}  // namespace ensemble
