#include "fields/random.h"

#include <bit>
#include <cmath>

namespace fields {

namespace {

constexpr int32_t kA1 = 40014, kQ1 = 53668, kR1 = 12211, kM1 = 2147483563;
constexpr int32_t kA2 = 40692, kQ2 = 52774, kR2 = 3791, kM2 = 2147483399;
constexpr int32_t kCombine = 2147483562;

// 1/2147483563 rounded as the generator has always used it; given by its bits
// so that no compiler's decimal conversion can move it.
const double kScale = std::bit_cast<double>(0x3E0000000A9FFFFEULL);
// 2*pi rounded to single precision: the noise fields depend on this value.
constexpr double kTwoPi = 6.2831854820251465;

constexpr int kAttempts = 1000;
constexpr double kUnusableDeviation = 100.0;

// a^n mod m by repeated squaring; every product fits 63 bits.
int64_t pow_mod(int64_t a, unsigned long long n, int64_t m) {
  int64_t result = 1;
  a %= m;
  while (n > 0) {
    if (n & 1) result = result * a % m;
    a = a * a % m;
    n >>= 1;
  }
  return result;
}

}  // namespace

void RANDSEED(RandomState& g, long long seed) {
  if (seed == 0) {
    g.s1 = kCombine;
    g.s2 = kM2 - 1;
    return;
  }
  g.s1 = static_cast<int32_t>(seed >= kM1 ? seed - kCombine : seed);
  g.s2 = static_cast<int32_t>(seed >= kM2 ? seed - (kM2 - 1) : seed);
}

double RANDUNI(RandomState& g) {
  // Schrage's decomposition: a * s mod m without leaving 32 bits.
  int32_t k = g.s1 / kQ1;
  g.s1 = kA1 * (g.s1 - k * kQ1) - k * kR1;
  if (g.s1 < 0) g.s1 += kM1;
  k = g.s2 / kQ2;
  g.s2 = kA2 * (g.s2 - k * kQ2) - k * kR2;
  if (g.s2 < 0) g.s2 += kM2;
  int32_t z = g.s1 - g.s2;
  if (z < 1) z += kCombine;
  return z * kScale;
}

double GAUSSDEV(RandomState& g) {
  const double u1 = RANDUNI(g);
  const double u2 = RANDUNI(g);
  return std::cos(kTwoPi * u2) * std::sqrt(-2.0 * std::log(u1));
}

double TNORMDEV(RandomState& g, double mean, double sd, double dmin, double dmax) {
  const double range = dmax - dmin;
  if (range <= 0.0) return mean;
  if (sd <= 0.0 || sd > kUnusableDeviation * range) return mean;
  for (int i = 0; i < kAttempts; ++i) {
    const double u1 = RANDUNI(g);
    const double u2 = RANDUNI(g);
    const double x = std::sqrt(-2.0 * std::log(u1)) * sd * std::cos(kTwoPi * u2) + mean;
    if (dmin <= x && x <= dmax) return x;
  }
  return mean;
}

double UNIFDEV(RandomState& g, double fallback, double lo, double hi) {
  if (lo >= hi) return fallback;
  return lo + (hi - lo) * RANDUNI(g);
}

Jump jump_of(unsigned long long n) { return Jump{pow_mod(kA1, n, kM1), pow_mod(kA2, n, kM2)}; }

RandomState advanced(const RandomState& g, const Jump& j) {
  RandomState r;
  r.s1 = static_cast<int32_t>(j.m1 * g.s1 % kM1);
  r.s2 = static_cast<int32_t>(j.m2 * g.s2 % kM2);
  return r;
}

RandomState advanced(const RandomState& g, unsigned long long n) { return advanced(g, jump_of(n)); }

}  // namespace fields
