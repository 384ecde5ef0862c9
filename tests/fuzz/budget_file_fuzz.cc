// MODFLOW 6's binary budget file, from memory, as the built-in tracker reads
// it, and the face flows it takes from the FLOW-JA-FACE record. The input is
// the grid (one byte of rows, one of columns, then IDOMAIN as bits, row by
// row) followed by the budget file.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/mf6_budget.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int32_t nrow = data[0], ncol = data[1];
  const std::size_t cells = static_cast<std::size_t>(nrow) * static_cast<std::size_t>(ncol);
  const std::size_t grid_bytes = 2 + (cells + 7) / 8;
  if (size < grid_bytes) return 0;
  std::vector<int32_t> idomain(cells);
  for (std::size_t c = 0; c < cells; ++c) idomain[c] = (data[2 + c / 8] >> (c % 8)) & 1;

  std::vector<suite::BudgetRecord> records;
  std::string AMESSAGE;
  const std::span<const unsigned char> bytes(data + grid_bytes, size - grid_bytes);
  if (suite::read_budget(bytes, "fuzz.cbc", records, AMESSAGE) != 0) {
    fuzz::require(!AMESSAGE.empty());
    return 0;
  }
  const suite::BudgetRecord* flowja = suite::find_budget_record(records, "FLOW-JA-FACE");
  if (flowja == nullptr || nrow == 0 || ncol == 0) return 0;
  suite::FaceFlows faces;
  AMESSAGE.clear();
  if (suite::face_flows_from_flowja(*flowja, nrow, ncol, idomain, faces, AMESSAGE) != 0) {
    fuzz::require(!AMESSAGE.empty());
  } else {
    fuzz::require(faces.q.size() == 4 * cells);
  }
  return 0;
}
