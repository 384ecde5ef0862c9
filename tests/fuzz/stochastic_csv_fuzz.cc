// The stochastic CSV file as LOBRADE (conductivity and porosity), MIRVOTH and
// ZONESTATS read it, from memory, for a small case; the first byte of the
// input picks the model type, LOBRADE's range of realizations and whether
// ZONESTATS uses a flow window, the rest is the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lobrade/driver.h"
#include "mapping/csvreader.h"
#include "mirvoth/driver.h"
#include "tests/fuzz/fuzz_support.h"
#include "zonestats/csv_source.h"

namespace {

// One reader for every pass over every input: its block buffer of a
// megabyte is then set up once, not three times per input.
suite::CsvFile& attach(const uint8_t* data, std::size_t size) {
  static suite::CsvFile csv;
  std::string AMESSAGE;
  fuzz::require(suite::CSV_ATTACH(csv, "fuzz.csv", fuzz::memory_stream(data, size), AMESSAGE) == 0);
  return csv;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_scratch_folder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const unsigned choice = data[0];
  ++data;
  --size;
  const suite::CaseData cd = mapfix::small_case((choice & 1) != 0 ? 's' : 'w');
  // Ranges from "all of them" to ranges that may select nothing or start
  // below the first identifier.
  const int32_t nreal1 = static_cast<int32_t>((choice >> 1) & 7) - 2;
  const int32_t nreal2 =
      (choice & 0x80) != 0 ? 2147483647 : nreal1 + static_cast<int32_t>((choice >> 4) & 7);

  for (const bool porosity : {false, true}) {
    suite::CsvFile& csv = attach(data, size);
    lobrade::Selection sel;
    std::string AMESSAGE;
    if (lobrade::read_selection(csv, cd, porosity, nreal1, nreal2, sel, AMESSAGE) != 0) {
      fuzz::require(!AMESSAGE.empty());
    } else {
      fuzz::require(sel.nselected >= 1 &&
                    sel.LABEL.size() == static_cast<std::size_t>(sel.nselected) &&
                    sel.PROPARRAY.size() == cd.IDOMAIN.size() * sel.LABEL.size());
    }
  }
  suite::CsvFile& csv = attach(data, size);
  std::vector<double> PROBABILITY;
  std::string AMESSAGE;
  if (mirvoth::read_probabilities(csv, cd, 100.0, PROBABILITY, AMESSAGE) != 0) {
    fuzz::require(!AMESSAGE.empty());
  } else {
    for (double p : PROBABILITY) fuzz::require(p >= 0.0 && p <= 1.0);
  }

  // ZONESTATS: every realization, or those whose flow lies from 2 to 500.
  zonestats::FlowWindow window;
  window.given = (choice & 0x40) != 0;
  window.min = 2.0;
  window.max = 500.0;
  zonestats::Realizations used;
  zonestats::ZoneTally tally;
  AMESSAGE.clear();
  if (zonestats::read_completed_csv(attach(data, size), "case.bin", cd, window, {50.0, 100.0},
                                    {0.5}, used, tally, AMESSAGE) != 0) {
    fuzz::require(!AMESSAGE.empty());
  } else {
    fuzz::require(!used.columns.empty() && used.columns.size() <= std::size_t(used.NDIM));
    for (std::size_t t = 0; t < 2; ++t) {
      for (std::size_t cell = 0; cell < cd.IDOMAIN.size(); ++cell) {
        const suite::CaptureCount& c = tally.count(t, cell);
        fuzz::require(cd.IDOMAIN[cell] == 0 ? c.NVALID == 0 : c.NVALID > 0);
        fuzz::require(c.NCAPT >= 0 && c.NCAPT <= c.NVALID &&
                      std::size_t(c.NVALID) <= used.columns.size());
      }
    }
  }
  return 0;
}
