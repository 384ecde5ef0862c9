// The work folder of an ensemble as ENSEMBLE uses it. Its layout, manifest
// and engine record have their one home in common/work_folder.h (ZONESTATS
// reads the folder too); here is what only the runs need: each
// realization's inputs, from inputs.bin or drawn in place, and the shares of
// a split run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/casefile.h"
#include "common/simulation_files.h"
#include "common/work_folder.h"
#include "fields/drawer.h"

namespace ensemble {

using suite::EngineChoice;
using suite::fingerprint_file;
using suite::fix_engine_choice;
using suite::flow_engine_name;
using suite::FlowEngine;
using suite::fnv1a;
using suite::in_workdir;
using suite::kCaseName;
using suite::kCsvName;
using suite::kEngineName;
using suite::kInputsName;
using suite::kManifestName;
using suite::kResultsDir;
using suite::kScratchDir;
using suite::kTemplateDir;
using suite::Manifest;
using suite::open_workdir;
using suite::read_engine_choice;
using suite::read_file;
using suite::same_manifest;
using suite::Tracker;
using suite::tracker_name;
using suite::write_file;
using suite::write_file_atomic;
using suite::write_file_exclusive;
using suite::write_manifest;

// Doubles of one realization's inputs, as a record of inputs.bin holds them
// and as the drawer of a study drawn in place gives them: NVERT vertex heads,
// NACTIVE conductivities, NACTIVE porosities, the drawdown of the well (0 for
// a spring) and the flow.
inline std::size_t record_values(const Manifest& m) {
  return static_cast<std::size_t>(m.NVERT) + 2 * static_cast<std::size_t>(m.NACTIVE) + 2;
}

// One realization's inputs, views into a record.
struct RealizationInputs {
  std::vector<double> values;  // the whole record
  const double* heads() const { return values.data(); }
  const double* k(const Manifest& m) const { return values.data() + m.NVERT; }
  const double* porosity(const Manifest& m) const { return k(m) + m.NACTIVE; }
  double drawdown(const Manifest& m) const { return porosity(m)[m.NACTIVE]; }
  double flow(const Manifest& m) const { return porosity(m)[m.NACTIVE + 1]; }
};

// Where a process that computes realizations gets their inputs: the records
// of inputs.bin (a folder prepared from a CSV file), or FENTISK's generator
// drawing each realization alone from the seed the manifest keeps (a folder
// prepared with --realizations), the same numbers to the bit. Opened once
// per process, since making the drawer plans the transforms and walks the
// study's scalar draws; the manifest and the case it was opened with must
// outlive it.
struct InputSource {
  const Manifest* m = nullptr;
  std::string inputs;                                 // inputs.bin, when read from it
  std::unique_ptr<fields::RealizationDrawer> drawer;  // when drawn
};

// Opens the inputs of the work folder of m and cd. Makes the drawer of a
// folder drawn in place, which plans transforms: open sources one at a time
// (never on two threads at once). Returns 0, or 1 with the message in
// AMESSAGE ("Memory allocation error.", say).
int open_input_source(const std::string& workdir, const Manifest& m, const suite::CaseData& cd,
                      InputSource& source, std::string& AMESSAGE);

// Realization r (from 1): its record of inputs.bin, or drawn. A source may
// be used by one thread at a time. Returns 0, or 1 with the message in
// AMESSAGE (a file that does not read, or the generator's message for a
// field it cannot integrate, the message FENTISK stops with).
int read_inputs(InputSource& source, int32_t r, RealizationInputs& in, std::string& AMESSAGE);

// Realizations first .. last (from 1) of task I of T: contiguous, equal
// shares in order, the first realization of task I being I*NREAL/T + 1.
// Without tasks (tasks < 1 or task < 0), all of them.
void task_share(int32_t NREAL, int task, int tasks, int32_t& first, int32_t& last);

}  // namespace ensemble
