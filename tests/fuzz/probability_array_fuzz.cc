// The capture probability array file, as DRAWMAP reads it back for a small
// case (six cells). The reader takes a file name, so each input is written
// to the scratch folder first.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/probability_array.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_scratch_folder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const suite::CaseData cd = mapfix::small_case('w');
  fuzz::write_file("prob.txt", data, size);
  std::vector<double> values;
  std::string AMESSAGE;
  if (suite::read_probability_array("prob.txt", cd, values, AMESSAGE) != 0) {
    fuzz::require(!AMESSAGE.empty());
    return 0;
  }
  fuzz::require(values.size() == cd.IDOMAIN.size());
  return 0;
}
