// Running the realizations: N MODFLOW 6 processes at a time, driven from one
// process, each in a scratch folder of its own.
//
// One realization goes through separate steps, so another way of tracking
// particles can replace a step without touching the others:
//   write its model files into the scratch folder (template + drawn values)
//   run MODFLOW 6 on the simulation name file of the tracker
//   judge the run, read the flow, read the travel times
//   store the result (or the failure) atomically
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/casefile.h"
#include "ensemble/workdir.h"

namespace ensemble {

enum class Keep { none, failed, all };

struct RunOptions {
  int jobs = 1;   // concurrent MODFLOW 6 processes
  int task = -1;  // with tasks: this task's share only (from 0)
  int tasks = 0;
  std::string mf6;       // --mf6 as given ("" for mf6 on PATH)
  double timeout = 0.0;  // seconds of wall time per run; 0 for none
  int retries = 1;       // further attempts after a failed run
  Keep keep = Keep::none;
  std::string scratch;  // folder for run folders; "" for workdir/scratch
  // The tracker, when the command line names one. Otherwise the work
  // folder's: that of its results so far, else the built-in tracker (mf6
  // when it was prepared with --tracks all, as only MODFLOW 6 writes tracks).
  Tracker tracker = Tracker::builtin;
  bool tracker_given = false;
  bool progress = true;
};

// Realizations first .. last (from 1) of task I of T: contiguous, equal
// shares in order, the first realization of task I being I*NREAL/T + 1.
void task_share(int32_t NREAL, int task, int tasks, int32_t& first, int32_t& last);

// Runs every realization of the share that has no result yet. Returns 0
// when the run completed (failed realizations are recorded and reported,
// not fatal), or 1 with the message in AMESSAGE (bad work folder, no
// MODFLOW 6, a file that cannot be written, or an interrupt).
int run_realizations(const std::string& workdir, const RunOptions& options, std::string& AMESSAGE);

}  // namespace ensemble
