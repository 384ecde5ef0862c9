// READCASE on a fuzzed case file, and what the programs then do with a case
// it accepts: WRITCASE gives back the very bytes read, MIRVOTH reads a
// stochastic CSV file made for the case and maps its probabilities as a
// shapefile in the scratch folder.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/casefile.h"
#include "mapping/csvreader.h"
#include "mapping/driver_steps.h"
#include "mirvoth/driver.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// The bytes WRITCASE writes for cd.
std::string written(const suite::CaseData& cd) {
  char* buf = nullptr;
  std::size_t len = 0;
  std::FILE* f = open_memstream(&buf, &len);
  fuzz::require(f != nullptr);
  fuzz::require(suite::WRITCASE(f, cd) == 0);
  std::fclose(f);
  std::string s(buf, len);
  std::free(buf);
  return s;
}

// A stochastic CSV file of two realizations for the case: a row per vertex,
// two per active cell, the model rows, then a travel time per active cell.
std::string travel_time_csv(const suite::CaseData& cd) {
  const long long rows =
      static_cast<long long>(cd.NVERT) + 3LL * cd.NACTIVE + (cd.MODEL_TYPE == 'w' ? 3 : 2);
  std::string s = "Variable,1,2\n";
  for (long long r = 0; r < rows; ++r) s += r < rows - cd.NACTIVE ? "v,1,1\n" : "t,5,1.1E40\n";
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_scratch_folder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  suite::CaseData cd;
  std::string AMESSAGE;
  {
    suite::FilePtr f = fuzz::memory_stream(data, size);
    if (suite::READCASE(f.get(), "fuzz.bin", cd, AMESSAGE) != 0) {
      fuzz::require(!AMESSAGE.empty());
      return 0;
    }
  }
  // One field list drives reading and writing: an accepted file is the
  // written form of what was read, followed by bytes the reader ignores.
  const std::string again = written(cd);
  fuzz::require(again.size() <= size &&
                again == std::string(reinterpret_cast<const char*>(data), again.size()));

  const std::string csv_bytes = travel_time_csv(cd);
  suite::CsvFile csv;
  std::vector<double> PROBABILITY;
  fuzz::require(suite::CSV_ATTACH(csv, "fuzz.csv", fuzz::memory_stream(csv_bytes), AMESSAGE) == 0);
  if (mirvoth::read_probabilities(csv, cd, 10.0, PROBABILITY, AMESSAGE) != 0) {
    fuzz::require(!AMESSAGE.empty());
    return 0;
  }
  fuzz::require(PROBABILITY.size() == cd.IDOMAIN.size());
  if (suite::write_shapefile_step(cd, 1, PROBABILITY.data(), {"probability"}, "map", false,
                                  AMESSAGE) != 0) {
    fuzz::require(!AMESSAGE.empty());
  }
  return 0;
}
