/*
 * Builds, writes, checks and reads the binary result file of one realization, and finds a
 * realization's state from the files in its results folder. result_bytes lays out the header and
 * the body in the chosen layout and puts the checksum in last, and write_result writes those bytes
 * atomically. parse_result checks in a fixed order: sizes first, then the checksum, then the
 * layout, then the owner. Only after that are the header fields and the body read and their values
 * checked. result_state runs that whole check on a file it reads. result_head_state runs every
 * check but the checksum and the body on the first 80 bytes and the file size, and both fall back
 * to the failure record when no result file reads.
 */
#include "common/result_file.h"

#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/bytes.h"
#include "common/console.h"
#include "common/numfmt.h"
#include "common/stochastic_csv.h"

namespace suite {

namespace {

constexpr char kMagic[6] = {'E', 'N', 'S', 'R', 'E', 'S'};
constexpr int kFormat = 2;
constexpr int32_t kCodeMf6 = 0;
constexpr int32_t kCodeBuiltin = 1;

// Where each header field lies (see result_file.h).
constexpr std::size_t kAtHeadBytes = 8, kAtRealization = 12, kAtFingerprint = 16, kAtTracker = 24,
                      kAtFlowEngine = 28, kAtActive = 32, kAtMissing = 36, kAtFlow = 40,
                      kAtSeconds = 48, kAtLayout = 56, kAtReserved = 60, kAtBodyBytes = 64,
                      kAtChecksum = 72;

// Pads the number to seven digits, so realization 42 gives r0000042.res or r0000042.fail under the
// results folder of workdir.
std::string numbered(const std::string& workdir, int32_t r, const char* suffix) {
  char name[48];
  std::snprintf(name, sizeof name, "/r%07d%s", static_cast<int>(r), suffix);
  return in_workdir(workdir, kResultsDir) + name;
}

bool exists(const std::string& name) {
  struct stat st {};
  return stat(name.c_str(), &st) == 0;
}

// Joins two 32-bit little-endian halves, low word first, going through uint32_t so the sign of the
// low half cannot spread into the high bits.
uint64_t get_u64_le(const unsigned char* p) {
  return static_cast<uint64_t>(static_cast<uint32_t>(get_i32_le(p))) |
         static_cast<uint64_t>(static_cast<uint32_t>(get_i32_le(p + 4))) << 32;
}

// Splits a value into two 32-bit little-endian halves, low word at p and high word at p + 4, which
// is the order get_u64_le reads back.
void put_u64_le(unsigned char* p, uint64_t v) {
  put_i32_le(p, static_cast<int32_t>(static_cast<uint32_t>(v)));
  put_i32_le(p + 4, static_cast<int32_t>(static_cast<uint32_t>(v >> 32)));
}

struct FreeState {
  void operator()(XXH3_state_t* s) const { XXH3_freeState(s); }
};

// The checksum of a result: its header up to the checksum, then its body.
// 0 stands for "no memory for the hash's state", which a file can carry too:
// the check then fails, and a result is never taken on trust.
uint64_t checksum(const unsigned char* head, const unsigned char* body, std::size_t body_bytes) {
  // The hash state is freed through FreeState on every return path, including the early return of
  // 0.
  std::unique_ptr<XXH3_state_t, FreeState> state(XXH3_createState());
  if (!state || XXH3_64bits_reset(state.get()) == XXH_ERROR ||
      XXH3_64bits_update(state.get(), head, kAtChecksum) == XXH_ERROR ||
      XXH3_64bits_update(state.get(), body, body_bytes) == XXH_ERROR) {
    return 0;
  }
  return XXH3_64bits_digest(state.get());
}

// Any value other than builtin is stored as the MODFLOW 6 code; flow_code does the same for the
// flow engine.
int32_t tracker_code(Tracker t) { return t == Tracker::builtin ? kCodeBuiltin : kCodeMf6; }
int32_t flow_code(FlowEngine f) { return f == FlowEngine::builtin ? kCodeBuiltin : kCodeMf6; }

// A travel time a run can give: a captured particle's time, from zero up to
// below the markers, or one of the two markers exactly. Anything else at or
// above 1.0E+30 would be read as a marker it is not.
bool possible_time(double t) {
  // A NaN fails every comparison here, so it is refused as well.
  return (t >= 0.0 && t < kNotCaptured) || t == kNotCaptured || t == kNotComputed;
}

constexpr const char* kDisagrees = "has a body that does not agree with its layout.";

// Always returns 1, so a caller can return its result directly as the failure status.
int fail(std::string& AMESSAGE, const std::string& name, const std::string& what) {
  AMESSAGE = "Result " + name + " " + what;
  return 1;
}

// ---- the body layouts

std::size_t bitmap_bytes(std::size_t nactive) { return (nactive + 7) / 8; }

// Whether a time is stored in the captured layout: every one but the
// not-captured marker, to the bit (a NaN or another marker is stored, and
// refused by the value check as ever).
bool stored(double t) { return !(t == kNotCaptured); }

// For example, 10 times with 3 captured take 80 bytes dense, but 2 + 3 x 8 = 26 bytes captured.
std::size_t body_bytes_of(const std::vector<double>& times, ResultLayout layout) {
  if (layout == ResultLayout::dense) return 8 * times.size();
  std::size_t n = bitmap_bytes(times.size());
  for (double t : times) n += stored(t) ? 8 : 0;
  return n;
}

void put_body(const std::vector<double>& times, ResultLayout layout, unsigned char* body) {
  if (layout == ResultLayout::dense) {
    for (std::size_t i = 0; i < times.size(); ++i) put_f64_le(body + 8 * i, times[i]);
    return;
  }
  // The bitmap bits are set by OR into the body, which result_bytes fills with zeros beforehand; a
  // body that is not zeroed would keep stray bits.
  unsigned char* at = body + bitmap_bytes(times.size());
  for (std::size_t i = 0; i < times.size(); ++i) {
    if (!stored(times[i])) continue;
    body[i / 8] = static_cast<unsigned char>(body[i / 8] | (1u << (i % 8)));
    put_f64_le(at, times[i]);
    at += 8;
  }
}

// The body size a layout allows for nactive cells: dense exactly, captured
// at least the bitmap and a whole number of times, no more than the cells.
bool body_size_fits(ResultLayout layout, uint64_t body, std::size_t nactive) {
  // The sizes are worked out in 64 bits, so a large NACTIVE cannot overflow them. With 10 cells
  // the bitmap takes 2 bytes: 26 fits, but 27 is not a whole number of times, and 90 would hold 11
  // times for 10 cells.
  if (layout == ResultLayout::dense) return body == 8 * static_cast<uint64_t>(nactive);
  const uint64_t map = bitmap_bytes(nactive);
  return body >= map && (body - map) % 8 == 0 && (body - map) / 8 <= nactive;
}

// Reads the travel times out of a body whose size fits its layout. Returns
// false for a captured body that does not agree with its bitmap: times
// announced and not there, spare bits set, or the marker stored.
bool get_body(const unsigned char* body, uint64_t body_bytes, ResultLayout layout,
              std::size_t nactive, std::vector<double>& times) {
  // The caller has already passed body_size_fits, so the dense reads stay within the body.
  times.resize(nactive);
  if (layout == ResultLayout::dense) {
    for (std::size_t i = 0; i < nactive; ++i) times[i] = get_f64_le(body + 8 * i);
    return true;
  }
  const std::size_t map = bitmap_bytes(nactive);
  // With 10 cells the last bitmap byte uses bits 0 and 1, so shifting it right by 2 must leave
  // zero.
  if (nactive % 8 != 0 && (body[map - 1] >> (nactive % 8)) != 0) return false;
  uint64_t count = 0;
  for (std::size_t b = 0; b < map; ++b) count += static_cast<uint64_t>(std::popcount(body[b]));
  // The count of set bits fixes the exact body size, so the time reads below cannot run past the
  // body.
  if (body_bytes != map + 8 * count) return false;
  const unsigned char* at = body + map;
  for (std::size_t i = 0; i < nactive; ++i) {
    if (((body[i / 8] >> (i % 8)) & 1u) == 0) {
      times[i] = kNotCaptured;
      continue;
    }
    times[i] = get_f64_le(at);
    at += 8;
    // A stored time equal to the marker would be read back the same as a clear bit, so it is
    // refused to keep each file in one form only.
    if (!stored(times[i])) return false;
  }
  return true;
}

// ---- the checks

// The header's own sizes: the file, of n bytes, holds exactly the body it
// announces. Needs only the first kResultHeadBytes bytes (or all of a
// shorter file).
int check_sizes(const unsigned char* data, std::size_t n, const std::string& name,
                std::string& AMESSAGE) {
  // The format digits are checked as ASCII before they are used, so a foreign file fails here
  // rather than reporting a strange format number.
  if (n < 8 || std::memcmp(data, kMagic, sizeof kMagic) != 0 || data[6] < '0' || data[6] > '9' ||
      data[7] < '0' || data[7] > '9') {
    return fail(AMESSAGE, name, "is not a result file of ENSEMBLE.");
  }
  const int format = (data[6] - '0') * 10 + (data[7] - '0');
  if (format < kFormat) {
    return fail(AMESSAGE, name,
                "was written by an earlier version of ENSEMBLE and holds no fingerprint or "
                "checksum to check it by.");
  }
  if (format > kFormat) {
    return fail(AMESSAGE, name,
                "was written by a later version of ENSEMBLE (result format " +
                    std::to_string(format) + ").");
  }
  // The format is checked first, because an earlier format's header need not be 80 bytes.
  if (n < kResultHeadBytes) {
    return fail(AMESSAGE, name,
                "is cut short: it holds " + std::to_string(n) + " bytes, less than its header.");
  }
  const uint64_t body = get_u64_le(data + kAtBodyBytes);
  // Because n is at least 80 here, n - 80 cannot wrap. For example, a 100-byte file announcing a
  // 26-byte body is reported as holding 100 of 106 bytes.
  if (n - kResultHeadBytes < body) {
    return fail(AMESSAGE, name,
                "is cut short: it holds " + std::to_string(n) + " of the " +
                    std::to_string(body + kResultHeadBytes) + " bytes its header announces.");
  }
  if (n - kResultHeadBytes > body) {
    return fail(AMESSAGE, name, "holds more bytes than its header announces.");
  }
  return 0;
}

// The header's layout fields.
int check_layout(const unsigned char* data, const std::string& name, ResultLayout& layout,
                 std::string& AMESSAGE) {
  const int32_t code = get_i32_le(data + kAtLayout);
  // The stored header size and the reserved field must both match exactly, so a header written
  // with other sizes or meanings is refused.
  if (get_i32_le(data + kAtHeadBytes) != static_cast<int32_t>(kResultHeadBytes) ||
      (code != static_cast<int32_t>(ResultLayout::dense) &&
       code != static_cast<int32_t>(ResultLayout::captured)) ||
      get_i32_le(data + kAtReserved) != 0) {
    return fail(AMESSAGE, name, "has a layout this version of ENSEMBLE does not read.");
  }
  layout = static_cast<ResultLayout>(code);
  return 0;
}

// What the result belongs to, and who computed it.
int check_owner(const unsigned char* data, ResultLayout layout, const std::string& name,
                const ResultOwner& owner, RealizationResult& res, std::string& AMESSAGE) {
  const int32_t r = get_i32_le(data + kAtRealization);
  if (r != owner.realization) {
    return fail(AMESSAGE, name,
                "is the result of realization " + std::to_string(r) + ", not of realization " +
                    std::to_string(owner.realization) + ".");
  }
  if (get_u64_le(data + kAtFingerprint) != owner.m.fingerprint) {
    return fail(AMESSAGE, name,
                "belongs to another work folder, one prepared from other inputs or options.");
  }
  const int32_t nactive = get_i32_le(data + kAtActive);
  if (nactive != owner.m.NACTIVE) {
    return fail(AMESSAGE, name,
                "holds the travel times of " + std::to_string(nactive) + " cells, not of the " +
                    std::to_string(owner.m.NACTIVE) + " active cells of the work folder.");
  }
  // The sizes are checked against the manifest's NACTIVE, which the header's count has just been
  // shown to equal.
  if (!body_size_fits(layout, get_u64_le(data + kAtBodyBytes),
                      static_cast<std::size_t>(owner.m.NACTIVE))) {
    return fail(AMESSAGE, name, kDisagrees);
  }
  const int32_t tracker = get_i32_le(data + kAtTracker);
  const int32_t flow = get_i32_le(data + kAtFlowEngine);
  if ((tracker != kCodeMf6 && tracker != kCodeBuiltin) ||
      (flow != kCodeMf6 && flow != kCodeBuiltin)) {
    return fail(AMESSAGE, name, "names a tracker or flow engine this version does not know.");
  }
  res.tracker = tracker == kCodeBuiltin ? Tracker::builtin : Tracker::mf6;
  res.flow_engine = flow == kCodeBuiltin ? FlowEngine::builtin : FlowEngine::mf6;
  // A null engine skips both engine comparisons, but the codes must still be known ones.
  if (owner.engine != nullptr && res.tracker != owner.engine->tracker) {
    return fail(AMESSAGE, name,
                "was tracked by " + std::string(tracker_name(res.tracker)) +
                    ", but the work folder's tracker is " +
                    std::string(tracker_name(owner.engine->tracker)) + ".");
  }
  if (owner.engine != nullptr && res.flow_engine != owner.engine->flow) {
    return fail(AMESSAGE, name,
                "was computed with flow engine " + std::string(flow_engine_name(res.flow_engine)) +
                    ", but the work folder's flow engine is " +
                    std::string(flow_engine_name(owner.engine->flow)) + ".");
  }
  return 0;
}

// The header's fields once its sizes, layout and owner are checked.
void read_head(const unsigned char* data, const ResultOwner& owner, RealizationResult& res) {
  // The realization comes from owner, which check_owner has shown to equal the header's value.
  res.realization = owner.realization;
  res.missing = get_i32_le(data + kAtMissing);
  res.flow = get_f64_le(data + kAtFlow);
  res.mf6_seconds = get_f64_le(data + kAtSeconds);
}

// The failure recorded for a realization, its one line.
std::string recorded_failure(const std::string& fail) {
  std::string reason;
  FilePtr f = open_file(fail, "rb");
  char buf[1024];
  // A record that cannot be opened gives an empty reason, and only the first 1024 bytes are kept.
  // Trailing newlines, such as the one write_failure adds, are stripped below.
  const std::size_t n = f ? std::fread(buf, 1, sizeof buf, f.get()) : 0;
  reason.assign(buf, n);
  while (!reason.empty() && reason.back() == '\n') reason.pop_back();
  return reason;
}

// The state of a realization without a result file that reads: rejected
// when one is there all the same (a folder where a file should be, no
// permission), failed or pending after its failure record.
ResultState state_without_result(const std::string& workdir, int32_t r, const std::string& why,
                                 std::string* reason) {
  // The read has already failed, so if a file still exists at the path it cannot be read as a
  // result, and it is reported with the read's message.
  if (exists(result_file(workdir, r))) {
    if (reason != nullptr) *reason = why;
    return ResultState::rejected;
  }
  const std::string fail = failure_file(workdir, r);
  if (!exists(fail)) return ResultState::pending;
  if (reason != nullptr) *reason = recorded_failure(fail);
  return ResultState::failed;
}

}  // namespace

std::string result_file(const std::string& workdir, int32_t r) {
  return numbered(workdir, r, ".res");
}
std::string failure_file(const std::string& workdir, int32_t r) {
  return numbered(workdir, r, ".fail");
}

std::vector<unsigned char> result_bytes(const Manifest& m, const RealizationResult& res,
                                        ResultLayout layout) {
  const std::size_t body = body_bytes_of(res.times, layout);
  // The vector starts all zero, which leaves the reserved field, the checksum slot and the bitmap
  // bytes clear until they are filled.
  std::vector<unsigned char> b(kResultHeadBytes + body, 0);
  std::memcpy(b.data(), kMagic, sizeof kMagic);
  b[6] = static_cast<unsigned char>('0' + kFormat / 10);
  b[7] = static_cast<unsigned char>('0' + kFormat % 10);
  put_i32_le(&b[kAtHeadBytes], static_cast<int32_t>(kResultHeadBytes));
  put_i32_le(&b[kAtRealization], res.realization);
  put_u64_le(&b[kAtFingerprint], m.fingerprint);
  put_i32_le(&b[kAtTracker], tracker_code(res.tracker));
  put_i32_le(&b[kAtFlowEngine], flow_code(res.flow_engine));
  // The active count is taken from the times themselves, not from m; m supplies only the
  // fingerprint.
  put_i32_le(&b[kAtActive], static_cast<int32_t>(res.times.size()));
  put_i32_le(&b[kAtMissing], res.missing);
  put_f64_le(&b[kAtFlow], res.flow);
  put_f64_le(&b[kAtSeconds], res.mf6_seconds);
  put_i32_le(&b[kAtLayout], static_cast<int32_t>(layout));
  put_u64_le(&b[kAtBodyBytes], body);
  put_body(res.times, layout, b.data() + kResultHeadBytes);
  // The checksum goes in last, because it covers header bytes 0 to 71 and the finished body.
  put_u64_le(&b[kAtChecksum], checksum(b.data(), b.data() + kResultHeadBytes, body));
  return b;
}

int write_result(const std::string& workdir, const Manifest& m, const RealizationResult& res,
                 std::string& AMESSAGE) {
  const std::vector<unsigned char> b = result_bytes(m, res);
  if (write_file_atomic(result_file(workdir, res.realization), b.data(), b.size(), AMESSAGE) != 0) {
    return 1;
  }
  // The failure record is removed only after the result is safely written. When there is no
  // record, the removal fails and changes nothing.
  std::remove(failure_file(workdir, res.realization).c_str());
  return 0;
}

int write_failure(const std::string& workdir, int32_t r, const std::string& reason,
                  std::string& AMESSAGE) {
  std::string line = reason;
  // Line breaks become blanks, so the record stays on one line for recorded_failure to read.
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  line += '\n';
  return write_file_atomic(failure_file(workdir, r), line.data(), line.size(), AMESSAGE);
}

int check_result_values(const RealizationResult& res, std::size_t nactive, std::string& AMESSAGE) {
  if (!std::isfinite(res.flow) || std::fabs(res.flow) >= kNotCaptured) {
    AMESSAGE = "The simulated flow is " + gen9(res.flow) + ", which no run can give.";
    return 1;
  }
  if (res.times.size() != nactive) {
    AMESSAGE = "There are " + std::to_string(res.times.size()) + " travel times for " +
               std::to_string(nactive) + " active cells.";
    return 1;
  }
  // The missing count may not exceed the times marked not computed. For example, 3 missing with 2
  // not-computed times is refused.
  std::size_t not_computed = 0;
  for (std::size_t i = 0; i < res.times.size(); ++i) {
    const double t = res.times[i];
    if (!possible_time(t)) {
      AMESSAGE = "The travel time of particle " + std::to_string(i + 1) + " is " + gen9(t) +
                 ", which no run can give.";
      return 1;
    }
    not_computed += t == kNotComputed ? 1 : 0;
  }
  if (res.missing < 0 || static_cast<std::size_t>(res.missing) > not_computed) {
    AMESSAGE = std::to_string(res.missing) +
               " particles are counted without a termination record, but " +
               std::to_string(not_computed) + " travel times are marked not computed.";
    return 1;
  }
  return 0;
}

int parse_result(const unsigned char* data, std::size_t n, const std::string& name,
                 const ResultOwner& owner, RealizationResult& res, std::string& AMESSAGE) {
  if (check_sizes(data, n, name, AMESSAGE) != 0) return 1;
  // check_sizes has made the body exactly n - 80 bytes, and the checksum is compared before any
  // other header field is trusted.
  const std::size_t body = n - kResultHeadBytes;
  if (checksum(data, data + kResultHeadBytes, body) != get_u64_le(data + kAtChecksum)) {
    return fail(AMESSAGE, name, "is damaged: its checksum does not match its contents.");
  }
  ResultLayout layout = ResultLayout::dense;
  if (check_layout(data, name, layout, AMESSAGE) != 0) return 1;
  if (check_owner(data, layout, name, owner, res, AMESSAGE) != 0) return 1;
  read_head(data, owner, res);
  // Reads the body against the manifest's NACTIVE, whose size check_owner has already matched to
  // the layout.
  if (!get_body(data + kResultHeadBytes, body, layout, static_cast<std::size_t>(owner.m.NACTIVE),
                res.times)) {
    return fail(AMESSAGE, name, kDisagrees);
  }
  std::string why;
  if (check_result_values(res, static_cast<std::size_t>(owner.m.NACTIVE), why) != 0) {
    return fail(AMESSAGE, name, "holds values no run can give: " + why);
  }
  return 0;
}

ResultState result_state(const std::string& workdir, const ResultOwner& owner, std::string* reason,
                         RealizationResult* res) {
  const std::string name = result_file(workdir, owner.realization);
  std::string bytes, why;
  if (read_file(name, bytes, why) != 0) {
    return state_without_result(workdir, owner.realization, why, reason);
  }
  RealizationResult scratch;
  // When the caller passes no res, a local scratch result takes the parse, so the checks still
  // run.
  RealizationResult& into = res != nullptr ? *res : scratch;
  if (parse_result(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), name, owner,
                   into, why) == 0) {
    return ResultState::done;
  }
  if (reason != nullptr) *reason = why;
  return ResultState::rejected;
}

ResultState result_head_state(const std::string& workdir, const ResultOwner& owner,
                              std::string* reason, RealizationResult* res) {
  const std::string name = result_file(workdir, owner.realization);
  FilePtr f = open_file(name, "rb");
  struct stat st {};
  unsigned char head[kResultHeadBytes] = {};
  // A path that is not a regular file, such as a folder, goes to state_without_result, which
  // reports it as rejected because something exists there.
  if (!f || fstat(fileno(f.get()), &st) != 0 || !S_ISREG(st.st_mode)) {
    return state_without_result(workdir, owner.realization, "Cannot open file " + name + ".",
                                reason);
  }
  // The real file size is passed to check_sizes, so the announced body is checked without reading
  // it.
  const std::size_t n = static_cast<std::size_t>(st.st_size);
  const std::size_t got = std::fread(head, 1, kResultHeadBytes, f.get());
  RealizationResult scratch;
  RealizationResult& into = res != nullptr ? *res : scratch;
  std::string why;
  ResultLayout layout = ResultLayout::dense;
  // A short read leaves why empty, which is filled with the open message below.
  if (got != std::min(n, kResultHeadBytes) || check_sizes(head, n, name, why) != 0 ||
      check_layout(head, name, layout, why) != 0 ||
      check_owner(head, layout, name, owner, into, why) != 0) {
    if (why.empty()) why = "Cannot open file " + name + ".";
    if (reason != nullptr) *reason = why;
    return ResultState::rejected;
  }
  read_head(head, owner, into);
  return ResultState::done;
}

}  // namespace suite
