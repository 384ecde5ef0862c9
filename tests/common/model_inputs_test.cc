#include "common/model_inputs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/numfmt.h"
#include "tests/e2e/harness.h"

namespace {

// A 3 x 3 grid whose corners are inactive, so the active cells are 2, 4, 5,
// 6 and 8 in grid order; two boundary cells, (2,1) on edge 1 and (1,2) on
// edge 2 of a closed triangle, and the well in the centre cell.
suite::CaseData cross_case() {
  suite::CaseData cd;
  cd.MODEL_TYPE = 'w';
  suite::set_text(cd.MODEL_NAME, "wellmodel");
  cd.NCOL = 3;
  cd.NROW = 3;
  cd.NACTIVE = 5;
  cd.IDOMAIN = {0, 1, 0, 1, 1, 1, 0, 1, 0};
  cd.NVERT = 4;
  cd.NCHD = 2;
  cd.CHDCOL = {2, 1};
  cd.CHDROW = {1, 2};
  cd.CHDVERT = {1, 2};
  cd.BOUNDFAC1 = {0.25, 1.0};
  cd.BOUNDFAC2 = {0.75, 0.0};
  cd.FEATURE_COL = 2;
  cd.FEATURE_ROW = 2;
  cd.K_BACK_MEAN = 5;
  cd.GRID_CELL_WIDTH = 100;
  cd.WELL_DIAMETER = 0.5;
  cd.WELL_TOP_ELEV = 50;
  cd.THICKNESS = 10;
  return cd;
}

const std::vector<double> kHeads = {10, 20, 30, 10};
const std::vector<double> kCells = {11, 12, 13, 14, 15};

// One realization's files land in the folder given, never in the process's
// own folder, and carry the realization's values.
TEST(ModelInputs, OneRealizationsFilesInItsFolder) {
  const suite::CaseData cd = cross_case();
  e2e::Workdir dir;
  const std::string folder = dir.path().string();
  std::string AMESSAGE;
  ASSERT_EQ(suite::write_conductivity_array(folder, cd, kCells, AMESSAGE), 0) << AMESSAGE;
  ASSERT_EQ(suite::write_porosity_array(folder, cd, std::vector<double>{0.1, 0.2, 0.3, 0.4, 0.5},
                                        AMESSAGE),
            0);
  ASSERT_EQ(suite::write_starting_heads_array(folder, cd, kHeads, AMESSAGE), 0);
  ASSERT_EQ(suite::write_constant_heads(folder, cd, kHeads, AMESSAGE), 0);
  ASSERT_EQ(suite::write_drain(folder, cd, 2.5, kCells[2], AMESSAGE), 0);
  EXPECT_EQ(dir.files(),
            (std::vector<std::string>{"wellmodel.chd", "wellmodel_init.ref", "wellmodel_k.ref",
                                      "wellmodel_por.ref", "wellmodel_well.drn"}));

  // Inactive cells keep the mean conductivity and no porosity.
  EXPECT_EQ(e2e::lines_of(dir.read("wellmodel_k.ref")),
            (std::vector<std::string>{"5.00000000", "11.0000000", "5.00000000", "12.0000000",
                                      "13.0000000", "14.0000000", "5.00000000", "15.0000000",
                                      "5.00000000"}));
  EXPECT_EQ(e2e::lines_of(dir.read("wellmodel_por.ref")),
            (std::vector<std::string>{"0.00000000", "0.100000000", "0.00000000", "0.200000000",
                                      "0.300000000", "0.400000000", "0.00000000", "0.500000000",
                                      "0.00000000"}));
  // Mean of the three distinct vertex heads, 20, in active cells; boundary
  // cells 0.25 x 10 + 0.75 x 20 and 1 x 20 + 0 x 30.
  EXPECT_EQ(e2e::lines_of(dir.read("wellmodel_init.ref")),
            (std::vector<std::string>{"0.00000000", "17.5000000", "0.00000000", "20.0000000",
                                      "20.0000000", "20.0000000", "0.00000000", "20.0000000",
                                      "0.00000000"}));
  EXPECT_EQ(dir.read("wellmodel.chd"),
            "BEGIN OPTIONS\nEND OPTIONS\n\nBEGIN DIMENSIONS\n  MAXBOUND  2\nEND DIMENSIONS\n\n"
            "BEGIN PERIOD 1\n      1      1      2  17.5000000\n      1      2      1  20.0000000\n"
            "END PERIOD\n");
  // The drain sits the drawdown below the well top, with the conductance of
  // the well cell's conductivity.
  EXPECT_EQ(dir.read("wellmodel_well.drn"),
            "BEGIN OPTIONS\n  BOUNDNAMES\n  OBS6 FILEIN wellmodel_well.drn.obs\nEND OPTIONS\n\n"
            "BEGIN DIMENSIONS\n  MAXBOUND  1\nEND DIMENSIONS\n\nBEGIN PERIOD 1\n"
            "        1     2     2 47.5000000 " +
                suite::gen9(suite::drain_conductance(cd, 13)) + "   well\nEND PERIOD\n");
  EXPECT_NEAR(suite::drain_conductance(cd, 13) / suite::drain_conductance(cd, 5), 13.0 / 5.0,
              1e-12);
}

TEST(ModelInputs, Faults) {
  const suite::CaseData cd = cross_case();
  e2e::Workdir dir;
  const std::string folder = dir.path().string();
  std::string AMESSAGE;
  EXPECT_EQ(suite::write_conductivity_array(folder, cd, std::vector<double>{1, 2, 3, 4}, AMESSAGE),
            1);
  EXPECT_EQ(AMESSAGE, "Hydraulic conductivities: 4 values given where the case needs 5.");
  EXPECT_EQ(suite::write_constant_heads(folder, cd, std::vector<double>{10, 20, 30}, AMESSAGE), 1);
  EXPECT_EQ(AMESSAGE, "Vertex heads: 3 values given where the case needs 4.");
  EXPECT_TRUE(dir.files().empty());

  EXPECT_EQ(suite::write_starting_heads_array(folder + "/none", cd, kHeads, AMESSAGE), 1);
  EXPECT_EQ(AMESSAGE, "Cannot write to file " + folder + "/none/wellmodel_init.ref.");
}

}  // namespace

namespace {

// The porosity reader gives back one value per grid cell as the writer left
// it (0 in inactive cells), and names its file when a line is not a number.
TEST(ModelInputs, PorosityReadBackAsWritten) {
  const suite::CaseData cd = cross_case();
  e2e::Workdir dir;
  const std::string folder = dir.path().string();
  std::string AMESSAGE;
  const std::vector<double> pcell = {0.1, 0.2, 1.0 / 3.0, 0.4, 0.5};
  ASSERT_EQ(suite::write_porosity_array(folder, cd, pcell, AMESSAGE), 0) << AMESSAGE;
  std::vector<double> por;
  ASSERT_EQ(suite::read_porosity_array(folder, cd, por, AMESSAGE), 0) << AMESSAGE;
  EXPECT_EQ(por, (std::vector<double>{0, 0.1, 0, 0.2, 0.333333333, 0.4, 0, 0.5, 0}));

  dir.write("wellmodel_por.ref", "0.1\nporous\n");
  EXPECT_EQ(suite::read_porosity_array(folder, cd, por, AMESSAGE), 1);
  EXPECT_EQ(AMESSAGE, "Error reading file " + folder + "/wellmodel_por.ref.");
  std::filesystem::remove(dir.file("wellmodel_por.ref"));
  EXPECT_EQ(suite::read_porosity_array(folder, cd, por, AMESSAGE), 1);
  EXPECT_EQ(AMESSAGE, "Cannot open file " + folder + "/wellmodel_por.ref.");
}

}  // namespace
