/*
 * Reads MODFLOW 6 budget files from a byte buffer into BudgetRecord values and turns a
 * FLOW-JA-FACE record into per-face flows of a one-layer grid. read_budget walks the bytes with a
 * Cursor, reading the two fixed headers of each record and handing the data part to read_method1
 * or read_method6 according to IMETH. Every read is preceded by a size check against the bytes
 * that are left, and any failure goes through fail, which writes the message with the byte offset
 * and returns 1. face_flows_from_flowja rebuilds the grid's connectivity from IDOMAIN and maps the
 * record's values onto faces in MODFLOW's connection order.
 */
#include "common/mf6_budget.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>

#include "common/bytes.h"

namespace suite {
namespace {

// 4+4 for KSTP and KPER, 16 for TEXT, and 4 each for the three dimensions.
constexpr std::size_t kHeaderBytes = 36;  // KSTP, KPER, TEXT, NDIM1..3
// 4 for IMETH and 8 each for the three reals.
constexpr std::size_t kMethodBytes = 28;  // IMETH, DELT, PERTIM, TOTIM
constexpr std::size_t kNameBytes = 16;

// A cursor over the bytes that refuses to step past the end.
struct Cursor {
  std::span<const unsigned char> bytes;
  std::size_t pos = 0;

  std::size_t left() const { return bytes.size() - pos; }
  bool has(std::size_t n) const { return n <= left(); }
  // i32, f64 and name do not check the bounds themselves, so every caller checks has or left for
  // the whole stretch it is about to read.
  int32_t i32() {
    const int32_t v = get_i32_le(bytes.data() + pos);
    pos += 4;
    return v;
  }
  double f64() {
    const double v = get_f64_le(bytes.data() + pos);
    pos += 8;
    return v;
  }
  std::string name() {
    std::string_view s(reinterpret_cast<const char*>(bytes.data() + pos), kNameBytes);
    pos += kNameBytes;
    // A name of only blanks comes back empty; otherwise the leading and trailing blanks are cut.
    const auto first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(' ');
    return std::string(s.substr(first, last - first + 1));
  }
};

// offset is the byte position in the file that the message names, so callers pass the record start
// or the position of the bad field.
int fail(std::string& AMESSAGE, std::string_view name, std::size_t offset, std::string_view what) {
  AMESSAGE = "Error reading budget file " + std::string(name) + " at byte " +
             std::to_string(offset) + ": " + std::string(what) + ".";
  return 1;
}

int read_method1(Cursor& c, std::string_view name, BudgetRecord& r, std::string& AMESSAGE) {
  if (r.NDIM1 < 0 || r.NDIM2 < 0 || r.NDIM3 < 0)
    return fail(AMESSAGE, name, c.pos, "negative array dimension");
  // The product may exceed 32 bits in a damaged header; it is compared with
  // the bytes that are left before anything is allocated.
  const uint64_t n = static_cast<uint64_t>(r.NDIM1) * static_cast<uint64_t>(r.NDIM2) *
                     static_cast<uint64_t>(r.NDIM3);
  // Dividing left by 8 instead of multiplying n by 8 keeps the test from overflowing; for example,
  // 80 bytes left allow at most 10 reals.
  if (n > c.left() / 8) return fail(AMESSAGE, name, c.pos, "array longer than the file");
  r.DATA.resize(static_cast<std::size_t>(n));
  for (auto& v : r.DATA) v = c.f64();
  return 0;
}

int read_method6(Cursor& c, std::string_view name, BudgetRecord& r, std::string& AMESSAGE) {
  // 68 bytes: the four 16-byte names and the 4-byte NDAT.
  if (!c.has(4 * kNameBytes + 4)) return fail(AMESSAGE, name, c.pos, "file ends in a list header");
  r.TXT1ID1 = c.name();
  r.TXT2ID1 = c.name();
  r.TXT1ID2 = c.name();
  r.TXT2ID2 = c.name();
  r.NDAT = c.i32();
  // c.pos - 4 points the message at NDAT itself, which has just been read.
  if (r.NDAT < 1) return fail(AMESSAGE, name, c.pos - 4, "NDAT below 1");
  const std::size_t naux = static_cast<std::size_t>(r.NDAT) - 1;
  if (naux > c.left() / kNameBytes)
    return fail(AMESSAGE, name, c.pos, "auxiliary names longer than the file");
  r.AUXTXT.reserve(naux);
  for (std::size_t i = 0; i < naux; ++i) r.AUXTXT.push_back(c.name());
  if (!c.has(4)) return fail(AMESSAGE, name, c.pos, "file ends before NLIST");
  const int32_t nlist = c.i32();
  if (nlist < 0) return fail(AMESSAGE, name, c.pos - 4, "negative NLIST");
  // Each list entry is two 4-byte ids and NDAT 8-byte reals; with NDAT 2 an entry is 24 bytes, so
  // 100 bytes left allow at most 4 entries.
  const uint64_t entry = 8 + 8 * static_cast<uint64_t>(r.NDAT);
  if (static_cast<uint64_t>(nlist) > c.left() / entry)
    return fail(AMESSAGE, name, c.pos, "list longer than the file");
  r.ID1.resize(static_cast<std::size_t>(nlist));
  r.ID2.resize(static_cast<std::size_t>(nlist));
  // DATA2D is entry-major: entry i's NDAT values sit at i*NDAT through i*NDAT+NDAT-1.
  r.DATA2D.resize(static_cast<std::size_t>(nlist) * static_cast<std::size_t>(r.NDAT));
  std::size_t k = 0;
  for (int32_t i = 0; i < nlist; ++i) {
    r.ID1[static_cast<std::size_t>(i)] = c.i32();
    r.ID2[static_cast<std::size_t>(i)] = c.i32();
    for (int32_t j = 0; j < r.NDAT; ++j) r.DATA2D[k++] = c.f64();
  }
  return 0;
}

}  // namespace

int read_budget(std::span<const unsigned char> bytes, std::string_view name,
                std::vector<BudgetRecord>& records, std::string& AMESSAGE) {
  // Records read before a failure stay in the vector, so a caller must rely on the return code and
  // not on the vector.
  records.clear();
  Cursor c{bytes};
  while (c.left() > 0) {
    const std::size_t start = c.pos;
    if (!c.has(kHeaderBytes + kMethodBytes))
      return fail(AMESSAGE, name, start, "file ends inside a record header");
    BudgetRecord r;
    r.KSTP = c.i32();
    r.KPER = c.i32();
    r.TEXT = c.name();
    r.NDIM1 = c.i32();
    r.NDIM2 = c.i32();
    const int32_t ndim3 = c.i32();
    // MODFLOW 6 writes every budget in the compact form, flagged by a
    // negative third dimension; the old full form has no second header.
    if (ndim3 >= 0 || ndim3 == std::numeric_limits<int32_t>::min())
      return fail(AMESSAGE, name, start, "not a compact budget record");
    r.NDIM3 = -ndim3;
    r.IMETH = c.i32();
    r.DELT = c.f64();
    r.PERTIM = c.f64();
    r.TOTIM = c.f64();
    int status = 0;
    if (r.IMETH == 1)
      status = read_method1(c, name, r, AMESSAGE);
    else if (r.IMETH == 6)
      status = read_method6(c, name, r, AMESSAGE);
    else
      return fail(AMESSAGE, name, start,
                  "record " + r.TEXT + " has method code " + std::to_string(r.IMETH) +
                      " (only 1 and 6 are read)");
    if (status != 0) return status;
    records.push_back(std::move(r));
  }
  return 0;
}

// The whole file is read into memory first; an empty file gives no records and success.
int read_budget_file(const std::string& path, std::vector<BudgetRecord>& records,
                     std::string& AMESSAGE) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    AMESSAGE = "Cannot open file " + path + ".";
    return 1;
  }
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  if (in.bad()) {
    AMESSAGE = "Error reading budget file " + path + ".";
    return 1;
  }
  return read_budget(bytes, path, records, AMESSAGE);
}

// The whole vector is scanned so that the last match wins; the pointer stays valid only while
// records is neither changed in size nor destroyed.
const BudgetRecord* find_budget_record(const std::vector<BudgetRecord>& records,
                                       std::string_view text) {
  const BudgetRecord* found = nullptr;
  for (const auto& r : records)
    if (r.TEXT == text) found = &r;
  return found;
}

int face_flows_from_flowja(const BudgetRecord& flowja, int32_t NROW, int32_t NCOL,
                           std::span<const int32_t> IDOMAIN, FaceFlows& faces,
                           std::string& AMESSAGE) {
  const std::size_t ncell = static_cast<std::size_t>(NROW) * static_cast<std::size_t>(NCOL);
  if (NROW < 1 || NCOL < 1 || IDOMAIN.size() != ncell) {
    AMESSAGE = "Grid dimensions do not match the IDOMAIN array.";
    return 1;
  }
  if (flowja.IMETH != 1) {
    AMESSAGE = "Budget record FLOW-JA-FACE is not an array of connection flows.";
    return 1;
  }
  // A position outside the grid counts as inactive, so edge cells get no neighbour there, just as
  // MODFLOW gives them no connection.
  auto active = [&](int32_t row, int32_t col) {
    return row >= 0 && row < NROW && col >= 0 && col < NCOL &&
           IDOMAIN[static_cast<std::size_t>(row) * static_cast<std::size_t>(NCOL) +
                   static_cast<std::size_t>(col)] > 0;
  };
  // One pass to count the connections so a record of another grid is refused
  // before any value is placed.
  std::size_t nja = 0;
  for (int32_t row = 0; row < NROW; ++row)
    for (int32_t col = 0; col < NCOL; ++col) {
      if (!active(row, col)) continue;
      // Each active cell contributes its own entry plus one per active neighbour; a 2 by 2 grid
      // with all cells active gives 4 times 3, that is 12.
      nja += 1 + active(row - 1, col) + active(row, col - 1) + active(row, col + 1) +
             active(row + 1, col);
    }
  if (flowja.DATA.size() != nja) {
    AMESSAGE = "Budget record FLOW-JA-FACE holds " + std::to_string(flowja.DATA.size()) +
               " connection flows; the grid has " + std::to_string(nja) + ".";
    return 1;
  }
  // Zeroing every face first leaves inactive cells and faces without an active neighbour at 0.
  faces.q.assign(4 * ncell, 0.0);
  std::size_t ipos = 0;
  // JA order: the cell, then its neighbours by ascending cell number.
  constexpr int kOrder[4] = {FACE_NORTH, FACE_WEST, FACE_EAST, FACE_SOUTH};
  // North, west, east and south in this order have ascending cell numbers, which matches the JA
  // order. For cell (0,0) of an all-active 2 by 2 grid, the entries are self, east and south, so
  // DATA[1] goes to the east face and DATA[2] to the south face.
  constexpr int kDrow[4] = {-1, 0, 0, 1};
  constexpr int kDcol[4] = {0, -1, 1, 0};
  for (int32_t row = 0; row < NROW; ++row)
    for (int32_t col = 0; col < NCOL; ++col) {
      if (!active(row, col)) continue;
      const std::size_t cell = static_cast<std::size_t>(row) * static_cast<std::size_t>(NCOL) +
                               static_cast<std::size_t>(col);
      ++ipos;  // the cell's own entry, always zero
      for (int k = 0; k < 4; ++k)
        if (active(row + kDrow[k], col + kDcol[k]))
          faces.q[4 * cell + kOrder[k]] = flowja.DATA[ipos++];
    }
  return 0;
}

}  // namespace suite
