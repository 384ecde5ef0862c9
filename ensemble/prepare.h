// Preparing a work folder: every input checked up front, then copied into
// the folder so that the runs need nothing else.
#pragma once

#include <cstdint>
#include <string>

#include "ensemble/workdir.h"

namespace ensemble {

struct PrepareOptions {
  // Realizations drawn in place (--realizations N, --seed S): the folder
  // keeps the seed, not a CSV file; 0 for a folder prepared from a CSV file.
  bool drawn = false;
  int32_t realizations = 0;
  long long seed = 0;            // the seed as FENTISK takes it: its magnitude
  std::string model_dir;         // QUORLAN's folder; "" for the case file's folder
  double max_travel_time = 0.0;  // 0: no stop travel time
  suite::TrackEvents tracks = suite::TrackEvents::terminate;
  std::string mf6;  // --mf6 as given
};

// Checks the case file, the CSV file (its rows must be those FENTISK writes
// for this case, and nothing after them), the model files and MODFLOW 6, and
// fills the work folder. With options.drawn, csvfile is not read (give
// ""): the folder keeps the number of realizations and the seed, and each
// realization is drawn where it runs, the same numbers to the bit as column
// r of `fentisk casefile csvfile delcsv N S` (realization 1 is drawn here,
// to check that the case's fields can be drawn and its values run). A folder prepared before from
// the same inputs with the same options is left as it is, with its results; one prepared from
// anything else is refused. Returns 0, or 1 with the message in AMESSAGE.
int prepare_workdir(const std::string& casefile, const std::string& csvfile,
                    const std::string& workdir, const PrepareOptions& options,
                    std::string& AMESSAGE);

}  // namespace ensemble
