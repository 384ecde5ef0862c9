// ZONESTATS' reading of an ensemble's work folder (common/work_folder.h)
// straight from its result files, without a completed CSV file: for studies
// of more realizations than a CSV file can be read back with, and to skip
// writing and reading one.
//
// First the header of every result (80 bytes each: the flows choose the
// realizations to use, and missing results are found before any time is
// read), then one pass over the result files in realization order, each
// checked whole (checksum, owner, values) as it is read and added to
// running capture counts; at each checkpoint the counts go to the tally.
// Memory: the counts of every active cell and threshold twice (now and at
// the last checkpoint) and one result, whatever the number of realizations.
//
// The outputs are those of the completed CSV file that `ensemble collect`
// writes from the folder: every flow and travel time is taken as that file
// holds it (nine significant digits, suite::gen_read_back), and with
// allow_missing a realization without a result counts as collect
// --allow-missing writes it, with its flow and every time not computed.
#pragma once

#include <string>
#include <vector>

#include "common/casefile.h"
#include "zonestats/csv_source.h"
#include "zonestats/statistics.h"

namespace zonestats {

// Reads the results of the work folder workdir, prepared from the case
// read from casefile, and fills the tally (sized here) for the thresholds
// and levels. Returns 0, or 1 with the reason in AMESSAGE: not a work
// folder, one of another case, realizations without a result or with one
// that fails its check (unless allow_missing), results of two engines, no
// realization within the window, a result that changed while it was read,
// or an active cell without any computed travel time among those used.
int read_work_folder(const std::string& workdir, const std::string& casefile,
                     const suite::CaseData& cd, const FlowWindow& window, bool allow_missing,
                     const std::vector<double>& thresholds, const std::vector<double>& levels,
                     Realizations& used, ZoneTally& tally, std::string& AMESSAGE);

}  // namespace zonestats
