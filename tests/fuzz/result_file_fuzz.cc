// A result file of ENSEMBLE's work folder, from memory, as status, run and
// collect check it and read it back: realization 3 of a folder of three
// active cells. Whatever the bytes, they pass with three travel times that a
// run can give, or fail with the fault named.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ensemble/results.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const ensemble::Manifest m = [] {
    ensemble::Manifest f;
    f.NREAL = 5;
    f.NACTIVE = 3;
    f.fingerprint = 0x1234abcd5678ef90ULL;
    return f;
  }();
  static const ensemble::EngineChoice engine{ensemble::Tracker::builtin, ensemble::FlowEngine::mf6};
  // The first byte chooses whether the folder's engine is fixed.
  if (size < 1) return 0;
  const ensemble::ResultOwner owner{m, 3, (data[0] & 1) != 0 ? &engine : nullptr};
  ensemble::RealizationResult res;
  std::string reason;
  if (ensemble::parse_result(data + 1, size - 1, "r3", owner, res, reason) != 0) {
    fuzz::require(reason.rfind("Result r3 ", 0) == 0);
    return 0;
  }
  std::string why;
  fuzz::require(res.realization == 3 && res.times.size() == 3 &&
                ensemble::check_result_values(res, 3, why) == 0);
  return 0;
}
