// QUORLAN on a fuzzed control file: every reading stage from memory, and for
// a control file that reads well, the grid, the MODFLOW 6 files and the case
// file, written into the scratch folder.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "quorlan/driver.h"
#include "quorlan/state.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Grids up to this many cells are built; QUORLAN takes up to 99 999 999, and
// such a grid costs seconds that teach the fuzzer nothing new. Grids beyond
// that limit are built too: QUORLAN refuses them before allocating.
constexpr double kMostCellsBuilt = 10000.0;
constexpr double kQuorlanMaxCells = 99999999.0;

// The grid QUORLAN would lay over the polygon: its extent over the width
// given or the width it derives (at least 50 cells across the narrower side).
bool worth_building(const suite::CaseData& cd) {
  double xmin = std::numeric_limits<double>::infinity(), xmax = -xmin;
  double ymin = xmin, ymax = -xmin;
  for (std::size_t k = 0; k < cd.XVERT.size() && k < cd.YVERT.size(); ++k) {
    xmin = std::fmin(xmin, cd.XVERT[k]);
    xmax = std::fmax(xmax, cd.XVERT[k]);
    ymin = std::fmin(ymin, cd.YVERT[k]);
    ymax = std::fmax(ymax, cd.YVERT[k]);
  }
  double w = cd.GRID_CELL_WIDTH;
  if (!suite::supplied(w)) w = std::floor(std::fmin((xmax - xmin) / 50.0, (ymax - ymin) / 50.0));
  if (!(w >= 1.0) && !suite::supplied(cd.GRID_CELL_WIDTH)) return true;  // refused at once
  const double cells =
      (std::trunc((xmax - xmin) / w) + 1.0) * (std::trunc((ymax - ymin) / w) + 1.0);
  return cells <= kMostCellsBuilt || cells > kQuorlanMaxCells;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_scratch_folder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  quorlan::QuorlanState st;
  st.infile = "fuzz.ctl";
  st.casefile = "case.bin";
  std::string AMESSAGE;
  suite::FilePtr ctl = fuzz::memory_stream(data, size);
  if (quorlan::read_stages(ctl.get(), st, AMESSAGE) != 0) {
    fuzz::require(!AMESSAGE.empty());
    return 0;
  }
  ctl.reset();
  if (!worth_building(st.cd)) return -1;  // kept out of the corpus
  if (quorlan::build_model(st, AMESSAGE) != 0) fuzz::require(!AMESSAGE.empty());
  return 0;
}
