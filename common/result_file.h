// The results of one realization in a work folder (work_folder.h), one
// small file each under results/:
//   r{n}.res   a finished run: flow and travel times (layout below)
//   r{n}.fail  the last attempt failed: one line with the reason
//   rejected/  result files that failed their check, moved aside by run
// Files are written under a temporary name and renamed, so a file that exists
// is whole; an interrupted write leaves at most a stray temporary. ENSEMBLE
// writes them and collects them; ZONESTATS reads them straight from the
// folder.
//
// A result file trusts nothing on disk: it says what it belongs to and
// carries a checksum, and every step that reads it (status, run, collect,
// ZONESTATS) checks both. Little-endian, a header of kResultHeadBytes and a
// body:
//
//   0   6  "ENSRES"
//   6   2  format version, two ASCII digits: "02" (the files of earlier
//          versions, "01", hold no fingerprint or checksum and are refused)
//   8   4  header bytes (80)
//  12   4  realization number
//  16   8  fingerprint of the work folder (Manifest::fingerprint)
//  24   4  tracker: 0 MODFLOW 6, 1 built-in
//  28   4  flow engine: 0 MODFLOW 6, 1 built-in
//  32   4  active cells of the case (NACTIVE)
//  36   4  particles without a termination record
//  40   8  simulated flow, as a rate out of the aquifer
//  48   8  wall time of the successful run, seconds
//  56   4  body layout, below
//  60   4  0
//  64   8  body bytes
//  72   8  checksum: XXH3 (64 bits) of header bytes 0-71, then the body
//  80      body, as stored
//
// Body layouts; every one gives back the very doubles the run computed:
//   0  dense: one travel time (double) per active cell in turn, 8 x NACTIVE
//      bytes. Read, no longer written.
//   1  captured: a bitmap of ceil(NACTIVE / 8) bytes, bit c % 8 (from the
//      least significant) of byte c / 8 set when active cell c has a stored
//      time, the spare bits of the last byte 0; then the stored times
//      (doubles) in cell order. A cell whose bit is clear has the
//      not-captured marker 1.0E+30 (suite::kNotCaptured), and that marker is
//      never stored. Most particles of a study are not captured (the well
//      example captures 35 % of its cells, the spring example 13 %), so a
//      file holds an eighth of a byte per cell plus 8 bytes per captured
//      one: 2.9 bytes a cell at 35 %, against 8.
//
// The checksum always covers the body as stored. XXH3 is a checksum against
// damage, not a seal against forgery (whoever changes a file can compute it
// again): any change of the bytes goes unnoticed with odds of 2^-64, and it
// runs at memory speed (about 10 GB/s on one core), so checking every result
// of a large study is bound by the disk, not the hash. Its 64-bit value is
// fixed since xxHash 0.8.0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/work_folder.h"

namespace suite {

inline constexpr std::size_t kResultHeadBytes = 80;

// The body layouts a file can carry (see above).
enum class ResultLayout : int32_t { dense = 0, captured = 1 };

struct RealizationResult {
  int32_t realization = 0;
  double flow = 0.0;                         // rate out of the aquifer
  double mf6_seconds = 0.0;                  // wall time of the successful MODFLOW 6 run
  int32_t missing = 0;                       // particles without a termination record
  Tracker tracker = Tracker::mf6;            // who tracked the particles
  FlowEngine flow_engine = FlowEngine::mf6;  // who solved the flow
  std::vector<double> times;                 // NACTIVE travel times
};

// pending: no file; failed: its last attempt failed; rejected: its result
// file fails the checks; done: its result passed them.
enum class ResultState { pending, done, failed, rejected };

std::string result_file(const std::string& workdir, int32_t r);
std::string failure_file(const std::string& workdir, int32_t r);

// The bytes of a result file for the work folder of manifest m, its body in
// the given layout (captured unless a test needs another).
std::vector<unsigned char> result_bytes(const Manifest& m, const RealizationResult& res,
                                        ResultLayout layout = ResultLayout::captured);

int write_result(const std::string& workdir, const Manifest& m, const RealizationResult& res,
                 std::string& AMESSAGE);
// Records a failure (and keeps any earlier result file out of the way: a
// failure is written only for realizations that have none).
int write_failure(const std::string& workdir, int32_t r, const std::string& reason,
                  std::string& AMESSAGE);

// Values that no run can give: a flow that is not finite or lies among the
// markers (1.0E+30 and above), a travel time that is negative, not a number,
// infinite, or at or above 1.0E+30 without being one of the two markers
// exactly (suite::kNotCaptured, suite::kNotComputed), or more particles
// without a termination record than times marked not computed. Returns 0,
// or 1 with the first such value in AMESSAGE.
int check_result_values(const RealizationResult& res, std::size_t nactive, std::string& AMESSAGE);

// What a result must belong to: realization r of the folder of manifest m,
// computed by the folder's engine (engine null: no run has fixed it yet,
// and either is taken).
struct ResultOwner {
  const Manifest& m;
  int32_t realization;
  const EngineChoice* engine;
};

// Checks the bytes of a result file, named name in messages, and reads them
// into res. Returns 0, or 1 with "Result {name} ..." and the first fault
// found in AMESSAGE: not a result file, an earlier or later format, cut
// short, damaged (its checksum), of another realization or work folder, of
// the other tracker or flow engine, or values that no run can give.
int parse_result(const unsigned char* data, std::size_t n, const std::string& name,
                 const ResultOwner& owner, RealizationResult& res, std::string& AMESSAGE);

// The state of realization r from the files present, its result checked as
// parse_result does. reason, when given, is set for a failed (the failure
// recorded) or rejected one (the fault found); res, when given, receives a
// done one's values.
ResultState result_state(const std::string& workdir, const ResultOwner& owner,
                         std::string* reason = nullptr, RealizationResult* res = nullptr);

// The same from the header alone (its first kResultHeadBytes bytes and the
// file's size), for a look at every realization's flow before the travel
// times are read: everything but the checksum and the travel times is
// checked, and res receives all but the times. A result that passes here
// can still fail parse_result.
ResultState result_head_state(const std::string& workdir, const ResultOwner& owner,
                              std::string* reason, RealizationResult* res);

}  // namespace suite
