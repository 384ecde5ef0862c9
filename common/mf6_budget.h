// MODFLOW 6's binary budget file (the cell-by-cell flows a flow model saves
// with BUDGET FILEOUT and SAVE BUDGET): the one reader of that format in the
// suite.
//
// The file is a plain little-endian byte stream of records, each a 36-byte
// header (KSTP, KPER, a 16-character TEXT, NDIM1, NDIM2, -NDIM3), a 28-byte
// second header (IMETH, DELT, PERTIM, TOTIM) and then the data: for IMETH 1
// an array of NDIM1*NDIM2*NDIM3 reals, for IMETH 6 four 16-character names,
// NDAT, NDAT-1 auxiliary names, NLIST and NLIST entries of two integers and
// NDAT reals. Every count is checked against the bytes that are left before
// anything is allocated, so a damaged or cut file fails with a message
// instead of a huge allocation or a read past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace suite {

struct BudgetRecord {
  int32_t KSTP = 0;
  int32_t KPER = 0;
  std::string TEXT;  // without the leading and trailing blanks MODFLOW pads with
  int32_t NDIM1 = 0;
  int32_t NDIM2 = 0;
  int32_t NDIM3 = 0;  // as a positive count (the file stores it negated)
  int32_t IMETH = 0;
  double DELT = 0.0;
  double PERTIM = 0.0;
  double TOTIM = 0.0;

  // IMETH 1: NDIM1*NDIM2*NDIM3 values (for FLOW-JA-FACE, NJA values).
  std::vector<double> DATA;

  // IMETH 6 (names without padding): ID1 is the user cell number of the grid,
  // ID2 the entry number in the package; DATA2D holds NDAT values per entry,
  // the budget term first.
  std::string TXT1ID1, TXT2ID1, TXT1ID2, TXT2ID2;
  int32_t NDAT = 0;
  std::vector<std::string> AUXTXT;
  std::vector<int32_t> ID1;
  std::vector<int32_t> ID2;
  std::vector<double> DATA2D;
};

// Reads every record of a budget file held in memory. name is used in
// messages only. Returns 0, or 1 with the reason in AMESSAGE.
int read_budget(std::span<const unsigned char> bytes, std::string_view name,
                std::vector<BudgetRecord>& records, std::string& AMESSAGE);

// The same for a file on disk.
int read_budget_file(const std::string& path, std::vector<BudgetRecord>& records,
                     std::string& AMESSAGE);

// The last record with the given TEXT, or nullptr.
const BudgetRecord* find_budget_record(const std::vector<BudgetRecord>& records,
                                       std::string_view text);

// Flows across the four side faces of every cell of a one-layer structured
// grid (DIS, NLAY 1), taken from a FLOW-JA-FACE record. MODFLOW numbers only
// the cells with IDOMAIN > 0 (in grid order) and stores for each of them the
// cell itself, then its active neighbours in ascending number: north, west,
// east, south. The connectivity is rebuilt from IDOMAIN here, and the
// record's length must match it.
enum Face : int { FACE_WEST = 0, FACE_NORTH = 1, FACE_EAST = 2, FACE_SOUTH = 3 };
struct FaceFlows {
  // 4 values per grid cell (row by row, west to east), flow INTO the cell
  // across that face, as MODFLOW signs FLOW-JA-FACE; 0 for a face without
  // an active neighbour and for inactive cells.
  std::vector<double> q;
};
int face_flows_from_flowja(const BudgetRecord& flowja, int32_t NROW, int32_t NCOL,
                           std::span<const int32_t> IDOMAIN, FaceFlows& faces,
                           std::string& AMESSAGE);

}  // namespace suite
