#include "fields/drawer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/casefile.h"
#include "common/console.h"
#include "mapping/csvreader.h"
#include "tests/e2e/harness.h"
#include "tests/fields/fields_case.h"

namespace {

using Record = std::vector<double>;

// Realizations of FENTISK's file as a reader gets them back, one record per
// realization in the drawer's order (a spring's drawdown place holds 0), as
// ENSEMBLE's prepare fills its inputs from the file.
std::vector<Record> csv_records(const std::string& csvfile, const suite::CaseData& cd, int nreal) {
  std::string message;
  suite::CsvFile csv;
  int32_t NDIM = 0;
  if (suite::CSV_ATTACH(csv, csvfile, suite::open_file(csvfile, "rb"), message) != 0 ||
      suite::CSV_READHEADER(csv, NDIM, message) != 0) {
    ADD_FAILURE() << message;
    return {};
  }
  EXPECT_EQ(NDIM, nreal);
  const std::size_t n = fields::realization_values(cd);
  std::vector<Record> records(static_cast<std::size_t>(NDIM), Record(n, 0.0));
  std::vector<double> row(static_cast<std::size_t>(NDIM));
  for (std::size_t at = 0; at < n; ++at) {
    if (cd.MODEL_TYPE == 's' && at == n - 2) continue;  // no drawdown row
    if (suite::CSV_READROW(csv, NDIM, row.data(), suite::CsvRows::general, message) != 0) {
      ADD_FAILURE() << message;
      return {};
    }
    for (std::size_t r = 0; r < records.size(); ++r) records[r][at] = row[r];
  }
  EXPECT_FALSE(suite::CSV_MOREROWS(csv));
  return records;
}

bool same_bits(const Record& a, const Record& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// A case whose every statistic is drawn, with a kernel several cells wide
// whose three parameters are drawn too (the bearing normally).
suite::CaseData study_case(int nrow, int ncol, double width, char type, bool k, bool p) {
  suite::CaseData cd = fields_test::make_case(nrow, ncol, width, type);
  fields_test::draw_every_statistic(cd);
  if (!k && !p) return cd;
  fields_test::add_heterogeneity(cd, 3.5 * width, 2.0, 30.0);
  cd.AHMAX_MIN = 2.0 * width;
  cd.AHMAX_MAX = 5.0 * width;
  cd.HANIS_MIN = 1.0;
  cd.HANIS_MAX = 3.0;
  cd.BEARING_DIST = 1;
  cd.BEARING_MIN = -60.0;
  cd.BEARING_MAX = 60.0;
  cd.BEARING_STDEV = 25.0;
  if (!k) cd.K_MUL_LOGSTDEV = suite::REAL_NOT_SUPPLIED;
  if (!p) cd.POR_ADD_STDEV = suite::REAL_NOT_SUPPLIED;
  return cd;
}

// Runs FENTISK on the case file in dir and checks that every realization
// drawn alone is, bit for bit, the column of that number in its file.
void expect_drawer_gives_the_csv(const e2e::Workdir& dir, int nreal, const std::string& seed) {
  SCOPED_TRACE("NREAL " + std::to_string(nreal) + ", seed " + seed);
  const auto run =
      dir.run("fentisk", {"case.bin", "out.csv", "delcsv", std::to_string(nreal), seed});
  ASSERT_EQ(run.status, 0) << run.out;
  suite::CaseData cd;
  std::string message;
  {
    e2e::ScreenCapture quiet;
    ASSERT_EQ(suite::read_case_file(dir.file("case.bin").string(), cd, message), 0) << message;
  }
  const std::vector<Record> csv = csv_records(dir.file("out.csv").string(), cd, nreal);
  ASSERT_EQ(csv.size(), static_cast<std::size_t>(nreal));

  fields::RealizationDrawer drawer;
  ASSERT_EQ(
      fields::make_realization_drawer(cd, nreal, std::llabs(std::stoll(seed)), drawer, message), 0)
      << message;
  Record drawn(fields::realization_values(cd));
  for (int r = 1; r <= nreal; ++r) {
    ASSERT_EQ(fields::draw_realization(drawer, r, drawn.data(), message), 0) << message;
    EXPECT_TRUE(same_bits(drawn, csv[static_cast<std::size_t>(r - 1)])) << "realization " << r;
  }
}

struct Study {
  const char* name;
  suite::CaseData cd;
};

TEST(RealizationDrawer, EachRealizationIsItsColumnOfFentisksFile) {
  const Study studies[] = {
      {"well, both fields", study_case(7, 9, 10.0, 'w', true, true)},
      {"spring, both fields", study_case(6, 8, 12.5, 's', true, true)},
      {"spring, conductivity field only", study_case(5, 7, 10.0, 's', true, false)},
      {"well, porosity field only", study_case(5, 7, 10.0, 'w', false, true)},
      {"well, no heterogeneity", study_case(4, 5, 10.0, 'w', false, false)},
      {"spring, no heterogeneity", study_case(4, 5, 10.0, 's', false, false)},
  };
  // The seed 0 and the seed of the largest magnitude take their own paths
  // through the seeding.
  const std::pair<int, const char*> runs[] = {
      {1, "1111"}, {4, "4711"}, {9, "0"}, {3, "-2147483648"}};
  for (const Study& study : studies) {
    SCOPED_TRACE(study.name);
    e2e::Workdir dir;
    ASSERT_TRUE(fields_test::write_case(study.cd, dir.file("case.bin")));
    for (const auto& [nreal, seed] : runs) expect_drawer_gives_the_csv(dir, nreal, seed);
  }
}

// Cases QUORLAN wrote for the MODFLOW 6 fixtures: irregular active areas
// inside real boundary polygons, and field lengths that need padding.
TEST(RealizationDrawer, FixtureCasesGiveTheirColumnsToo) {
  const auto fixtures = e2e::mf6_fixtures();
  if (fixtures.empty()) GTEST_SKIP() << "no MODFLOW 6 fixtures";
  for (const char* model : {"well", "spring"}) {
    SCOPED_TRACE(model);
    e2e::Workdir dir;
    dir.copy_in(fixtures / model / "case.bin");
    expect_drawer_gives_the_csv(dir, 3, "1111");
  }
}

// A drawer keeps scratch from one realization to the next (and the kernel,
// when the correlation parameters are fixed): no realization may depend on
// which were drawn before it.
TEST(RealizationDrawer, AnyOrderAndAnySubsetGiveTheSameValues) {
  suite::CaseData fixed = fields_test::make_case(7, 9, 10.0, 'w');
  fields_test::draw_every_statistic(fixed);
  fields_test::add_heterogeneity(fixed, 35.0, 2.0, 30.0);
  const Study studies[] = {
      {"correlation drawn", study_case(7, 9, 10.0, 'w', true, true)},
      {"correlation fixed", fixed},
  };
  const int nreal = 9;
  for (const Study& study : studies) {
    SCOPED_TRACE(study.name);
    const suite::CaseData& cd = study.cd;
    std::string message;
    fields::RealizationDrawer in_order;
    ASSERT_EQ(fields::make_realization_drawer(cd, nreal, 4711, in_order, message), 0) << message;
    std::vector<Record> expected;
    for (int r = 1; r <= nreal; ++r) {
      expected.emplace_back(fields::realization_values(cd));
      ASSERT_EQ(fields::draw_realization(in_order, r, expected.back().data(), message), 0);
    }
    EXPECT_FALSE(same_bits(expected[0], expected[1]));

    const std::vector<std::vector<int>> orders = {{9, 3, 7, 3, 1}, {5}, {2, 2}, {8, 6, 4}};
    for (const std::vector<int>& order : orders) {
      fields::RealizationDrawer drawer;
      ASSERT_EQ(fields::make_realization_drawer(cd, nreal, 4711, drawer, message), 0) << message;
      for (int r : order) {
        Record drawn(fields::realization_values(cd));
        ASSERT_EQ(fields::draw_realization(drawer, r, drawn.data(), message), 0) << message;
        EXPECT_TRUE(same_bits(drawn, expected[static_cast<std::size_t>(r - 1)])) << r;
      }
    }
  }
}

TEST(RealizationDrawer, RefusesWhatIsNotARealizationOfTheStudy) {
  const suite::CaseData cd = study_case(4, 5, 10.0, 'w', false, false);
  std::string message;
  fields::RealizationDrawer drawer;
  EXPECT_EQ(fields::make_realization_drawer(cd, 0, 1111, drawer, message), 1);
  EXPECT_EQ(message, "The number of realizations must be 1 or greater.");

  ASSERT_EQ(fields::make_realization_drawer(cd, 3, 1111, drawer, message), 0);
  Record drawn(fields::realization_values(cd));
  for (int r : {0, 4, -1}) {
    EXPECT_EQ(fields::draw_realization(drawer, r, drawn.data(), message), 1);
    EXPECT_EQ(message, "Realization " + std::to_string(r) +
                           " is not one of the 3 realizations of the study.");
  }
}

// Cells 1e-90 wide leave no cell any weight: the realization fails with the
// message FENTISK stops with.
TEST(RealizationDrawer, IntegrationWithoutWeightFailsTheRealization) {
  suite::CaseData cd = fields_test::make_case(3, 4, 1e-90, 'w');
  cd.GRID_XLEFT = cd.GRID_YTOP = 0.0;
  cd.XC = {0.5e-90, 1.5e-90, 2.5e-90, 3.5e-90};
  cd.YC = {-0.5e-90, -1.5e-90, -2.5e-90};
  fields_test::add_heterogeneity(cd, 3e-90, 1.0, 0.0);
  std::string message;
  fields::RealizationDrawer drawer;
  ASSERT_EQ(fields::make_realization_drawer(cd, 2, 1111, drawer, message), 0) << message;
  Record drawn(fields::realization_values(cd));
  EXPECT_EQ(fields::draw_realization(drawer, 2, drawn.data(), message), 1);
  EXPECT_EQ(message,
            "AHMAX is too small and/or HANIS is too high. Spatial integration that is necessary "
            "for construction of random field cannot take place.");
}

}  // namespace
