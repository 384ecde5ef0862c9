// Sound control files: what QUORLAN reads from them, seen through the case
// file it writes (end to end) or through the reader's state (where later
// stages would judge the geometry first).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/casefile.h"
#include "quorlan/boundary_blocks.h"
#include "quorlan/control_reader.h"
#include "quorlan/state.h"
#include "tests/quorlan/control_files.h"

namespace {

using ctltest::Base;
using ctltest::erase;
using ctltest::insert;
using ctltest::replace;
using suite::CaseData;
using suite::INT_NOT_SUPPLIED;
using suite::REAL_NOT_SUPPLIED;

// Runs QUORLAN on a file that must read cleanly and returns its case data.
CaseData read_cleanly(const std::string& text) {
  e2e::Workdir dir;
  const auto r = ctltest::run_quorlan(dir, text);
  // A zero status alone is not enough; the "read ok" line shows that the reader reached the end of
  // the file.
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(" - file ctl.txt read ok.\n"), std::string::npos) << r.out;
  return ctltest::read_case(dir);
}

void expect_vertices(const CaseData& cd, const std::vector<std::vector<double>>& v) {
  // The count is asserted first so that the loop below never indexes past the arrays.
  ASSERT_EQ(cd.NVERT, static_cast<int>(v.size()));
  for (std::size_t i = 0; i < v.size(); ++i) {
    // The trace gives the 1-based vertex number, as the file counts it.
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(cd.XVERT[i], v[i][0]);
    EXPECT_EQ(cd.YVERT[i], v[i][1]);
    EXPECT_EQ(cd.HEADMEAN[i], v[i][2]);
    EXPECT_EQ(cd.HEADMIN[i], v[i][3]);
    EXPECT_EQ(cd.HEADMAX[i], v[i][4]);
    EXPECT_EQ(cd.HEADSTDEV[i], v[i][5]);
  }
}

TEST(ControlFileSettings, WellModelCarriesEverySetting) {
  const CaseData cd = read_cleanly(ctltest::build(Base::kWell, {}));
  // 'w' comes from the WELL block; every other WELL and spring field is checked below.
  EXPECT_EQ(cd.MODEL_TYPE, 'w');
  // The open polygon is closed by a copy of its first vertex.
  expect_vertices(cd, {{0, 0, 60, 58, 62, 1.0},
                       {1000, 0, 58, 56, 60, 1.0},
                       {1000, 800, 55, 53, 57, 0.8},
                       {0, 800, 57, 55, 59, 0.8},
                       {0, 0, 60, 58, 62, 1.0}});
  EXPECT_EQ(cd.WELL_X, 500.0);
  EXPECT_EQ(cd.WELL_Y, 400.0);
  EXPECT_EQ(cd.WELL_TOP_ELEV, 56.0);
  EXPECT_EQ(cd.DRAWDOWN_MIN, 1.0);
  EXPECT_EQ(cd.DRAWDOWN_MAX, 5.0);
  EXPECT_EQ(cd.WELL_DIAMETER, 0.3);
  EXPECT_EQ(cd.WELL_RATE, 800.0);
  EXPECT_EQ(cd.K_BACK_MEAN, 15.0);
  EXPECT_EQ(cd.K_BACK_LOGSTDEV, 0.4);
  EXPECT_EQ(cd.K_BACK_MIN, 2.0);
  EXPECT_EQ(cd.K_BACK_MAX, 80.0);
  EXPECT_EQ(cd.POR_BACK_MEAN, 0.25);
  EXPECT_EQ(cd.POR_BACK_STDEV, 0.04);
  EXPECT_EQ(cd.POR_BACK_MIN, 0.15);
  EXPECT_EQ(cd.POR_BACK_MAX, 0.35);
  EXPECT_EQ(cd.THICKNESS, 25.0);
  EXPECT_EQ(cd.K_MUL_LOGSTDEV, 0.3);
  EXPECT_EQ(cd.K_MIN, 1.0);
  EXPECT_EQ(cd.K_MAX, 120.0);
  EXPECT_EQ(cd.POR_ADD_STDEV, 0.02);
  EXPECT_EQ(cd.POR_MIN, 0.1);
  EXPECT_EQ(cd.POR_MAX, 0.4);
  EXPECT_EQ(cd.AHMAX_MEAN, 300.0);
  EXPECT_EQ(cd.AHMAX_MIN, 100.0);
  EXPECT_EQ(cd.AHMAX_MAX, 600.0);
  // "uniform" reads as 0 and takes no fifth number, so its spread keeps the not-supplied marker.
  EXPECT_EQ(cd.AHMAX_DIST, 0);
  EXPECT_EQ(cd.AHMAX_STDEV, REAL_NOT_SUPPLIED);
  EXPECT_EQ(cd.HANIS_MEAN, 2.0);
  EXPECT_EQ(cd.HANIS_MIN, 1.0);
  EXPECT_EQ(cd.HANIS_MAX, 3.0);
  EXPECT_EQ(cd.HANIS_DIST, 0);
  EXPECT_EQ(cd.HANIS_STDEV, REAL_NOT_SUPPLIED);
  EXPECT_EQ(cd.BEARING_MEAN, 45.0);
  EXPECT_EQ(cd.BEARING_MIN, 0.0);
  EXPECT_EQ(cd.BEARING_MAX, 90.0);
  // "normal" reads as 1, and its fifth number, 15, becomes the spread.
  EXPECT_EQ(cd.BEARING_DIST, 1);
  EXPECT_EQ(cd.BEARING_STDEV, 15.0);
  EXPECT_EQ(cd.GRID_CELL_WIDTH, 20.0);
  EXPECT_EQ(cd.OUTER_DVCLOSE, 1e-5);
  EXPECT_EQ(cd.INNER_DVCLOSE, 1e-6);
  EXPECT_EQ(cd.INNER_RCLOSE, 1e-3);
  EXPECT_EQ(cd.OUTER_MAXIMUM, 300);
  EXPECT_EQ(cd.INNER_MAXIMUM, 150);
  // A well model carries the not-supplied marker in every spring field.
  for (double v : {cd.SPRING_X, cd.SPRING_Y, cd.SPRING_ELEV, cd.FLOW_MEAN, cd.FLOW_MIN, cd.FLOW_MAX,
                   cd.FLOW_STDEV}) {
    EXPECT_EQ(v, REAL_NOT_SUPPLIED);
  }
}

TEST(ControlFileSettings, SpringModelWithRelativeHeadsAndDefaults) {
  const CaseData cd = read_cleanly(ctltest::build(Base::kSpring, {}));
  // 's' comes from the SPRING block; HEAD_REL_SPRING yes makes the vertex heads relative to
  // SPRING_ELEV.
  EXPECT_EQ(cd.MODEL_TYPE, 's');
  // Heads raised by SPRING_ELEV = 100; the spread stays as given. The last
  // line repeats the first in other digits and closes the polygon.
  expect_vertices(cd, {{0, 0, 106, 105, 107, 0.5},
                       {1400, 0, 104, 103, 105, 0.5},
                       {1400, 500, 103, 102, 104, 0.4},
                       {600, 500, 102.5, 101.5, 103.5, 0.4},
                       {600, 1200, 105, 104, 106, 0.6},
                       {0, 1200, 107, 106, 108, 0.6},
                       {0, 0, 106, 105, 107, 0.5}});
  EXPECT_EQ(cd.SPRING_X, 500.0);
  EXPECT_EQ(cd.SPRING_Y, 400.0);
  EXPECT_EQ(cd.SPRING_ELEV, 100.0);
  EXPECT_EQ(cd.FLOW_MEAN, 900.0);
  EXPECT_EQ(cd.FLOW_MIN, 400.0);
  EXPECT_EQ(cd.FLOW_MAX, 1500.0);
  EXPECT_EQ(cd.FLOW_STDEV, 200.0);
  EXPECT_EQ(cd.K_BACK_MEAN, 8.0);
  EXPECT_EQ(cd.THICKNESS, 30.0);
  // Without a CONTROL block the solver takes its defaults.
  EXPECT_EQ(cd.OUTER_DVCLOSE, 1.0e-4);
  EXPECT_EQ(cd.INNER_DVCLOSE, 1.0e-4);
  EXPECT_EQ(cd.INNER_RCLOSE, 1.0e-4);
  EXPECT_EQ(cd.OUTER_MAXIMUM, 200);
  EXPECT_EQ(cd.INNER_MAXIMUM, 100);
  // Absent blocks leave their markers.
  for (double v :
       {cd.WELL_X,        cd.WELL_Y,       cd.WELL_TOP_ELEV,  cd.WELL_DIAMETER, cd.WELL_RATE,
        cd.DRAWDOWN_MIN,  cd.DRAWDOWN_MAX, cd.K_MUL_LOGSTDEV, cd.K_MIN,         cd.K_MAX,
        cd.POR_ADD_STDEV, cd.POR_MIN,      cd.POR_MAX,        cd.AHMAX_MEAN,    cd.AHMAX_MIN,
        cd.AHMAX_MAX,     cd.AHMAX_STDEV,  cd.HANIS_MEAN,     cd.HANIS_MIN,     cd.HANIS_MAX,
        cd.HANIS_STDEV,   cd.BEARING_MEAN, cd.BEARING_MIN,    cd.BEARING_MAX,   cd.BEARING_STDEV}) {
    EXPECT_EQ(v, REAL_NOT_SUPPLIED);
  }
  EXPECT_EQ(cd.AHMAX_DIST, INT_NOT_SUPPLIED);
  EXPECT_EQ(cd.HANIS_DIST, INT_NOT_SUPPLIED);
  EXPECT_EQ(cd.BEARING_DIST, INT_NOT_SUPPLIED);
}

// The line end defaults to LF; the CR LF case sets it explicitly.
struct VariantCase {
  const char* name;
  Base base;
  std::vector<ctltest::Edit> edits;
  std::function<void(const CaseData&)> check;
  const char* eol = "\n";
};

TEST(ControlFileSettings, SpellingsThatReadTheSame) {
  // Each case edits a base file by its printed line numbers, and the edits apply in turn to the
  // lines as they stand. The comment-line case therefore inserts at 8 twice, then at 3, then at 1,
  // so each number still points into the base. In the 500-character case, "  WELL_RATE" is 11
  // characters and 486 blanks bring it to 497, so only "900" of "9005" falls within the first 500
  // and the rate reads as 900.
  const std::vector<VariantCase> cases = {
      {"names, keywords and values in any case",
       Base::kWell,
       {replace(2, "start Model_Boundary_Heads"), replace(3, "  Head_Rel_Well NO"),
        replace(11, "End model_boundary_heads"), replace(13, "Start well"),
        replace(14, "  well_x 612.5"), replace(21, "end WELL"),
        replace(47, "  Bearing 45 0 90 NORMAL 15")},
       [](const CaseData& cd) {
         // Case is ignored in block names, keywords, yes/no values and distribution names alike.
         EXPECT_EQ(cd.MODEL_TYPE, 'w');
         EXPECT_EQ(cd.WELL_X, 612.5);
         EXPECT_EQ(cd.HEADMEAN[0], 60.0);
         EXPECT_EQ(cd.BEARING_DIST, 1);
       }},
      {"prefix keywords and shortened END names",
       Base::kWell,
       {replace(3, "  HEAD_REL no"), replace(4, "  START VERTI"), replace(10, "  END VERT"),
        replace(11, "END MODEL_BO"), replace(19, "  WELL_DIAM 0.25"),
        replace(26, "  K_BACK_MINIMUM 3"), replace(27, "  K_BACK_MAXIMUM 81"),
        replace(30, "  POR_BACK_MINIMUM 0.16"), replace(31, "  POR_BACK_MAXIMUM 0.34"),
        replace(33, "END BACK"), replace(42, "END SPATIAL"),
        replace(48, "END SPATIAL_HETEROGENEITY"), replace(51, "  GRID_CELL 25"),
        replace(52, "  OUTER_DV 2e-5"), replace(53, "  INNER_DVCLOSURE 3e-6"),
        replace(54, "  INNER_R 4e-3"), replace(55, "  OUTER_MAX 301"),
        replace(56, "  INNER_MAXIMA 151")},
       [](const CaseData& cd) {
         // Keywords are matched on a leading part, as these expectations show: VERTI, MODEL_BO and
         // BACK end their blocks, and longer spellings such as K_BACK_MINIMUM and INNER_MAXIMA are
         // taken too. NVERT 5 shows that the shortened END VERT still closed the section.
         EXPECT_EQ(cd.NVERT, 5);
         EXPECT_EQ(cd.WELL_DIAMETER, 0.25);
         EXPECT_EQ(cd.K_BACK_MIN, 3.0);
         EXPECT_EQ(cd.K_BACK_MAX, 81.0);
         EXPECT_EQ(cd.POR_BACK_MIN, 0.16);
         EXPECT_EQ(cd.POR_BACK_MAX, 0.34);
         EXPECT_EQ(cd.GRID_CELL_WIDTH, 25.0);
         EXPECT_EQ(cd.OUTER_DVCLOSE, 2e-5);
         EXPECT_EQ(cd.INNER_DVCLOSE, 3e-6);
         EXPECT_EQ(cd.INNER_RCLOSE, 4e-3);
         EXPECT_EQ(cd.OUTER_MAXIMUM, 301);
         EXPECT_EQ(cd.INNER_MAXIMUM, 151);
       }},
      {"\"=\", extra words, tabs and commas",
       Base::kWell,
       {replace(6, "    0,0,60,58,62,1.0"), replace(7, "\t1000\t0\t58\t56\t60\t1.0"),
        replace(14, "  WELL_X = 612.5 m"), replace(15, "\tWELL_Y,\t450"),
        replace(16, "WELL_TOP_ELEV=57"), replace(20, "  WELL_RATE 8.0D2 m3/d"),
        replace(45, "  AHMAX,300,,100 , 600\tuniform 99")},
       [](const CaseData& cd) {
         // "=" and a trailing unit word are skipped, and commas and tabs separate words like
         // blanks.
         EXPECT_EQ(cd.WELL_X, 612.5);
         EXPECT_EQ(cd.WELL_Y, 450.0);
         EXPECT_EQ(cd.WELL_TOP_ELEV, 57.0);
         // The Fortran-style exponent 8.0D2 reads as 800.
         EXPECT_EQ(cd.WELL_RATE, 800.0);
         EXPECT_EQ(cd.XVERT[1], 1000.0);
         EXPECT_EQ(cd.HEADSTDEV[1], 1.0);
         // The empty field between two commas does not count as a word, so 100 and 600 land in MIN
         // and MAX.
         EXPECT_EQ(cd.AHMAX_MIN, 100.0);
         EXPECT_EQ(cd.AHMAX_MAX, 600.0);
         EXPECT_EQ(cd.AHMAX_STDEV, REAL_NOT_SUPPLIED);  // a sixth word after uniform is ignored
       }},
      {"CR LF line ends",
       Base::kWell,
       {},
       [](const CaseData& cd) {
         // With CR LF ends, each checked value is the last word on its line, where a stray CR
         // would spoil it.
         EXPECT_EQ(cd.HEADSTDEV[3], 0.8);    // last word of a vertex line
         EXPECT_EQ(cd.BEARING_STDEV, 15.0);  // last word of a correlation line
         EXPECT_EQ(cd.INNER_MAXIMUM, 150);   // the block before the last line end
       },
       "\r\n"},
      {"a line is read as its first 500 characters",
       Base::kWell,
       {replace(20, "  WELL_RATE" + std::string(486, ' ') + "9005")},
       [](const CaseData& cd) { EXPECT_EQ(cd.WELL_RATE, 900.0); }},
      {"comment and blank lines anywhere, a comment inside VERTICES",
       Base::kWell,
       {insert(8, "  # between two vertices"), insert(8, ""), insert(3, "\t!"), insert(1, "   ")},
       [](const CaseData& cd) {
         // The inserted comment and blank line before the third vertex are not counted. NVERT 5 is
         // four vertices plus the closing copy, and vertex 3 still holds 1000, 800.
         EXPECT_EQ(cd.NVERT, 5);
         EXPECT_EQ(cd.XVERT[2], 1000.0);
         EXPECT_EQ(cd.YVERT[2], 800.0);
       }},
      {"equal limits",
       Base::kWell,
       {replace(17, "  DRAWDOWN_MIN 5"), replace(24, "  K_BACK_MEAN 15"),
        replace(26, "  K_BACK_MIN 15"), replace(27, "  K_BACK_MAX 15"),
        replace(29, "  POR_BACK_STDEV 0"), replace(47, "  BEARING 0 0 0 uniform")},
       [](const CaseData& cd) {
         // Minimum equal to maximum, a mean equal to both and a zero spread are all accepted.
         // BEARING 0 0 0 uniform gives distribution 0.
         EXPECT_EQ(cd.DRAWDOWN_MIN, 5.0);
         EXPECT_EQ(cd.K_BACK_MIN, 15.0);
         EXPECT_EQ(cd.K_BACK_MAX, 15.0);
         EXPECT_EQ(cd.POR_BACK_STDEV, 0.0);
         EXPECT_EQ(cd.BEARING_MEAN, 0.0);
         EXPECT_EQ(cd.BEARING_DIST, 0);
       }},
      {"relative heads in a well model",
       Base::kWell,
       {replace(3, "  HEAD_REL_WELL YES")},
       [](const CaseData& cd) {
         // WELL_TOP_ELEV 56 is added to each head: 60+56 = 116 and 53+56 = 109. HEADMAX[4] is the
         // closing copy of vertex 1, so it is 62+56 = 118. The spread of 0.8 is not shifted.
         EXPECT_EQ(cd.HEADMEAN[0], 116.0);
         EXPECT_EQ(cd.HEADMIN[2], 109.0);
         EXPECT_EQ(cd.HEADMAX[4], 118.0);
         EXPECT_EQ(cd.HEADSTDEV[2], 0.8);
       }},
      {"HEAD_REL_WELL in a spring model still means the spring",
       Base::kSpring,
       {replace(3, "  HEAD_REL_WELL yes")},
       [](const CaseData& cd) {
         // SPRING_ELEV 100 is added: 6+100 = 106. Index 6 is the file's own closing line, so its
         // maximum is 7+100 = 107.
         EXPECT_EQ(cd.HEADMEAN[0], 106.0);
         EXPECT_EQ(cd.HEADMAX[6], 107.0);
       }},
      {"closing vertex within the tolerance",
       Base::kSpring,
       {replace(11, "    0 0 6.00000000000001 5 7 0.5")},
       [](const CaseData& cd) { EXPECT_EQ(cd.NVERT, 7); }},
      {"correlation without heterogeneity",
       Base::kSpring,
       {insert(34, "START SPATIAL_CORRELATION"), insert(35, "  HANIS 1 1 1 normal 0"),
        insert(36, "  BEARING -360 -360 360 uniform"), insert(37, "  AHMAX 250 250 250 uniform"),
        insert(38, "END SPATIAL")},
       [](const CaseData& cd) {
         // The spring file has 33 lines, so inserting at 34 appends the block after the last one.
         // The correlation block is accepted without heterogeneity. HANIS normal with spread 0
         // gives distribution 1, and bearings from -360 to 360 pass.
         EXPECT_EQ(cd.K_MUL_LOGSTDEV, REAL_NOT_SUPPLIED);
         EXPECT_EQ(cd.AHMAX_MEAN, 250.0);
         EXPECT_EQ(cd.HANIS_DIST, 1);
         EXPECT_EQ(cd.HANIS_STDEV, 0.0);
         EXPECT_EQ(cd.BEARING_MIN, -360.0);
         EXPECT_EQ(cd.BEARING_MAX, 360.0);
       }},
      {"partial CONTROL block",
       Base::kSpring,
       {insert(34, "START CONTROL"), insert(35, "  INNER_MAXIMUM 60"),
        insert(36, "  OUTER_DVCLOSE 1e-3"), insert(37, "END CONTROL")},
       [](const CaseData& cd) {
         // Only the two given settings change; the others keep the values seen when there is no
         // CONTROL block at all.
         EXPECT_EQ(cd.INNER_MAXIMUM, 60);
         EXPECT_EQ(cd.OUTER_DVCLOSE, 1e-3);
         EXPECT_EQ(cd.OUTER_MAXIMUM, 200);
         EXPECT_EQ(cd.INNER_DVCLOSE, 1e-4);
         EXPECT_EQ(cd.INNER_RCLOSE, 1e-4);
       }},
  };
  for (const VariantCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case runs QUORLAN in a fresh work directory, and the trace names the failing case.
    c.check(read_cleanly(ctltest::build(c.base, c.edits, c.eol)));
  }
}

// Splits a file at its blank lines and writes the pieces back in reverse.
std::string blocks_reversed(const std::vector<std::string>& lines) {
  std::vector<std::string> blocks(1);
  for (const auto& l : lines) {
    if (l.empty()) {
      blocks.emplace_back();
    } else {
      blocks.back() += l + "\n";
    }
  }
  std::string text;
  // An extra line end after each block keeps a blank line between the blocks.
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) text += *it + "\n";
  return text;
}

TEST(ControlFileSettings, BlocksInAnyOrderGiveTheSameCaseFile) {
  e2e::Workdir in_order, reversed;
  ASSERT_EQ(ctltest::run_quorlan(in_order, ctltest::build(Base::kWell, {})).status, 0);
  ASSERT_EQ(ctltest::run_quorlan(reversed, blocks_reversed(ctltest::kWellLines)).status, 0);
  // This confirms that the reversal really moved CONTROL to the front, so the two runs did not
  // read the same text.
  EXPECT_TRUE(reversed.read("ctl.txt").starts_with("START CONTROL"));
  // The case files are compared byte for byte.
  EXPECT_EQ(in_order.read("case.bin"), reversed.read("case.bin"));
}

TEST(ControlFileSettings, ByteOrderMarkBeforeTheFirstLine) {
  const std::string bom = "\xEF\xBB\xBF";
  // erase(1) drops the heading comment, so the byte order mark sits right before START
  // MODEL_BOUNDARY_HEADS; CR LF ends are used as well.
  const CaseData cd = read_cleanly(bom + ctltest::build(Base::kWell, {erase(1)}, "\r\n"));
  EXPECT_EQ(cd.MODEL_TYPE, 'w');
  EXPECT_EQ(cd.NVERT, 5);
}

TEST(ControlFileSettings, LastLineWithoutLineEnd) {
  for (const char* eol : {"\n", "\r\n"}) {
    SCOPED_TRACE(eol[0] == '\r' ? "CR LF" : "LF");
    std::string text = ctltest::build(Base::kWell, {}, eol);
    // The final line end is cut off, so the file ends at "END CONTROL".
    text.resize(text.size() - std::string(eol).size());
    EXPECT_TRUE(text.ends_with("END CONTROL"));
    // INNER_MAXIMUM 150 comes from the unterminated last block, which shows that its lines were
    // still read.
    EXPECT_EQ(read_cleanly(text).INNER_MAXIMUM, 150);
  }
}

// The case data a reference run wrote for the same control file: every
// setting the reader fills must match to the bit.
TEST(ControlFileSettings, MatchesReferenceCaseFiles) {
  const auto fixtures = e2e::mf6_fixtures();
  // The test is skipped rather than failed when the reference fixtures are absent.
  if (fixtures.empty()) GTEST_SKIP() << "no MODFLOW 6 fixtures";
  for (const char* model : {"well", "spring"}) {
    SCOPED_TRACE(model);
    e2e::Workdir dir;
    dir.copy_in(fixtures / model / "control.txt", "ctl.txt");
    ASSERT_EQ(dir.run("quorlan", {"ctl.txt", "case.bin"}).status, 0);
    const CaseData ours = ctltest::read_case(dir);
    CaseData ref;
    std::string message;
    std::FILE* f = std::fopen((fixtures / model / "case.bin").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(suite::READCASE(f, "case.bin", ref, message), 0) << message;
    std::fclose(f);

    EXPECT_EQ(ours.MODEL_TYPE, ref.MODEL_TYPE);
    EXPECT_EQ(ours.NVERT, ref.NVERT);
    // The integer fields come first, then the real fields; EXPECT_EQ on doubles demands exact
    // equality.
    for (auto field : {&CaseData::AHMAX_DIST, &CaseData::HANIS_DIST, &CaseData::BEARING_DIST,
                       &CaseData::INNER_MAXIMUM, &CaseData::OUTER_MAXIMUM}) {
      EXPECT_EQ(ours.*field, ref.*field);
    }
    for (auto field :
         {&CaseData::FLOW_MEAN,       &CaseData::FLOW_MAX,       &CaseData::FLOW_MIN,
          &CaseData::FLOW_STDEV,      &CaseData::DRAWDOWN_MAX,   &CaseData::DRAWDOWN_MIN,
          &CaseData::K_BACK_MEAN,     &CaseData::K_BACK_MIN,     &CaseData::K_BACK_MAX,
          &CaseData::K_BACK_LOGSTDEV, &CaseData::POR_BACK_MEAN,  &CaseData::POR_BACK_MIN,
          &CaseData::POR_BACK_MAX,    &CaseData::POR_BACK_STDEV, &CaseData::THICKNESS,
          &CaseData::K_MUL_LOGSTDEV,  &CaseData::K_MIN,          &CaseData::K_MAX,
          &CaseData::POR_ADD_STDEV,   &CaseData::POR_MIN,        &CaseData::POR_MAX,
          &CaseData::AHMAX_MEAN,      &CaseData::AHMAX_MIN,      &CaseData::AHMAX_MAX,
          &CaseData::AHMAX_STDEV,     &CaseData::HANIS_MEAN,     &CaseData::HANIS_MIN,
          &CaseData::HANIS_MAX,       &CaseData::HANIS_STDEV,    &CaseData::BEARING_MEAN,
          &CaseData::BEARING_MIN,     &CaseData::BEARING_MAX,    &CaseData::BEARING_STDEV,
          &CaseData::GRID_CELL_WIDTH, &CaseData::SPRING_X,       &CaseData::SPRING_Y,
          &CaseData::SPRING_ELEV,     &CaseData::WELL_X,         &CaseData::WELL_Y,
          &CaseData::WELL_TOP_ELEV,   &CaseData::WELL_DIAMETER,  &CaseData::WELL_RATE,
          &CaseData::INNER_DVCLOSE,   &CaseData::OUTER_DVCLOSE,  &CaseData::INNER_RCLOSE}) {
      EXPECT_EQ(ours.*field, ref.*field);
    }
    // Vector equality checks both the vertex count and each element.
    EXPECT_EQ(ours.XVERT, ref.XVERT);
    EXPECT_EQ(ours.YVERT, ref.YVERT);
    EXPECT_EQ(ours.HEADMEAN, ref.HEADMEAN);
    EXPECT_EQ(ours.HEADMIN, ref.HEADMIN);
    EXPECT_EQ(ours.HEADMAX, ref.HEADMAX);
    EXPECT_EQ(ours.HEADSTDEV, ref.HEADSTDEV);
  }
}

TEST(ControlFileSettings, ShippedExamplesRead) {
  struct Example {
    const char* file;
    char model_type;
  };
  for (const Example& ex : {Example{"well_model.ctl", 'w'}, Example{"spring_model.ctl", 's'}}) {
    SCOPED_TRACE(ex.file);
    e2e::Workdir dir;
    dir.copy_in(e2e::examples_dir() / ex.file);
    const auto r = dir.run("quorlan", {ex.file, "example.case"});
    EXPECT_EQ(r.status, 0) << r.out;
    // After the banner, the output must start with exactly the reading line and the read-ok line,
    // with nothing between them.
    EXPECT_TRUE(r.out.starts_with(e2e::banner("QUORLAN") + " - reading file " + ex.file +
                                  "...\n - file " + ex.file + " read ok.\n"))
        << r.out;
    suite::CaseData cd;
    std::string message;
    std::FILE* f = std::fopen(dir.file("example.case").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(suite::READCASE(f, "example.case", cd, message), 0) << message;
    std::fclose(f);
    EXPECT_EQ(cd.MODEL_TYPE, ex.model_type);
    EXPECT_GE(cd.NVERT, 7);  // six or more distinct vertices and the closing one
    // The shipped examples must carry the optional correlation and heterogeneity blocks.
    EXPECT_TRUE(suite::supplied(cd.AHMAX_MEAN));
    EXPECT_TRUE(suite::supplied(cd.K_MUL_LOGSTDEV));
  }
}

// ---- the reader's own state, where the geometry would not pass later stages

struct ReadResult {
  int status;
  std::string message;
  // Holds the state as the last stage that ran left it, whether it succeeded or not.
  quorlan::QuorlanState st;
};

// The two reading stages on a file, as the driver runs them.
ReadResult read_stages(const std::string& text) {
  ReadResult r{};
  r.st.infile = "ctl.txt";
  std::FILE* f = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), f);
  // fwrite left the position at the end of the file, so it is rewound before the first pass reads.
  std::rewind(f);
  r.status = quorlan::read_control_file(f, r.st, r.message);
  // The vertex pass runs only after the first pass returns 0; it reads the same stream again.
  if (r.status == 0) r.status = quorlan::read_vertices(f, r.st, r.message);
  std::fclose(f);
  return r;
}

// The well model with its VERTICES section replaced by the given lines.
std::string with_vertices(const std::vector<std::string>& vertices) {
  std::vector<ctltest::Edit> edits = {erase(5, 9)};
  int line = 5;
  for (const auto& v : vertices) edits.push_back(insert(line++, v));
  return ctltest::build(Base::kWell, edits);
}

// When the last vertex has the same x and y as the first, its heads and spread must match within a
// tolerance, or the read fails with kMismatch. When x or y differ even in the last digit, the
// vertex is kept, and a copy of the first vertex is appended to close the polygon.
TEST(VertexPass, ClosingRule) {
  const std::string kMismatch =
      "Vertices close the polygon in the MODEL_BOUNDARY_HEADS block of file ctl.txt. However "
      "information "
      "provided for the first vertex is not the same as that provided for the last vertex.";
  struct Case {
    const char* name;
    std::vector<std::string> vertices;
    // When a failure is expected, the status must be 1 and the whole message must match.
    int nvert;  // 0 when the file fails
    const char* message = "";
  };
  const std::vector<Case> cases = {
      {"three distinct vertices make a polygon of four",
       {"0 0 100 99 101 1", "10 0 100 99 101 1", "0 10 100 99 101 1"},
       4},
      {"closing vertex off in the last digit of x adds a vertex",
       {"0.5 0 100 99 101 1", "10 0 100 99 101 1", "0 10 100 99 101 1",
        "0.5000000000000001 0 100 99 101 1"},
       5},
      {"mean head off by 1e-14 at 100 still closes",
       {"0 0 100 99 101 1", "10 0 100 99 101 1", "0 10 100 99 101 1",
        "0 0 100.00000000000001 99 101 1"},
       4},
      {"mean head off by 1e-12 at 100 does not",
       {"0 0 100 99 101 1", "10 0 100 99 101 1", "0 10 100 99 101 1",
        "0 0 100.000000000001 99 101 1"},
       0,
       kMismatch.c_str()},
      {"maximum head off by 1e-12 at 100 does not",
       {"0 0 100 99 101 1", "10 0 100 99 101 1", "0 10 100 99 101 1",
        "0 0 100 99 101.000000000001 1"},
       0,
       kMismatch.c_str()},
      {"spread of zero against 2e-15 closes on the absolute tolerance",
       {"0 0 100 99 101 0", "10 0 100 99 101 1", "0 10 100 99 101 1", "0 0 100 99 101 2e-15"},
       4},
      {"spread of zero against 3e-15 does not",
       {"0 0 100 99 101 0", "10 0 100 99 101 1", "0 10 100 99 101 1", "0 0 100 99 101 3e-15"},
       0,
       kMismatch.c_str()},
      {"a single vertex closes on itself and is too few",
       {"0 0 100 99 101 1"},
       0,
       "The number of vertices provided in the MODEL_BOUNDARY_HEADS block of file ctl.txt is "
       "insufficient to "
       "form a polygon."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadResult r = read_stages(with_vertices(c.vertices));
    if (c.nvert == 0) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.message, c.message);
      continue;
    }
    ASSERT_EQ(r.status, 0) << r.message;
    const CaseData& cd = r.st.cd;
    ASSERT_EQ(cd.NVERT, c.nvert);
    // All six vertex arrays must hold exactly NVERT values.
    for (const auto* a :
         {&cd.XVERT, &cd.YVERT, &cd.HEADMEAN, &cd.HEADMIN, &cd.HEADMAX, &cd.HEADSTDEV}) {
      ASSERT_EQ(a->size(), static_cast<std::size_t>(c.nvert));
    }
    // A vertex that was added is an exact copy of the first.
    if (c.nvert == static_cast<int>(c.vertices.size()) + 1) {
      const std::size_t n = static_cast<std::size_t>(c.nvert) - 1;
      for (const auto* a :
           {&cd.XVERT, &cd.YVERT, &cd.HEADMEAN, &cd.HEADMIN, &cd.HEADMAX, &cd.HEADSTDEV}) {
        EXPECT_EQ((*a)[n], (*a)[0]);
      }
    }
  }
}

TEST(VertexPass, HeadsAbsoluteUnlessSaidOtherwise) {
  // erase(3) removes the HEAD_REL_WELL line, so no head-relative setting is given.
  const ReadResult r = read_stages(ctltest::build(Base::kWell, {erase(3)}));
  ASSERT_EQ(r.status, 0) << r.message;
  EXPECT_EQ(r.st.HEAD_REL, 0);
  quorlan::QuorlanState st = r.st;
  // adjust_heads runs on a copy; heads that come out unchanged show that HEAD_REL 0 adds no
  // elevation.
  quorlan::adjust_heads(st);
  EXPECT_EQ(st.cd.HEADMEAN, r.st.cd.HEADMEAN);
}

TEST(VertexPass, CellWidthStaysUnsuppliedWithoutControlBlock) {
  const ReadResult r = read_stages(ctltest::build(Base::kSpring, {}));
  ASSERT_EQ(r.status, 0) << r.message;
  // The reader itself fills in no cell width when there is no CONTROL block.
  EXPECT_EQ(r.st.cd.GRID_CELL_WIDTH, REAL_NOT_SUPPLIED);
  // 4 is the line of "  START VERTICES" in the spring file.
  EXPECT_EQ(r.st.vertices_start_line, 4);
}

// The file changes between the two passes: the second pass must notice that
// the lines it read before are gone rather than read whatever is there.
TEST(VertexPass, FileChangedBetweenPasses) {
  const std::string text = ctltest::build(Base::kWell, {});
  // Keeping 20 bytes cuts inside the opening comment, so no VERTICES section is left. The second
  // cut falls at the start of the third vertex line, leaving START VERTICES and two vertices but
  // no END.
  for (const std::size_t keep : {std::size_t{20}, text.find("    1000   800")}) {
    SCOPED_TRACE(keep);
    quorlan::QuorlanState st;
    st.infile = "ctl.txt";
    std::string message;
    std::FILE* f = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    ASSERT_EQ(quorlan::read_control_file(f, st, message), 0) << message;
    // The stream is flushed so that it holds nothing buffered from the first pass when the file is
    // shortened underneath it.
    std::fflush(f);
    ASSERT_EQ(ftruncate(fileno(f), static_cast<off_t>(keep)), 0);
    // Both cuts give the same status 1 and the same fixed message.
    EXPECT_EQ(quorlan::read_vertices(f, st, message), 1);
    EXPECT_EQ(message, "Error re-reading file ctl.txt.");
    std::fclose(f);
  }
}

// A control file that cannot be read twice (a pipe) is refused at the second
// pass, not read as an empty section.
TEST(VertexPass, StreamThatCannotRewind) {
  const std::string text = ctltest::build(Base::kWell, {});
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The whole file is written, and the write end is closed so that the reading end sees end of
  // file after the text.
  ASSERT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fds[1]);
  // A stream on a pipe cannot be rewound, so the second pass cannot start over.
  std::FILE* f = fdopen(fds[0], "r");
  quorlan::QuorlanState st;
  st.infile = "ctl.txt";
  std::string message;
  ASSERT_EQ(quorlan::read_control_file(f, st, message), 0) << message;
  // The first pass succeeds, but the vertex pass reports a re-reading error instead of finding no
  // vertices.
  EXPECT_EQ(quorlan::read_vertices(f, st, message), 1);
  EXPECT_EQ(message, "Error re-reading file ctl.txt.");
  std::fclose(f);
}

}  // namespace
