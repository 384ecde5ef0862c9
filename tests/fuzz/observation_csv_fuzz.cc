// The observation CSV file MODFLOW 6 writes for the well's drain or the
// spring's constant head, as ENSEMBLE reads the simulated flow from it. The
// first byte of the input picks the model type; the rest is the file.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/model_names.h"
#include "ensemble/outcome.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_scratch_folder();
  mkdir("run", 0755);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const suite::CaseData cd = mapfix::small_case((data[0] & 1) != 0 ? 's' : 'w');
  const std::string name =
      suite::feature_observation_output_name(suite::model_name(cd), cd.MODEL_TYPE);
  fuzz::write_file("run/" + name, data + 1, size - 1);
  double flow = 0.0;
  std::string reason;
  const bool good = ensemble::read_flow("run", cd, flow, reason) == 0;
  fuzz::require(good == reason.empty());
  return 0;
}
