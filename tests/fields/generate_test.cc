/*
 * Tests fields::generate_realizations against a replay of its random stream, drawn here one number
 * at a time by sequential_draws in the order the generator is expected to follow. random_case
 * keeps the kernel far narrower than a cell, so every cell's deviate is its own noise value and
 * the stored conductivities and porosities can be rebuilt from the replay. Further tests check
 * that the thread count leaves the output bytes unchanged, that the fast and direct methods agree
 * to rounding, and that clamped values land exactly on their limits.
 */
#include "fields/generate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fields/random.h"
#include "tests/fields/fields_case.h"

namespace {

using fields::RandomState;

// The whole stream drawn one number after another in the generator's fixed
// order: heads realization by realization, then flows or drawdowns, then for every
// realization KBACK, PORBACK and, with any heterogeneity, AHMAX, HANIS,
// BEARING and the noise fields (every grid cell, row by row).
struct Expected {
  // heads holds NVERT values per realization, whose last repeats the first; flows holds WELL_RATE
  // for a well. The noise vectors of a field that is off stay empty.
  std::vector<double> heads, flows, drawdowns, kback, porback;
  std::vector<std::vector<double>> k_noise, p_noise;
};

// DIST 1 picks the truncated normal and any other value the uniform. The values returned at 836 to
// 838 are dropped: with the kernel narrower than a cell, only the numbers they consume matter.
double parameter(RandomState& g, int dist, double mean, double lo, double hi, double sd) {
  return dist == 1 ? fields::TNORMDEV(g, mean, sd, lo, hi) : fields::UNIFDEV(g, mean, lo, hi);
}

Expected sequential_draws(const suite::CaseData& cd, int nreal, long long seed) {
  Expected e;
  RandomState g;
  fields::RANDSEED(g, seed);
  for (int r = 0; r < nreal; ++r) {
    for (int v = 0; v < cd.NVERT - 1; ++v) {
      e.heads.push_back(
          fields::TNORMDEV(g, cd.HEADMEAN[v], cd.HEADSTDEV[v], cd.HEADMIN[v], cd.HEADMAX[v]));
    }
    // Each realization has pushed NVERT values by now, so r * NVERT is its first head; for NVERT 5
    // and r 1 that is index 5.
    e.heads.push_back(e.heads[static_cast<std::size_t>(r) * cd.NVERT]);
  }
  for (int r = 0; r < nreal; ++r) {
    if (cd.MODEL_TYPE == 's') {
      e.flows.push_back(fields::TNORMDEV(g, cd.FLOW_MEAN, cd.FLOW_STDEV, cd.FLOW_MIN, cd.FLOW_MAX));
    } else {
      // A well's rate is taken as given and consumes no number; only its drawdown is drawn,
      // uniformly around the midpoint of its range.
      e.flows.push_back(cd.WELL_RATE);
      e.drawdowns.push_back(fields::UNIFDEV(g, (cd.DRAWDOWN_MIN + cd.DRAWDOWN_MAX) * 0.5,
                                            cd.DRAWDOWN_MIN, cd.DRAWDOWN_MAX));
    }
  }
  const bool k = suite::supplied(cd.K_MUL_LOGSTDEV), p = suite::supplied(cd.POR_ADD_STDEV);
  for (int r = 0; r < nreal; ++r) {
    // Drawn in log10 space: a mean of 1e-4 with limits 1e-5 and 1e-3 becomes a truncated normal
    // about -4 on [-5, -3], then raised back to a conductivity.
    e.kback.push_back(
        std::pow(10.0, fields::TNORMDEV(g, std::log10(cd.K_BACK_MEAN), cd.K_BACK_LOGSTDEV,
                                        std::log10(cd.K_BACK_MIN), std::log10(cd.K_BACK_MAX))));
    e.porback.push_back(
        fields::TNORMDEV(g, cd.POR_BACK_MEAN, cd.POR_BACK_STDEV, cd.POR_BACK_MIN, cd.POR_BACK_MAX));
    e.k_noise.emplace_back();
    e.p_noise.emplace_back();
    // Without either field, the correlation parameters and the noise are not drawn at all, so the
    // next realization's KBACK follows at once.
    if (!k && !p) continue;
    parameter(g, cd.AHMAX_DIST, cd.AHMAX_MEAN, cd.AHMAX_MIN, cd.AHMAX_MAX, cd.AHMAX_STDEV);
    parameter(g, cd.HANIS_DIST, cd.HANIS_MEAN, cd.HANIS_MIN, cd.HANIS_MAX, cd.HANIS_STDEV);
    parameter(g, cd.BEARING_DIST, cd.BEARING_MEAN, cd.BEARING_MIN, cd.BEARING_MAX,
              cd.BEARING_STDEV);
    // The conductivity noise comes before the porosity noise, and a field that is off consumes
    // nothing; each covers every grid cell, inactive ones included.
    for (auto* field : {k ? &e.k_noise.back() : nullptr, p ? &e.p_noise.back() : nullptr}) {
      if (field == nullptr) continue;
      for (int c = 0; c < cd.NROW * cd.NCOL; ++c) field->push_back(fields::GAUSSDEV(g));
    }
  }
  return e;
}

fields::Realizations generate(const suite::CaseData& cd, int nreal, long long seed, int threads,
                              fields::Method method = fields::Method::fast) {
  fields::Realizations rz;
  fields::GenerateOptions options;
  options.threads = threads;
  options.method = method;
  options.progress = false;
  std::string message;
  // A failure only records a test error; the returned Realizations is then whatever the generator
  // left in rz.
  EXPECT_EQ(fields::generate_realizations(cd, nreal, seed, options, rz, message), 0) << message;
  return rz;
}

// Every statistic gets a range, so that every draw consumes numbers; the
// correlation parameters are drawn (one of them normally) but keep the kernel
// far narrower than a cell, so a cell's deviate is its own noise value and
// the noise fields can be checked number by number.
suite::CaseData random_case(char model_type, bool k_field, bool p_field) {
  // 4 x 6 cells of width 10 with the two corner cells inactive, giving 22 active cells.
  suite::CaseData cd = fields_test::make_case(4, 6, 10.0, model_type);
  fields_test::draw_every_statistic(cd);
  if (k_field || p_field) {
    fields_test::add_heterogeneity(cd, 0.5, 1.0, 0.0);
    cd.AHMAX_MIN = 0.4;
    cd.AHMAX_MAX = 0.6;
    cd.BEARING_MIN = -30.0;
    cd.BEARING_MAX = 30.0;
    cd.BEARING_DIST = 1;
    cd.BEARING_STDEV = 10.0;
    // Limits this wide keep clamping from changing the values the test compares.
    cd.K_MIN = 1e-12;
    cd.K_MAX = 1.0;
    cd.POR_MIN = 0.001;
    cd.POR_MAX = 0.999;
    if (!k_field) cd.K_MUL_LOGSTDEV = suite::REAL_NOT_SUPPLIED;
    if (!p_field) cd.POR_ADD_STDEV = suite::REAL_NOT_SUPPLIED;
  }
  return cd;
}

TEST(Realizations, RandomNumbersAreConsumedInTheDocumentedOrder) {
  struct Row {
    const char* name;
    char type;
    bool k, p;
  };
  const Row rows[] = {
      {"well, no heterogeneity", 'w', false, false},
      {"spring, no heterogeneity", 's', false, false},
      {"well, porosity only", 'w', false, true},
      {"spring, conductivity only", 's', true, false},
      {"well, both", 'w', true, true},
  };
  const int nreal = 4;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const suite::CaseData cd = random_case(row.type, row.k, row.p);
    const Expected e = sequential_draws(cd, nreal, 2024);
    const fields::Realizations rz = generate(cd, nreal, 2024, 2);
    EXPECT_EQ(rz.HEADVAL, e.heads);
    EXPECT_EQ(rz.FLOWVAL, e.flows);
    EXPECT_EQ(rz.DRAWDOWNVAL, e.drawdowns);
    for (int r = 0; r < nreal; ++r) {
      int m = 0;
      for (int cell = 0; cell < cd.NROW * cd.NCOL; ++cell) {
        if (cd.IDOMAIN[cell] == 0) continue;
        // Cell values are stored realization by realization over active cells only; realization
        // index 2, active cell 3 of 22 sits at 2 * 22 + 3 = 47.
        const double k = rz.KCELLVAL[static_cast<std::size_t>(r) * cd.NACTIVE + m];
        const double p = rz.PCELLVAL[static_cast<std::size_t>(r) * cd.NACTIVE + m];
        if (row.k) {
          const double expected =
              e.kback[r] * std::pow(10.0, cd.K_MUL_LOGSTDEV * e.k_noise[r][cell]);
          ASSERT_NEAR(k, expected, 1e-12 * expected)
              << "realization " << r + 1 << " cell " << cell + 1;
        } else {
          ASSERT_EQ(k, e.kback[r]);
        }
        if (row.p) {
          ASSERT_NEAR(p, e.porback[r] + cd.POR_ADD_STDEV * e.p_noise[r][cell], 1e-13)
              << "realization " << r + 1 << " cell " << cell + 1;
        } else {
          ASSERT_EQ(p, e.porback[r]);
        }
        ++m;
      }
    }
  }
}

// Compares bytes, not values, so the check is on identical output rather than equal numbers.
bool same_values(const double* a, const double* b, std::size_t n) {
  return std::memcmp(a, b, n * sizeof(double)) == 0;
}

// A real kernel over a grid that needs padding in both directions: the bytes
// do not depend on the thread count, and the direct sums give the same field
// up to rounding.
TEST(Realizations, ThreadCountChangesNothingAndDirectSumsAgree) {
  // 13 x 17 cells with correlation lengths up to 200 against a width of 25, so the kernel spans
  // many cells.
  suite::CaseData cd = fields_test::make_case(13, 17, 25.0, 'w');
  fields_test::add_heterogeneity(cd, 120.0, 3.0, 30.0);
  cd.AHMAX_MIN = 60.0;
  cd.AHMAX_MAX = 200.0;
  cd.HANIS_MAX = 4.0;
  cd.BEARING_MIN = -80.0;
  cd.BEARING_MAX = 80.0;
  const int nreal = 7;
  const std::size_t n = static_cast<std::size_t>(cd.NACTIVE) * nreal;
  const fields::Realizations one = generate(cd, nreal, 99, 1);
  for (int threads : {2, 3, 8}) {
    SCOPED_TRACE(threads);
    const fields::Realizations more = generate(cd, nreal, 99, threads);
    EXPECT_TRUE(same_values(one.KCELLVAL.get(), more.KCELLVAL.get(), n));
    EXPECT_TRUE(same_values(one.PCELLVAL.get(), more.PCELLVAL.get(), n));
  }
  const fields::Realizations direct = generate(cd, nreal, 99, 2, fields::Method::direct);
  for (std::size_t i = 0; i < n; ++i) {
    // 1e-10 on a deviate is 2.3e-10 * sigma relative on the conductivity.
    ASSERT_NEAR(one.KCELLVAL[i], direct.KCELLVAL[i], 1e-10 * one.KCELLVAL[i]) << i;
    ASSERT_NEAR(one.PCELLVAL[i], direct.PCELLVAL[i], 1e-11) << i;
  }
}

TEST(Realizations, FieldsStayWithinTheirLimits) {
  suite::CaseData cd = fields_test::make_case(9, 11, 10.0, 's');
  fields_test::add_heterogeneity(cd, 40.0, 2.0, 45.0);
  // A log standard deviation of 2 against limits only a factor of two either side of the
  // background, and a porosity spread of 0.2 against limits 0.05 either side, push many cells past
  // both ends; the counts from 982 to 985 then show that values are clamped onto the limits rather
  // than merely found within them.
  cd.K_MUL_LOGSTDEV = 2.0;
  cd.K_MIN = 5e-5;
  cd.K_MAX = 2e-4;
  cd.POR_ADD_STDEV = 0.2;
  cd.POR_MIN = 0.2;
  cd.POR_MAX = 0.3;
  const int nreal = 5;
  const fields::Realizations rz = generate(cd, nreal, 7, 2);
  int k_low = 0, k_high = 0, p_low = 0, p_high = 0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(cd.NACTIVE) * nreal; ++i) {
    ASSERT_GE(rz.KCELLVAL[i], cd.K_MIN);
    ASSERT_LE(rz.KCELLVAL[i], cd.K_MAX);
    ASSERT_GE(rz.PCELLVAL[i], cd.POR_MIN);
    ASSERT_LE(rz.PCELLVAL[i], cd.POR_MAX);
    k_low += rz.KCELLVAL[i] == cd.K_MIN;
    k_high += rz.KCELLVAL[i] == cd.K_MAX;
    p_low += rz.PCELLVAL[i] == cd.POR_MIN;
    p_high += rz.PCELLVAL[i] == cd.POR_MAX;
  }
  EXPECT_GT(k_low, 0);
  EXPECT_GT(k_high, 0);
  EXPECT_GT(p_low, 0);
  EXPECT_GT(p_high, 0);
}

}  // namespace
