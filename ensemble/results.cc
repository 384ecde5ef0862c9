#include "ensemble/results.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "common/bytes.h"
#include "common/console.h"

namespace ensemble {

namespace {

constexpr char kMagic[8] = {'E', 'N', 'S', 'R', 'E', 'S', '0', '1'};
constexpr std::size_t kHeadBytes = 8 + 4 * 4 + 2 * 8;
// Who computed the result, in one header field: MODFLOW 6 alone, MODFLOW 6
// for the flow with the built-in tracker, or the built-in flow solver with
// the built-in tracker (the only tracker it feeds).
constexpr int32_t kTrackerMf6 = 0;
constexpr int32_t kTrackerBuiltin = 1;
constexpr int32_t kFlowAndTrackerBuiltin = 2;

bool engines_of(int32_t code, Tracker& t, FlowEngine& f) {
  if (code != kTrackerMf6 && code != kTrackerBuiltin && code != kFlowAndTrackerBuiltin) {
    return false;
  }
  t = code == kTrackerMf6 ? Tracker::mf6 : Tracker::builtin;
  f = code == kFlowAndTrackerBuiltin ? FlowEngine::builtin : FlowEngine::mf6;
  return true;
}

int32_t engines_code(const RealizationResult& res) {
  if (res.flow_engine == FlowEngine::builtin) return kFlowAndTrackerBuiltin;
  return res.tracker == Tracker::builtin ? kTrackerBuiltin : kTrackerMf6;
}

std::string numbered(const std::string& workdir, int32_t r, const char* suffix) {
  char name[48];
  std::snprintf(name, sizeof name, "/r%07d%s", static_cast<int>(r), suffix);
  return in_workdir(workdir, kResultsDir) + name;
}

bool exists(const std::string& name) {
  struct stat st {};
  return stat(name.c_str(), &st) == 0;
}

}  // namespace

std::string result_file(const std::string& workdir, int32_t r) {
  return numbered(workdir, r, ".res");
}
std::string failure_file(const std::string& workdir, int32_t r) {
  return numbered(workdir, r, ".fail");
}

int write_result(const std::string& workdir, const RealizationResult& res, std::string& AMESSAGE) {
  std::vector<unsigned char> b(kHeadBytes + 8 * res.times.size());
  std::memcpy(b.data(), kMagic, 8);
  suite::put_i32_le(&b[8], res.realization);
  suite::put_i32_le(&b[12], static_cast<int32_t>(res.times.size()));
  suite::put_i32_le(&b[16], res.missing);
  // Results written before trackers could be chosen hold 0 here: mf6.
  suite::put_i32_le(&b[20], engines_code(res));
  suite::put_f64_le(&b[24], res.flow);
  suite::put_f64_le(&b[32], res.mf6_seconds);
  for (std::size_t i = 0; i < res.times.size(); ++i) {
    suite::put_f64_le(&b[kHeadBytes + 8 * i], res.times[i]);
  }
  if (write_file_atomic(result_file(workdir, res.realization), b.data(), b.size(), AMESSAGE) != 0) {
    return 1;
  }
  std::remove(failure_file(workdir, res.realization).c_str());
  return 0;
}

int write_failure(const std::string& workdir, int32_t r, const std::string& reason,
                  std::string& AMESSAGE) {
  std::string line = reason;
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  line += '\n';
  return write_file_atomic(failure_file(workdir, r), line.data(), line.size(), AMESSAGE);
}

int read_result(const std::string& workdir, const Manifest& m, int32_t r, RealizationResult& res,
                std::string& AMESSAGE) {
  const std::string name = result_file(workdir, r);
  const std::size_t n = kHeadBytes + 8 * static_cast<std::size_t>(m.NACTIVE);
  std::vector<unsigned char> b(n + 1);
  suite::FilePtr f = suite::open_file(name, "rb");
  const std::size_t got = f ? std::fread(b.data(), 1, b.size(), f.get()) : 0;
  if (got != n || std::memcmp(b.data(), kMagic, 8) != 0 || suite::get_i32_le(&b[8]) != r ||
      suite::get_i32_le(&b[12]) != m.NACTIVE ||
      !engines_of(suite::get_i32_le(&b[20]), res.tracker, res.flow_engine)) {
    AMESSAGE = f ? "File " + name + " is not a result of realization " + std::to_string(r) + "."
                 : "Cannot open file " + name + ".";
    return 1;
  }
  res.realization = r;
  res.missing = suite::get_i32_le(&b[16]);
  res.flow = suite::get_f64_le(&b[24]);
  res.mf6_seconds = suite::get_f64_le(&b[32]);
  res.times.resize(static_cast<std::size_t>(m.NACTIVE));
  for (std::size_t i = 0; i < res.times.size(); ++i) {
    res.times[i] = suite::get_f64_le(&b[kHeadBytes + 8 * i]);
  }
  return 0;
}

int result_engines(const std::string& workdir, int32_t r, Tracker& tracker, FlowEngine& flow,
                   std::string& AMESSAGE) {
  const std::string name = result_file(workdir, r);
  unsigned char b[kHeadBytes];
  suite::FilePtr f = suite::open_file(name, "rb");
  if (!f || std::fread(b, 1, kHeadBytes, f.get()) != kHeadBytes || std::memcmp(b, kMagic, 8) != 0 ||
      !engines_of(suite::get_i32_le(&b[20]), tracker, flow)) {
    AMESSAGE = f ? "File " + name + " is not a result of realization " + std::to_string(r) + "."
                 : "Cannot open file " + name + ".";
    return 1;
  }
  return 0;
}

ResultState result_state(const std::string& workdir, int32_t r, std::string* reason) {
  if (exists(result_file(workdir, r))) return ResultState::done;
  const std::string fail = failure_file(workdir, r);
  if (!exists(fail)) return ResultState::pending;
  if (reason != nullptr) {
    reason->clear();
    suite::FilePtr f = suite::open_file(fail, "rb");
    char buf[1024];
    const std::size_t n = f ? std::fread(buf, 1, sizeof buf, f.get()) : 0;
    reason->assign(buf, n);
    while (!reason->empty() && reason->back() == '\n') reason->pop_back();
  }
  return ResultState::failed;
}

}  // namespace ensemble
