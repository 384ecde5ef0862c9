#include "fields/random.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using fields::RandomState;

// The two components stepped by plain 64-bit modular multiplication, an
// independent route to the same stream.
struct ModularStream {
  int64_t s1, s2;
  double next() {
    s1 = s1 * 40014 % 2147483563;
    s2 = s2 * 40692 % 2147483399;
    int64_t z = s1 - s2;
    if (z < 1) z += 2147483562;
    return static_cast<double>(z) * 4.65661305739176e-10;
  }
};

bool same_state(const RandomState& a, const RandomState& b) { return a.s1 == b.s1 && a.s2 == b.s2; }

TEST(Generator, SeedOneFirstDeviate) {
  RandomState g;
  fields::RANDSEED(g, 1);
  EXPECT_EQ(g.s1, 1);
  EXPECT_EQ(g.s2, 1);
  const double u = fields::RANDUNI(g);
  EXPECT_EQ(g.s1, 40014);
  EXPECT_EQ(g.s2, 40692);
  EXPECT_EQ(u, (40014.0 - 40692.0 + 2147483562.0) * 4.65661305739176e-10);
  EXPECT_EQ(u, 0.9999996838159714);
}

TEST(Generator, SeedsAtTheEdgesOfTheRange) {
  struct Row {
    long long seed;
    int32_t s1, s2;
  };
  const Row rows[] = {
      {0, 2147483562, 2147483398},
      {2147483398, 2147483398, 2147483398},
      {2147483399, 2147483399, 1},
      {2147483563, 1, 165},
      {2147483647, 85, 249},
      {2147483648LL, 86, 250},  // the magnitude of the most negative seed
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.seed);
    RandomState g;
    fields::RANDSEED(g, row.seed);
    EXPECT_EQ(g.s1, row.s1);
    EXPECT_EQ(g.s2, row.s2);
  }
}

TEST(Generator, StreamMatchesModularArithmeticAndStaysInsideTheOpenInterval) {
  for (long long seed : {0LL, 1LL, 1111LL, 2147483647LL}) {
    SCOPED_TRACE(seed);
    RandomState g;
    fields::RANDSEED(g, seed);
    ModularStream m{g.s1, g.s2};
    for (int i = 0; i < 200000; ++i) {
      const double u = fields::RANDUNI(g);
      ASSERT_EQ(u, m.next()) << "draw " << i;
      ASSERT_GT(u, 0.0);
      ASSERT_LT(u, 1.0);
    }
  }
}

TEST(Generator, AdvancingSkipsExactlyTheDraws) {
  RandomState start;
  fields::RANDSEED(start, 1111);
  RandomState stepped = start;
  unsigned long long made = 0;
  for (unsigned long long n : {0ULL, 1ULL, 2ULL, 7ULL, 1000ULL, 80000ULL}) {
    while (made < n) {
      fields::RANDUNI(stepped);
      ++made;
    }
    SCOPED_TRACE(n);
    EXPECT_TRUE(same_state(fields::advanced(start, n), stepped));
  }
  // Counts beyond 32 bits compose like small ones.
  const RandomState far = fields::advanced(start, 5000000000ULL);
  EXPECT_TRUE(
      same_state(fields::advanced(fields::advanced(start, 2000000000ULL), 3000000000ULL), far));
}

// The first normal deviates of one seed, as the studies drawn so far have
// them: each takes two uniform draws.
TEST(Generator, NormalDeviatesOfAKnownSeed) {
  RandomState g;
  fields::RANDSEED(g, 77);
  const RandomState seeded = g;
  for (double expected :
       {0.0067750723019688944, -0.33426060387691764, -0.55450338483991735, -1.8445698598539293}) {
    EXPECT_EQ(fields::GAUSSDEV(g), expected);
  }
  EXPECT_TRUE(same_state(g, fields::advanced(seeded, 8)));
}

TEST(Generator, TruncatedNormalDraws) {
  RandomState g;
  fields::RANDSEED(g, 1);
  const RandomState seeded = g;
  // Empty range, zero or unusable deviation: the mean, and no number drawn.
  EXPECT_EQ(fields::TNORMDEV(g, 5.0, 1.0, 3.0, 3.0), 5.0);
  EXPECT_EQ(fields::TNORMDEV(g, 5.0, 1.0, 4.0, 3.0), 5.0);
  EXPECT_EQ(fields::TNORMDEV(g, 5.0, 0.0, 3.0, 7.0), 5.0);
  EXPECT_EQ(fields::TNORMDEV(g, 5.0, 401.0, 3.0, 7.0), 5.0);
  EXPECT_TRUE(same_state(g, seeded));

  // A deviation of exactly 100 times the range is still used: with seed 1
  // the first pair of draws gives a value inside the range.
  EXPECT_EQ(fields::TNORMDEV(g, 5.0, 400.0, 3.0, 7.0), 5.3140185383096172);
  EXPECT_TRUE(same_state(g, fields::advanced(seeded, 2)));

  // A range the deviation cannot reach: 1000 attempts, then the mean.
  g = seeded;
  EXPECT_EQ(fields::TNORMDEV(g, 0.0, 1.0, 50.0, 51.0), 0.0);
  EXPECT_TRUE(same_state(g, fields::advanced(seeded, 2000)));

  // Rejected attempts are consumed before an accepted one: with seed 1 the
  // third pair of draws is the first to fall within [0.5, 2].
  g = seeded;
  EXPECT_EQ(fields::TNORMDEV(g, 0.0, 1.0, 0.5, 2.0), 1.3528127304738886);
  EXPECT_TRUE(same_state(g, fields::advanced(seeded, 6)));
}

TEST(Generator, UniformDraws) {
  RandomState g;
  fields::RANDSEED(g, 1);
  const RandomState seeded = g;
  EXPECT_EQ(fields::UNIFDEV(g, 9.0, 2.0, 2.0), 9.0);
  EXPECT_EQ(fields::UNIFDEV(g, 9.0, 3.0, 2.0), 9.0);
  EXPECT_TRUE(same_state(g, seeded));
  EXPECT_EQ(fields::UNIFDEV(g, 9.0, 1.0, 3.0), 1.0 + 2.0 * 0.9999996838159714);
  EXPECT_EQ(fields::UNIFDEV(g, 9.0, 1.0, 3.0), 1.0 + 2.0 * 0.9745196331451482);
}

}  // namespace
