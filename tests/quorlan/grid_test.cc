#include "quorlan/grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/model_inputs.h"
#include "quorlan/flow_writer.h"
#include "quorlan/polygon.h"
#include "tests/e2e/harness.h"
#include "tests/quorlan/hand_states.h"

namespace {

using quorlan::QuorlanState;
using quorlan_test::run_stages;
using quorlan_test::StageRun;
using quorlan_test::Stages;

// A rectangle with the same heads at every vertex.
void set_rectangle(QuorlanState& st, double x0, double y0, double x1, double y1) {
  quorlan_test::set_polygon(st, {{x0, y0, 60, 58, 62, 1},
                                 {x1, y0, 60, 58, 62, 1},
                                 {x1, y1, 60, 58, 62, 1},
                                 {x0, y1, 60, 58, 62, 1}});
}

int cell(const suite::CaseData& cd, const std::vector<int32_t>& a, int col, int row) {
  return a[suite::cell_index(cd, col, row)];
}

TEST(GridLayout, WorkedExample) {
  // 1000..2000 x 500..1300 without a width: min(1000/50, 800/50) = 16.
  QuorlanState st = quorlan_test::well_state(1500, 900, 59, 0.5, 1, 0.1);
  set_rectangle(st, 1000, 500, 2000, 1300);
  StageRun run;
  run_stages(st, Stages::all, run);
  ASSERT_EQ(run.status, 0) << run.AMESSAGE;
  const suite::CaseData& cd = st.cd;
  EXPECT_EQ(cd.GRID_CELL_WIDTH, 16.0);
  EXPECT_EQ(cd.NCOL, 63);
  EXPECT_EQ(cd.NROW, 51);
  EXPECT_EQ(cd.GRID_XLEFT, 996.0);
  EXPECT_EQ(cd.GRID_YTOP, 1308.0);
  EXPECT_EQ(cd.XC[0], 1004.0);
  EXPECT_EQ(cd.YC[0], 1300.0);
  EXPECT_EQ(cd.XC[19], 1308.0);
  EXPECT_EQ(cd.YC[2], 1268.0);
  EXPECT_EQ(cd.XORIGIN, 996.0);
  EXPECT_EQ(cd.YORIGIN, 492.0);
  EXPECT_EQ(cd.IVERT_XMIN, 1);
  EXPECT_EQ(cd.IVERT_XMAX, 2);
  EXPECT_EQ(cd.IVERT_YMAX, 3);
  EXPECT_EQ(cd.IVERT_YMIN, 1);

  // The centres of rows 1 and 51 lie exactly on the northern and southern
  // edges, so those rows are inactive; every other centre is inside.
  EXPECT_EQ(cd.NACTIVE, 49 * 63);
  for (int j = 1; j <= 63; ++j) {
    EXPECT_EQ(cell(cd, cd.IDOMAIN, j, 1), 0);
    EXPECT_EQ(cell(cd, cd.IDOMAIN, j, 51), 0);
    EXPECT_EQ(cell(cd, cd.IDOMAIN, j, 2), 1);
  }
  // Boundary cells: rows 2 and 50, and columns 1 and 63 between them.
  EXPECT_EQ(cd.NCHD, 2 * 63 + 2 * 47);
  EXPECT_EQ(cell(cd, cd.IVERTARRAY, 1, 20), 4);   // western edge, vertex 4 to 1
  EXPECT_EQ(cell(cd, cd.IVERTARRAY, 63, 20), 2);  // eastern edge
  EXPECT_EQ(cell(cd, cd.IVERTARRAY, 30, 2), 3);   // northern edge
  EXPECT_EQ(cell(cd, cd.IVERTARRAY, 30, 50), 1);  // southern edge
  EXPECT_EQ(cell(cd, cd.IVERTARRAY, 2, 20), 0);
  EXPECT_EQ(cd.CHDROW.front(), 2);
  EXPECT_EQ(cd.CHDCOL.front(), 1);
  EXPECT_EQ(cd.CHDROW.back(), 50);
  EXPECT_EQ(cd.CHDCOL.back(), 63);

  const std::vector<std::string> screen = e2e::lines_of(run.screen);
  ASSERT_GE(screen.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(screen.begin(), screen.begin() + 6),
            (std::vector<std::string>{
                "", " Some model grid specifications:-", "   Number of rows         = 51",
                "   Number of columns      = 63", "   Number of active cells = 3087", ""}));
  // One value per cell in every array file.
  EXPECT_EQ(e2e::lines_of(run.dir.read("wellmodel_k.ref")).size(), 3213u);
  EXPECT_EQ(e2e::lines_of(run.dir.read("wellmodel_por.ref")).size(), 3213u);
  // The cell of row 3, column 20 is the 63 + 20 = 83rd active cell.
  const std::vector<std::string> prp = e2e::lines_of(run.dir.read("wellmodel.prp"));
  EXPECT_EQ(prp[7], "  NRELEASEPTS 3087");
  EXPECT_EQ(prp[11 + 82],
            "      83       1       3      20        312.000        776.000          0.500");
}

TEST(GridLayout, DerivedWidthOnAnExactMultipleAndSuppliedFractionalWidth) {
  QuorlanState st = quorlan_test::well_state(500, 250, 59, 0.5, 1, 0.1);
  set_rectangle(st, 0, 0, 1000, 500);
  StageRun run;
  run_stages(st, Stages::grid, run);
  ASSERT_EQ(run.status, 0) << run.AMESSAGE;
  EXPECT_EQ(st.cd.GRID_CELL_WIDTH, 10.0);
  EXPECT_EQ(st.cd.NCOL, 101);
  EXPECT_EQ(st.cd.NROW, 51);
  // Half a cell of margin on each side.
  EXPECT_EQ(st.cd.GRID_XLEFT, -5.0);
  EXPECT_EQ(st.cd.GRID_YTOP, 505.0);

  QuorlanState fine = quorlan_test::well_state(50, 25, 59, 0.5, 1, 0.1);
  set_rectangle(fine, 0, 0, 100, 50);
  fine.cd.GRID_CELL_WIDTH = 2.5;
  StageRun fine_run;
  run_stages(fine, Stages::grid, fine_run);
  ASSERT_EQ(fine_run.status, 0) << fine_run.AMESSAGE;
  EXPECT_EQ(fine.cd.GRID_CELL_WIDTH, 2.5);
  EXPECT_EQ(fine.cd.NCOL, 41);
  EXPECT_EQ(fine.cd.NROW, 21);
  EXPECT_EQ(fine.cd.GRID_XLEFT, -1.25);
}

// The grid classifies most centres by counting edge crossings and leaves only
// those near an edge to LOCPT; the result must be LOCPT's for every cell,
// centres exactly on edges and vertices included.
TEST(GridLayout, ActiveCellsAreThoseLocptFindsInside) {
  struct Case {
    std::string name;
    std::vector<quorlan_test::Vertex> vertices;
    double width;
  };
  std::vector<Case> cases;
  const std::vector<quorlan_test::Vertex> sample_well = {
      {0, 400, 62, 60, 64, 1},    {500, 10, 60, 58, 62, 1},    {1300, 100, 55, 53, 57, 1},
      {1510, 700, 52, 50, 54, 1}, {1000, 1250, 56, 54, 58, 1}, {300, 1100, 60, 58, 62, 1}};
  const std::vector<quorlan_test::Vertex> sample_spring = {
      {0, 0, 6, 5, 7, 1},     {1410, 0, 4, 3, 5, 1},   {1410, 520, 3, 2, 4, 1},
      {610, 520, 2, 1, 3, 1}, {610, 1210, 5, 4, 6, 1}, {0, 1210, 7, 6, 8, 1}};
  for (double w : {32.0, 7.3, 1.0}) cases.push_back({"six-sided", sample_well, w});
  // Widths of 10 and 5 put centres exactly on the L's edges and vertices.
  for (double w : {28.0, 10.0, 5.0}) cases.push_back({"L-shaped", sample_spring, w});
  // Width 1 puts centres on all four slanting edges and on the vertices.
  cases.push_back(
      {"diamond",
       {{0, -10, 6, 5, 7, 1}, {10, 0, 6, 5, 7, 1}, {0, 10, 6, 5, 7, 1}, {-10, 0, 6, 5, 7, 1}},
       1.0});
  // Nudged by 1e-9: centres lie within LOCPT's angle tolerance of the edges
  // without lying on them.
  cases.push_back({"diamond nudged",
                   {{0, -10, 6, 5, 7, 1},
                    {10.000000001, 0, 6, 5, 7, 1},
                    {0, 10, 6, 5, 7, 1},
                    {-10, 0, 6, 5, 7, 1}},
                   1.0});
  // Star-shaped polygons of random radii, some far from the origin as real
  // map coordinates are.
  unsigned state = 12345;
  auto uniform = [&state]() {
    state = state * 1103515245u + 12345u;
    return static_cast<double>((state >> 8) & 0xFFFF) / 65536.0;
  };
  for (int p = 0; p < 12; ++p) {
    const int n = 3 + static_cast<int>(uniform() * 60);
    const double x0 = p % 3 == 0 ? 512345.0 : 0.0;
    const double y0 = p % 3 == 0 ? 6123456.0 : 0.0;
    std::vector<quorlan_test::Vertex> star;
    for (int k = 0; k < n; ++k) {
      const double a = 2.0 * 3.141592653589793 * (k + 0.5 * uniform()) / n;
      const double r = 1000.0 * (0.3 + 0.7 * uniform());
      star.push_back(
          {x0 + std::round(r * std::cos(a)), y0 + std::round(r * std::sin(a)), 6, 5, 7, 1});
    }
    cases.push_back({"star " + std::to_string(p), star, 3.0 + std::round(uniform() * 40.0)});
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " width " + std::to_string(c.width));
    QuorlanState st = quorlan_test::spring_state(0, 0, 0);
    quorlan_test::set_polygon(st, c.vertices);
    st.cd.GRID_CELL_WIDTH = c.width;
    StageRun run;
    run_stages(st, Stages::grid, run);  // the spring may be refused; IDOMAIN is complete
    const suite::CaseData& cd = st.cd;
    ASSERT_GT(cd.NACTIVE, 0);
    int mismatches = 0;
    for (int i = 1; i <= cd.NROW; ++i) {
      for (int j = 1; j <= cd.NCOL; ++j) {
        int L = 0, M = 0;
        quorlan::LOCPT(cd.XC[j - 1], cd.YC[i - 1], cd.XVERT.data(), cd.YVERT.data(), cd.NVERT, L,
                       M);
        if ((L == 1 ? 1 : 0) != cell(cd, cd.IDOMAIN, j, i)) ++mismatches;
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
}

TEST(GridLayout, NearestEdgeTiesAndWeights) {
  // A square of side 10 with width 1 puts the cell centres on whole numbers,
  // those of the outer rows and columns on the edges (inactive). Cell (2, 2),
  // centre (1, 9), is 1 from the northern edge (3) and the western edge (4)
  // and takes edge 3.
  QuorlanState st = quorlan_test::well_state(5, 5, 59, 0.5, 1, 0.01);
  quorlan_test::set_polygon(st, {{0, 0, 50, 49, 51, 1},
                                 {10, 0, 60, 59, 61, 1},
                                 {10, 10, 70, 69, 71, 1},
                                 {0, 10, 80, 79, 81, 1}});
  st.cd.GRID_CELL_WIDTH = 1.0;
  StageRun run;
  run_stages(st, Stages::grid, run);
  ASSERT_EQ(run.status, 0) << run.AMESSAGE;
  const suite::CaseData& cd = st.cd;
  ASSERT_EQ(cd.NCOL, 11);
  EXPECT_EQ(cd.XC[0], 0.0);
  EXPECT_EQ(cd.YC[1], 9.0);
  EXPECT_EQ(cell(cd, cd.IDOMAIN, 1, 5), 0);
  EXPECT_EQ(cd.NACTIVE, 81);
  EXPECT_EQ(cell(cd, cd.IVERTARRAY, 2, 2), 3);
  EXPECT_EQ(cd.CHDVERT[0], 3);
  EXPECT_EQ(cd.CHDCOL[0], 2);
  EXPECT_EQ(cd.CHDROW[0], 2);
  // Weights of vertex 3 (10, 10) and vertex 4 (0, 10) from distances
  // sqrt(82) and sqrt(2): the nearer vertex weighs more.
  const double d3 = std::sqrt(82.0);
  const double d4 = std::sqrt(2.0);
  EXPECT_DOUBLE_EQ(cd.BOUNDFAC1[0], d4 / (d3 + d4));
  EXPECT_DOUBLE_EQ(cd.BOUNDFAC2[0], d3 / (d3 + d4));
  EXPECT_DOUBLE_EQ(cd.CHD[0], cd.BOUNDFAC1[0] * 70 + cd.BOUNDFAC2[0] * 80);
  // Cell (6, 2), centre (5, 9), sits midway along the northern edge.
  bool seen = false;
  for (int b = 0; b < cd.NCHD; ++b) {
    if (cd.CHDCOL[b] == 6 && cd.CHDROW[b] == 2) {
      seen = true;
      EXPECT_EQ(cd.BOUNDFAC1[b], 0.5);
      EXPECT_EQ(cd.BOUNDFAC2[b], 0.5);
      EXPECT_EQ(cd.CHD[b], 75.0);
    }
  }
  EXPECT_TRUE(seen);
}

TEST(GridLayout, FeatureCellTieGoesNorthThenWest) {
  // Width 10 on 0..1000 x 0..500: centres at x = 10 (j - 1), y = 510 - 10 i.
  QuorlanState st = quorlan_test::well_state(505, 255, 59, 0.5, 1, 0.1);
  set_rectangle(st, 0, 0, 1000, 500);
  StageRun run;
  run_stages(st, Stages::grid, run);
  ASSERT_EQ(run.status, 0) << run.AMESSAGE;
  // (505, 255) is equidistant from the centres x = 500 | 510, y = 260 | 250.
  EXPECT_EQ(st.cd.FEATURE_ROW, 25);  // y = 260
  EXPECT_EQ(st.cd.FEATURE_COL, 51);  // x = 500
}

TEST(GridLayout, LayerTopAndBottom) {
  // Spring model: the lowest minimum head (58) is above the spring (55).
  QuorlanState spring = quorlan_test::spring_state(500, 250, 55);
  set_rectangle(spring, 0, 0, 1000, 500);
  StageRun run;
  run_stages(spring, Stages::grid, run);
  ASSERT_EQ(run.status, 0) << run.AMESSAGE;
  EXPECT_EQ(spring.cd.TOP, 55.0);
  EXPECT_EQ(spring.cd.BOTM, 30.0);
  EXPECT_EQ(spring.cd.YORIGIN, -5.0);
  EXPECT_EQ(spring.cd.XORIGIN, -5.0);

  // Well model: the lowest minimum head wins over well top minus the largest
  // drawdown, and the other way round.
  for (const auto& [top, expected] : {std::pair{70.0, 58.0}, {60.0, 57.0}}) {
    QuorlanState well = quorlan_test::well_state(500, 250, top, 1, 3, 0.1);
    set_rectangle(well, 0, 0, 1000, 500);
    StageRun well_run;
    run_stages(well, Stages::grid, well_run);
    ASSERT_EQ(well_run.status, 0) << well_run.AMESSAGE;
    EXPECT_EQ(well.cd.TOP, expected);
    EXPECT_EQ(well.cd.BOTM, expected - 25.0);
  }
}

TEST(GridFaults, ElevationChecksAreStrict) {
  QuorlanState spring = quorlan_test::spring_state(5, 5, 62);
  quorlan_test::set_polygon(
      spring, {{0, 0, 60, 59, 61, 1}, {10, 0, 62, 59, 63, 1}, {10, 10, 61, 59, 62, 1}});
  std::string AMESSAGE;
  EXPECT_EQ(quorlan::check_elevations(spring, AMESSAGE), 1);
  EXPECT_EQ(AMESSAGE,
            "The elevation of the spring must be less than at least one mean boundary vertex "
            "head.");
  spring.cd.SPRING_ELEV = 61.999;
  EXPECT_EQ(quorlan::check_elevations(spring, AMESSAGE), 0);

  // With relative heads converted, a vertex given as -5 below a well top of
  // 100 enters as 95: 100 - 5 is not below it, 100 - 4.9 is... not either;
  // 100 - 5.1 is.
  QuorlanState well = quorlan_test::well_state(5, 5, 100, 5, 6, 0.1);
  quorlan_test::set_polygon(
      well, {{0, 0, 95, 94, 96, 1}, {10, 0, 90, 89, 91, 1}, {10, 10, 94, 93, 95, 1}});
  EXPECT_EQ(quorlan::check_elevations(well, AMESSAGE), 1);
  EXPECT_EQ(AMESSAGE,
            "The elevation of the well minus the mininum well drawdown must be less than at least "
            "one mean boundary vertex head.");
  well.cd.DRAWDOWN_MIN = 5.1;
  EXPECT_EQ(quorlan::check_elevations(well, AMESSAGE), 0);
}

TEST(GridFaults, FeatureInOrNextToABoundaryCell) {
  // Width 10 on 0..1000 x 0..500: the centres of row 1 and column 1 lie on
  // the edges, so row 2 (y = 490) and column 2 (x = 10) are boundary cells
  // and row 3 and column 3 are next to them.
  const struct {
    const char* name;
    char type;
    double x, y;
    const char* message;
  } cases[] = {
      {"well in a boundary cell", 'w', 5, 250,
       "The well is located in a boundary cell. This is not allowed."},
      {"spring in a boundary cell", 's', 500, 496,
       "The spring is located in a boundary cell. This is not allowed."},
      {"well next to a boundary cell", 'w', 21, 250,
       "The well is located too close to the edge of the active part of the model domain."},
      {"spring next to a boundary cell", 's', 500, 479,
       "The spring is located too close to the edge of the active part of the model domain."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QuorlanState st = c.type == 'w' ? quorlan_test::well_state(c.x, c.y, 59, 0.5, 1, 0.1)
                                    : quorlan_test::spring_state(c.x, c.y, 55);
    set_rectangle(st, 0, 0, 1000, 500);
    StageRun run;
    run_stages(st, Stages::grid, run);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.AMESSAGE, c.message);
    // The grid files were already written when the cell was found wanting.
    const std::string model = c.type == 'w' ? "wellmodel" : "springmodel";
    EXPECT_EQ(run.dir.files(), (std::vector<std::string>{model + ".spc", model + "_idomain.inf"}));
  }
}

TEST(GridFaults, GridThatCannotBeFormed) {
  const std::string no_width =
      "A grid cell width cannot be derived from the boundary polygon defined in the "
      "MODEL_BOUNDARY_HEADS block, as the polygon spans less than 50 units in x or in y. Supply "
      "GRID_CELL_WIDTH in a CONTROL block.";
  const std::string too_many =
      "GRID_CELL_WIDTH is too small for the extent of the boundary polygon defined in the "
      "MODEL_BOUNDARY_HEADS block: the grid would have more than 99999999 cells.";
  const struct {
    const char* name;
    double x1, y1, width;
    const std::string& message;
  } cases[] = {
      {"narrower than 50 units, no width", 1000, 49.9, suite::REAL_NOT_SUPPLIED, no_width},
      {"width tiny against the extent", 1000, 500, 1.0e-4, too_many},
      // 10001 x 10001 cells, one row and one column too many.
      {"just too many cells", 10000, 10000, 1.0, too_many},
      {"width overflowing one dimension", 1.0e12, 500, 1.0e-3, too_many},
      {"width of the smallest double", 1000, 500, 4.9e-324, too_many},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QuorlanState st = quorlan_test::spring_state(c.x1 / 2, c.y1 / 2, 55);
    set_rectangle(st, 0, 0, c.x1, c.y1);
    st.cd.GRID_CELL_WIDTH = c.width;
    StageRun run;
    run_stages(st, Stages::grid, run);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.AMESSAGE, c.message);
    EXPECT_TRUE(run.dir.files().empty());
  }
}

TEST(GridFaults, NoActiveCell) {
  // One cell whose centre (500, 250) lies on the slanting edge.
  QuorlanState st = quorlan_test::spring_state(200, 100, 55);
  quorlan_test::set_polygon(
      st, {{0, 0, 60, 58, 62, 1}, {1000, 0, 60, 58, 62, 1}, {0, 500, 60, 58, 62, 1}});
  st.cd.GRID_CELL_WIDTH = 3000;
  StageRun run;
  run_stages(st, Stages::grid, run);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(st.cd.NACTIVE, 0);
  EXPECT_EQ(run.AMESSAGE,
            "No grid cell centre lies inside the boundary polygon defined in the "
            "MODEL_BOUNDARY_HEADS block. Supply a smaller GRID_CELL_WIDTH.");
  EXPECT_EQ(e2e::lines_of(run.screen).back(), "");
  EXPECT_EQ(e2e::lines_of(run.screen)[4], "   Number of active cells = 0");
}

TEST(DrainConductance, RadialFlowToTwiceTheDiameter) {
  QuorlanState st = quorlan_test::well_state(0, 0, 50, 1, 2, 0.2);
  suite::CaseData& cd = st.cd;
  cd.GRID_CELL_WIDTH = 10;
  cd.K_BACK_MEAN = 1;
  cd.THICKNESS = 1;
  std::string AMESSAGE;
  // r0 = 2.0788, rw = 0.4: 2 pi / ln(5.197) = 3.8128.
  ASSERT_EQ(suite::check_drain_fits(cd, AMESSAGE), 0);
  EXPECT_NEAR(suite::drain_conductance(cd, cd.K_BACK_MEAN), 3.8128, 5e-4);
  cd.THICKNESS = 25;
  EXPECT_NEAR(suite::drain_conductance(cd, 15), 3.8128 * 375, 0.2);

  // 2 x 1.04 = 2.08 is not below r0 = 2.0788; 2 x 1.039 = 2.078 is.
  cd.WELL_DIAMETER = 1.04;
  EXPECT_EQ(suite::check_drain_fits(cd, AMESSAGE), 1);
  EXPECT_EQ(AMESSAGE,
            "WELL_DIAMETER is too large for GRID_CELL_WIDTH: twice the well diameter must be "
            "less than 0.2079 times the grid cell width, or the conductance of the well's drain "
            "is not finite and positive. Supply a smaller WELL_DIAMETER or a larger "
            "GRID_CELL_WIDTH.");
  cd.WELL_DIAMETER = 1.039;
  EXPECT_EQ(suite::check_drain_fits(cd, AMESSAGE), 0);
  EXPECT_GT(suite::drain_conductance(cd, 15), 0);
}

TEST(DrainConductance, WellTooWideStopsBeforeAnyFileIsWritten) {
  QuorlanState st = quorlan_test::well_state(500, 250, 59, 0.5, 1, 1.5);
  set_rectangle(st, 0, 0, 1000, 500);  // width 10: r0 = 2.08 < 3.0
  StageRun run;
  run_stages(st, Stages::grid, run);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.AMESSAGE.substr(0, 47), "WELL_DIAMETER is too large for GRID_CELL_WIDTH:");
  EXPECT_TRUE(run.dir.files().empty());
  EXPECT_TRUE(run.screen.empty());
}

}  // namespace
