// A result file of ENSEMBLE's work folder, from memory, as status, run,
// collect and ZONESTATS check it and read it back, in either body layout:
// realization 3 of a folder of three active cells. Whatever the bytes, they
// pass with three travel times that a run can give, or fail with the fault
// named.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/result_file.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const suite::Manifest m = [] {
    suite::Manifest f;
    f.NREAL = 5;
    f.NACTIVE = 3;
    f.fingerprint = 0x1234abcd5678ef90ULL;
    return f;
  }();
  static const suite::EngineChoice engine{suite::Tracker::builtin, suite::FlowEngine::mf6};
  // The first byte chooses whether the folder's engine is fixed.
  if (size < 1) return 0;
  const suite::ResultOwner owner{m, 3, (data[0] & 1) != 0 ? &engine : nullptr};
  suite::RealizationResult res;
  std::string reason;
  if (suite::parse_result(data + 1, size - 1, "r3", owner, res, reason) != 0) {
    fuzz::require(reason.rfind("Result r3 ", 0) == 0);
    return 0;
  }
  std::string why;
  fuzz::require(res.realization == 3 && res.times.size() == 3 &&
                suite::check_result_values(res, 3, why) == 0);
  return 0;
}
