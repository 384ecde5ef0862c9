// The work folder of an ensemble: everything the runs of one study need, so
// that it can be moved to a cluster and worked on by many tasks at once.
// ENSEMBLE prepares, runs and collects it; ZONESTATS reads its results
// directly. Its layout, its manifest and its engine record have their one
// home here; the result files have theirs in result_file.h.
//
//   manifest.txt     what the folder was prepared from (fingerprints, counts,
//                    options, the seed of a study drawn in place); every step
//                    checks it before it trusts the rest
//   case.bin         the case file
//   stochastic.csv   FENTISK's file, byte for byte: collect copies its rows
//   inputs.bin       each realization's inputs as one fixed-size record
//                    (these two only in a folder prepared from a CSV file; a
//                    folder prepared with a number of realizations and a
//                    seed holds neither, and each realization is drawn where
//                    it runs)
//   template/        the MODFLOW 6 files every run uses unchanged
//   engine.txt       the tracker and flow engine of the folder's results,
//                    fixed by the first run (ensemble reset frees them)
//   results/         one result file per finished realization
//   scratch/         the run folders of realizations being computed
//
// The manifest is text, one item a line, between a first line naming its
// layout and a last line "end":
//
//   ENSEMBLE work folder 1
//   model {MODEL_NAME} {w|s}
//   nreal {NREAL}
//   seed {ISEED}            only in a folder whose realizations are drawn
//   nvert {NVERT}
//   nactive {NACTIVE}
//   max_travel_time {C99 hexadecimal float}
//   tracks terminate|all
//   file {name} {FNV-1a, 16 hexadecimal digits}    one per input file
//   end
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/casefile.h"
#include "common/simulation_files.h"

namespace suite {

inline constexpr std::string_view kManifestName = "manifest.txt";
inline constexpr std::string_view kCaseName = "case.bin";
inline constexpr std::string_view kCsvName = "stochastic.csv";
inline constexpr std::string_view kInputsName = "inputs.bin";
inline constexpr std::string_view kTemplateDir = "template";
inline constexpr std::string_view kResultsDir = "results";
inline constexpr std::string_view kScratchDir = "scratch";
inline constexpr std::string_view kEngineName = "engine.txt";

// 64-bit FNV-1a over the bytes of a file: enough to notice a changed or
// swapped input, cheap enough to run on every step. Returns 0, or 1 with
// "Cannot open file {name}." or "Error reading file {name}." in AMESSAGE.
uint64_t fnv1a(const void* data, std::size_t n, uint64_t h = 0xcbf29ce484222325ULL);
int fingerprint_file(const std::string& name, uint64_t& hash, std::string& AMESSAGE);

// Who computes the particle travel times. Each result records it, so a work
// folder never mixes the two.
enum class Tracker {
  mf6,      // MODFLOW 6's particle-tracking model, in the same simulation
  builtin,  // MODFLOW 6 for the flow only, then the built-in tracker
};
std::string_view tracker_name(Tracker t);

// Who solves the flow of each realization; recorded like the tracker.
enum class FlowEngine { mf6, builtin };
std::string_view flow_engine_name(FlowEngine f);

// The tracker and flow engine of a work folder's results. The first run
// fixes them (fix_engine_choice); every later run keeps to them, so that no
// folder ever holds results computed in two ways.
struct EngineChoice {
  Tracker tracker = Tracker::builtin;
  FlowEngine flow = FlowEngine::mf6;
  bool operator==(const EngineChoice&) const = default;
};

struct Manifest {
  std::string model_name;  // MODEL_NAME of the case
  char model_type = ' ';   // 'w' or 's'
  int32_t NREAL = 0;
  int32_t NVERT = 0;
  int32_t NACTIVE = 0;
  // A study drawn in place: realization r is realization r of FENTISK's
  // study of NREAL realizations seeded with ISEED (the seed as FENTISK
  // takes it, its magnitude). Otherwise the inputs are inputs.bin's records.
  bool drawn = false;
  long long ISEED = 0;
  double max_travel_time = 0.0;  // 0: particles run until they terminate
  TrackEvents tracks = TrackEvents::terminate;
  // Name (relative to the work folder) and fingerprint of every input file.
  std::vector<std::pair<std::string, uint64_t>> files;
  // The fingerprint of the folder: FNV-1a of the manifest's text, which
  // names every input's fingerprint, the counts, the seed and the options.
  // Every result carries it, so a result of a folder prepared from anything
  // else (another seed, other options) is told apart. Set by read_manifest.
  uint64_t fingerprint = 0;
};

// Reads a whole file into bytes. Returns 0, or 1 with "Cannot open file
// {name}." in AMESSAGE.
int read_file(const std::string& name, std::string& bytes, std::string& AMESSAGE);
// Creates (or replaces) a file holding the bytes, in place: for files of a
// folder that nobody reads before it is complete. Returns 0, or 1 with
// "Cannot write to file {name}." in AMESSAGE.
int write_file(const std::string& name, const void* data, std::size_t n, std::string& AMESSAGE);
// The same, written beside name under a temporary name of this process and
// renamed into place, so that a reader, or a task that dies half-way, never
// leaves a file cut short. Returns 0, or 1 with "Cannot write to file {name}."
// in AMESSAGE.
int write_file_atomic(const std::string& name, const void* data, std::size_t n,
                      std::string& AMESSAGE);
// Creates a file holding the bytes only if no file of that name exists,
// whole or not at all: written under a temporary name and linked into
// place, which fails for a name that exists even when two processes race
// for it. Returns 0 with created telling whether this call made it, or 1
// with "Cannot write to file {name}." in AMESSAGE.
int write_file_exclusive(const std::string& name, const void* data, std::size_t n, bool& created,
                         std::string& AMESSAGE);

// Path of an entry of the work folder.
std::string in_workdir(const std::string& workdir, std::string_view name);

int write_manifest(const std::string& workdir, const Manifest& m, std::string& AMESSAGE);

// Reads the manifest alone and sets its fingerprint. Returns 0, or 1 with
// "Folder {workdir} is not a work folder prepared by this version of
// ENSEMBLE (see ensemble prepare)." in AMESSAGE.
int read_manifest(const std::string& workdir, Manifest& m, std::string& AMESSAGE);

// The fingerprint the manifest records for one of its files; false when it
// lists no such file.
bool listed_fingerprint(const Manifest& m, std::string_view name, uint64_t& hash);

// Reads the manifest, checks the fingerprint of every file it lists and reads
// the case file. Returns 0, or 1 with one message naming the folder (not a
// prepared work folder, or prepared from inputs that have changed since).
int open_workdir(const std::string& workdir, Manifest& m, CaseData& cd, std::string& AMESSAGE);

// Whether two manifests describe the same preparation.
bool same_manifest(const Manifest& a, const Manifest& b);

// The folder's engine choice. Returns 0 with found false when no run has
// fixed it yet, or 1 with the message in AMESSAGE for a record that does not
// read.
int read_engine_choice(const std::string& workdir, bool& found, EngineChoice& choice,
                       std::string& AMESSAGE);
// Fixes the folder's choice to wanted unless one is recorded already;
// returns 0 with the folder's choice in recorded (wanted, or what another
// run recorded first), or 1 with the message in AMESSAGE.
int fix_engine_choice(const std::string& workdir, const EngineChoice& wanted,
                      EngineChoice& recorded, std::string& AMESSAGE);

}  // namespace suite
