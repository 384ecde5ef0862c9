/*
 * Tests read_budget, find_budget_record and face_flows_from_flowja against budget bytes that Bytes
 * builds field by field, so the reader is checked against an independent encoding. small_budget
 * makes a three-record file, and RefusesDamagedFiles patches or cuts its bytes at known offsets to
 * reach each failure message, every one of which starts with the file's name.
 */
#include "common/mf6_budget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/bytes.h"

namespace {

// Builds budget bytes field by field, independently of the reader.
struct Bytes {
  std::vector<unsigned char> b;
  Bytes& i32(int32_t v) {
    b.resize(b.size() + 4);
    suite::put_i32_le(b.data() + b.size() - 4, v);
    return *this;
  }
  Bytes& f64(double v) {
    b.resize(b.size() + 8);
    suite::put_f64_le(b.data() + b.size() - 8, v);
    return *this;
  }
  Bytes& text(std::string s) {
    s.resize(16, ' ');
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  // 64 bytes: two 1s, the 16-character name, three dimensions with the third negated, the method
  // code and three reals; the negated third dimension marks a compact record, since making it
  // positive at offset 32 is refused.
  Bytes& header(const std::string& name, int32_t n1, int32_t n2, int32_t n3, int32_t imeth) {
    return i32(1).i32(1).text(name).i32(n1).i32(n2).i32(-n3).i32(imeth).f64(1).f64(1).f64(1);
  }
};

// A one-row grid of three active cells: flow 2.5 from cell 1 to 2 and from 2
// to 3; the drain takes 2.5 out of cell 3 and the boundary puts it into 1.
Bytes small_budget() {
  Bytes b;
  b.header("    FLOW-JA-FACE", 7, 1, 1, 1);
  // NJA for three cells in a row is 3 + 2 x 2 = 7: each cell's own entry 0, then its neighbours,
  // positive into the cell, so cell 2 gets 2.5 from 1 and loses 2.5 to 3.
  for (double v : {0.0, -2.5, 0.0, 2.5, -2.5, 0.0, 2.5}) b.f64(v);
  // Method 6 writes four 16-character names, NDAT, NDAT - 1 auxiliary names and NLIST, then ID1,
  // ID2 and NDAT values per entry; DRN has NDAT 2 and one entry for cell 3.
  b.header("             DRN", 3, 1, 1, 6).text("M").text("M").text("M").text("DRN-1");
  b.i32(2).text("COND").i32(1).i32(3).i32(1).f64(-2.5).f64(7.0);
  b.header("             CHD", 3, 1, 1, 6).text("M").text("M").text("M").text("CHD-1");
  b.i32(1).i32(1).i32(1).i32(1).f64(2.5);
  return b;
}

TEST(Mf6Budget, ReadsArrayAndListRecords) {
  std::vector<suite::BudgetRecord> recs;
  std::string msg;
  ASSERT_EQ(suite::read_budget(small_budget().b, "b.cbc", recs, msg), 0) << msg;
  ASSERT_EQ(recs.size(), 3u);
  EXPECT_EQ(recs[0].TEXT, "FLOW-JA-FACE");
  EXPECT_EQ(recs[0].DATA.size(), 7u);
  const suite::BudgetRecord* drn = suite::find_budget_record(recs, "DRN");
  ASSERT_NE(drn, nullptr);
  EXPECT_EQ(drn->TXT2ID2, "DRN-1");
  EXPECT_EQ(drn->NDAT, 2);
  ASSERT_EQ(drn->AUXTXT.size(), 1u);
  EXPECT_EQ(drn->AUXTXT[0], "COND");
  EXPECT_EQ(drn->ID1, std::vector<int32_t>{3});
  EXPECT_EQ(drn->DATA2D, (std::vector<double>{-2.5, 7.0}));
}

TEST(Mf6Budget, RefusesDamagedFiles) {
  const auto good = small_budget().b;
  struct Row {
    const char* name;
    std::vector<unsigned char> bytes;
    const char* expected;
  };
  auto cut = [&](std::size_t n) {
    return std::vector<unsigned char>(good.begin(), good.begin() + n);
  };
  auto patched = [&](std::size_t at, int32_t v) {
    auto b = good;
    suite::put_i32_le(b.data() + at, v);
    return b;
  };
  // FLOW-JA-FACE takes its 64-byte header plus 7 x 8 bytes. Within DRN, header and names take 128
  // bytes, so NDAT is at list + 128 and NLIST 20 bytes later, after NDAT and the one auxiliary
  // name.
  const std::size_t list = 64 + 56;  // start of the DRN record
  const Row rows[] = {
      {"cut header", cut(20), "at byte 0: file ends inside a record header"},
      {"cut array", cut(64 + 40), "at byte 64: array longer than the file"},
      {"full-form record", patched(32, 1), "at byte 0: not a compact budget record"},
      {"negative dimension", patched(24, -7), "negative array dimension"},
      {"huge array", patched(24, 1 << 30), "array longer than the file"},
      {"method code 2", patched(36, 2), "record FLOW-JA-FACE has method code 2"},
      {"NDAT zero", patched(list + 64 + 64, 0), "NDAT below 1"},
      {"huge NDAT", patched(list + 64 + 64, 1 << 30), "auxiliary names longer than the file"},
      {"huge NLIST", patched(list + 64 + 64 + 4 + 16, 1 << 28), "list longer than the file"},
      {"negative NLIST", patched(list + 64 + 64 + 4 + 16, -1), "negative NLIST"},
      {"cut list", cut(list + 64 + 64 + 4 + 16 + 4 + 10), "list longer than the file"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<suite::BudgetRecord> recs;
    std::string msg;
    EXPECT_EQ(suite::read_budget(row.bytes, "b.cbc", recs, msg), 1);
    EXPECT_NE(msg.find(row.expected), std::string::npos) << msg;
    EXPECT_EQ(msg.rfind("Error reading budget file b.cbc", 0), 0u) << msg;
  }
  std::vector<suite::BudgetRecord> recs;
  std::string msg;
  // An empty file is not an error: it reads as no records.
  EXPECT_EQ(suite::read_budget(std::vector<unsigned char>{}, "b.cbc", recs, msg), 0);
  EXPECT_TRUE(recs.empty());
}

TEST(Mf6Budget, FaceFlowsFollowTheReducedNumbering) {
  // 2 x 3 grid, the middle cell of the top row inactive: active cells
  // 1 (r1c1), 2 (r1c3), 3 (r2c1), 4 (r2c2), 5 (r2c3). Connections: 1-3,
  // 2-5, 3-4, 4-5, so NJA = 5 + 2 * 4 = 13.
  const std::vector<int32_t> idomain{1, 0, 1, 1, 1, 1};
  suite::BudgetRecord r;
  r.IMETH = 1;
  // Each value encodes (cell, neighbour) so a misplaced one shows.
  r.DATA = {0, 13,       // cell 1: south (3)
            0, 25,       // cell 2: south (5)
            0, 31, 34,   // cell 3: north (1), east (4)
            0, 43, 45,   // cell 4: west (3), east (5)
            0, 52, 54};  // cell 5: north (2), west (4)
  suite::FaceFlows f;
  std::string msg;
  ASSERT_EQ(suite::face_flows_from_flowja(r, 2, 3, idomain, f, msg), 0) << msg;
  // q holds four faces per cell of the full 2 x 3 grid, so cell index 2 is r1c3, reduced cell 2,
  // whose south flow 25 went to reduced cell 5.
  auto q = [&](int cell, int face) { return f.q[4 * cell + face]; };
  EXPECT_EQ(q(0, suite::FACE_SOUTH), 13);
  EXPECT_EQ(q(0, suite::FACE_EAST), 0);  // inactive neighbour
  EXPECT_EQ(q(2, suite::FACE_SOUTH), 25);
  EXPECT_EQ(q(3, suite::FACE_NORTH), 31);
  EXPECT_EQ(q(3, suite::FACE_EAST), 34);
  EXPECT_EQ(q(4, suite::FACE_WEST), 43);
  EXPECT_EQ(q(4, suite::FACE_EAST), 45);
  EXPECT_EQ(q(4, suite::FACE_NORTH), 0);  // the inactive cell above
  EXPECT_EQ(q(5, suite::FACE_NORTH), 52);
  EXPECT_EQ(q(5, suite::FACE_WEST), 54);

  // One flow short of NJA = 13 is refused, with both counts in the message.
  r.DATA.pop_back();
  EXPECT_EQ(suite::face_flows_from_flowja(r, 2, 3, idomain, f, msg), 1);
  EXPECT_EQ(msg, "Budget record FLOW-JA-FACE holds 12 connection flows; the grid has 13.");
}

}  // namespace
