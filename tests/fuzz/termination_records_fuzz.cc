// The termination records of a MODFLOW 6 track file, from memory, as
// ENSEMBLE turns them into one travel time per active cell of a small case.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ensemble/outcome.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const suite::CaseData cd = mapfix::small_case('w');
  std::vector<double> times;
  int32_t missing = 0;
  std::string reason;
  if (ensemble::travel_times_from_records(data, size, cd, times, missing, reason) != 0) {
    fuzz::require(!reason.empty());
    return 0;
  }
  fuzz::require(times.size() == static_cast<std::size_t>(cd.NACTIVE) && missing >= 0 &&
                missing <= cd.NACTIVE);
  return 0;
}
