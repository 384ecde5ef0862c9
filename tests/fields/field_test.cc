#include "fields/field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fields/random.h"
#include "tests/e2e/harness.h"
#include "tests/fields/fields_case.h"

namespace {

using fields::Correlation;
using fields::Method;

// S1 and S2 of every active cell of one noise field by one method.
struct Sums {
  int status = -1;
  std::string message;
  std::vector<double> S1, S2;
};

Sums integrate(const suite::CaseData& cd, Method method, const Correlation& c,
               const std::vector<double>& noise, Method* used = nullptr) {
  Sums s;
  fields::FieldEnginePtr engine;
  fields::FieldWorkPtr work;
  if (fields::make_field_engine(cd, method, engine, s.message) != 0 ||
      fields::make_field_work(*engine, work, s.message) != 0) {
    return s;
  }
  if (used != nullptr) *used = fields::method_of(*engine);
  s.S1.assign(static_cast<std::size_t>(cd.NACTIVE), 0.0);
  s.S2.assign(static_cast<std::size_t>(cd.NACTIVE), 0.0);
  fields::set_correlation(*engine, *work, c);
  s.status = fields::integrate(*engine, *work, noise.data(), s.S1.data(), s.S2.data(), s.message);
  return s;
}

std::vector<double> noise_field(const suite::CaseData& cd, long long seed) {
  fields::RandomState g;
  fields::RANDSEED(g, seed);
  std::vector<double> n(static_cast<std::size_t>(cd.NROW) * cd.NCOL);
  for (double& v : n) v = fields::GAUSSDEV(g);
  return n;
}

// The transform-based sums agree with the cell-by-cell sums to rounding over
// every combination of bearing, anisotropy and correlation length, from a
// kernel narrower than a cell to one wider than the grid.
TEST(SpatialIntegration, FastMethodAgreesWithDirectSummation) {
  struct Grid {
    int nrow, ncol;
  };
  for (const Grid grid : {Grid{11, 14}, Grid{6, 1}, Grid{9, 5}}) {
    suite::CaseData cd = fields_test::make_case(grid.nrow, grid.ncol, 10.0, 'w');
    const std::vector<double> noise = noise_field(cd, 4242 + grid.ncol);
    for (double ahmax : {3.0, 9.0, 25.0, 80.0, 400.0}) {
      for (double hanis : {1.0, 5.0}) {
        for (double bearing : {0.0, 30.0, 90.0, -45.0}) {
          SCOPED_TRACE(testing::Message() << grid.nrow << "x" << grid.ncol << " ahmax " << ahmax
                                          << " hanis " << hanis << " bearing " << bearing);
          const Correlation c{ahmax, hanis, bearing};
          Method used = Method::direct;
          const Sums fast = integrate(cd, Method::fast, c, noise, &used);
          const Sums direct = integrate(cd, Method::direct, c, noise);
          ASSERT_EQ(used, Method::fast);
          ASSERT_EQ(fast.status, 0);
          ASSERT_EQ(direct.status, 0);
          for (int m = 0; m < cd.NACTIVE; ++m) {
            const double f = fast.S1[m] / std::sqrt(fast.S2[m]);
            const double d = direct.S1[m] / std::sqrt(direct.S2[m]);
            ASSERT_NEAR(f, d, 1e-10) << "active cell " << m + 1;
            ASSERT_NEAR(fast.S2[m], direct.S2[m], 1e-12 * direct.S2[m]) << "active cell " << m + 1;
          }
        }
      }
    }
  }
}

// A 2 x 2 grid worked by hand. Bearing 90 lays the principal axis along x
// (the angle is exactly 0), AHMAX = W * sqrt(2) makes a = W, and HANIS 2 makes
// the exponent dx^2/W^2 + 4 dy^2/W^2: the eastern neighbour weighs e^-1, the
// southern e^-4 and the diagonal e^-5. Bearing 0 turns the axis to y, which
// swaps the two (up to the single-precision angle).
TEST(SpatialIntegration, HandWorkedKernelAndItsBearing) {
  suite::CaseData cd = fields_test::make_case(2, 2, 10.0, 'w');
  cd.IDOMAIN = {1, 1, 1, 1};
  cd.NACTIVE = 4;
  const std::vector<double> noise = {0.5, -1.0, 2.0, 0.25};  // cells (1,1) (2,1) (1,2) (2,2)
  const double A = 100.0;
  for (Method method : {Method::direct, Method::fast}) {
    const Sums along_x =
        integrate(cd, method, Correlation{10.0 * std::sqrt(2.0), 2.0, 90.0}, noise);
    ASSERT_EQ(along_x.status, 0);
    const double s1 =
        A * (0.5 + std::exp(-1.0) * -1.0 + std::exp(-4.0) * 2.0 + std::exp(-5.0) * 0.25);
    const double s2 = A * A * (1.0 + std::exp(-2.0) + std::exp(-8.0) + std::exp(-10.0));
    EXPECT_NEAR(along_x.S1[0], s1, 1e-12 * A);
    EXPECT_NEAR(along_x.S2[0], s2, 1e-12 * A * A);

    const Sums along_y = integrate(cd, method, Correlation{10.0 * std::sqrt(2.0), 2.0, 0.0}, noise);
    ASSERT_EQ(along_y.status, 0);
    const double t1 =
        A * (0.5 + std::exp(-4.0) * -1.0 + std::exp(-1.0) * 2.0 + std::exp(-5.0) * 0.25);
    EXPECT_NEAR(along_y.S1[0], t1, 1e-6 * A);
    EXPECT_NEAR(along_y.S2[0], s2, 1e-6 * A * A);
  }
}

// With anisotropy 1 the kernel is round: the bearing changes nothing.
TEST(SpatialIntegration, IsotropicKernelIgnoresTheBearing) {
  const suite::CaseData cd = fields_test::make_case(7, 8, 10.0, 'w');
  const std::vector<double> noise = noise_field(cd, 11);
  const Sums north = integrate(cd, Method::fast, Correlation{35.0, 1.0, 0.0}, noise);
  for (double bearing : {30.0, 90.0, -45.0, 217.0}) {
    const Sums turned = integrate(cd, Method::fast, Correlation{35.0, 1.0, bearing}, noise);
    for (int m = 0; m < cd.NACTIVE; ++m) {
      EXPECT_NEAR(turned.S1[m] / std::sqrt(turned.S2[m]), north.S1[m] / std::sqrt(north.S2[m]),
                  1e-12);
    }
  }
}

// A kernel much narrower than a cell leaves every cell its own noise.
TEST(SpatialIntegration, NarrowKernelKeepsEachCellsOwnDeviate) {
  suite::CaseData cd = fields_test::make_case(8, 9, 10.0, 's');
  const std::vector<double> noise = noise_field(cd, 5);
  for (Method method : {Method::direct, Method::fast}) {
    const Sums s = integrate(cd, method, Correlation{0.5, 1.0, 0.0}, noise);
    ASSERT_EQ(s.status, 0);
    int m = 0;
    for (std::size_t cell = 0; cell < cd.IDOMAIN.size(); ++cell) {
      if (cd.IDOMAIN[cell] == 0) continue;
      EXPECT_NEAR(s.S1[m] / std::sqrt(s.S2[m]), noise[cell], 1e-14);
      EXPECT_EQ(s.S2[m], 100.0 * 100.0);
      ++m;
    }
  }
}

// The sums fail only where the square of the cell area underflows to zero;
// a cell area whose square is merely tiny still integrates.
TEST(SpatialIntegration, ZeroWeightOnlyWhenTheSquaredAreaUnderflows) {
  for (Method method : {Method::direct, Method::fast}) {
    suite::CaseData cd = fields_test::make_case(4, 5, 1e-90, 'w');
    cd.GRID_XLEFT = cd.GRID_YTOP = 0.0;
    cd.XC.clear();
    cd.YC.clear();
    for (int j = 1; j <= 5; ++j) cd.XC.push_back((j - 0.5) * 1e-90);
    for (int i = 1; i <= 4; ++i) cd.YC.push_back(-(i - 0.5) * 1e-90);
    Method used = Method::direct;
    const Sums failed =
        integrate(cd, method, Correlation{3e-90, 1.0, 0.0}, noise_field(cd, 1), &used);
    EXPECT_EQ(used, method);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.message,
              "AHMAX is too small and/or HANIS is too high. Spatial integration that is necessary "
              "for construction of random field cannot take place.");

    cd.GRID_CELL_WIDTH = 1e-75;
    for (double& x : cd.XC) x *= 1e15;
    for (double& y : cd.YC) y *= 1e15;
    const Sums tiny =
        integrate(cd, method, Correlation{3e-75, 1.0, 0.0}, noise_field(cd, 1), &used);
    EXPECT_EQ(used, method);
    ASSERT_EQ(tiny.status, 0);
    for (int m = 0; m < cd.NACTIVE; ++m)
      EXPECT_TRUE(std::isfinite(tiny.S1[m] / std::sqrt(tiny.S2[m])));
  }
}

// Centres that are not one cell width apart cannot use the offset kernel;
// such a case is summed directly and still gives the defined sums.
TEST(SpatialIntegration, IrregularCentresAreSummedDirectly) {
  suite::CaseData cd = fields_test::make_case(5, 6, 10.0, 'w');
  cd.XC[3] += 0.5;
  const std::vector<double> noise = noise_field(cd, 3);
  const Correlation c{30.0, 2.0, 30.0};
  Method used = Method::fast;
  const Sums s = integrate(cd, Method::fast, c, noise, &used);
  const Sums reference = integrate(cd, Method::direct, c, noise);
  EXPECT_EQ(used, Method::direct);
  EXPECT_EQ(s.S1, reference.S1);
  EXPECT_EQ(s.S2, reference.S2);
}

}  // namespace

namespace {

// Case files written by QUORLAN have the regular centres the fast method needs.
TEST(SpatialIntegration, SampleCasesUseTheFastMethod) {
  const std::filesystem::path fixtures = e2e::mf6_fixtures();
  if (fixtures.empty()) GTEST_SKIP() << "no MODFLOW 6 sample runs";
  for (const char* folder : {"well", "spring"}) {
    SCOPED_TRACE(folder);
    const std::filesystem::path path = fixtures / folder / "case.bin";
    suite::CaseData cd;
    std::string message;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(suite::READCASE(f, path.string(), cd, message), 0) << message;
    std::fclose(f);
    fields::FieldEnginePtr engine;
    ASSERT_EQ(fields::make_field_engine(cd, Method::fast, engine, message), 0);
    EXPECT_EQ(fields::method_of(*engine), Method::fast);
  }
}

}  // namespace
