// The one random number generator of the study's realizations and the draws
// built on it.
//
// A combined multiplicative congruential generator of two components, without
// shuffling: the same seed gives the same stream on every machine, and a state
// can be moved forward by any number of draws without drawing them, so that
// noise fields can be generated in parallel while the stream is still consumed
// in its one fixed order.
#pragma once

#include <cstdint>

namespace fields {

// Used when the command line gives no seed.
inline constexpr int kDefaultSeed = 1111;

struct RandomState {
  int32_t s1 = 1;
  int32_t s2 = 1;
};

// Seeds the generator. seed is the absolute value of the user's seed, which
// for the most negative 32-bit integer is 2^31; hence the wider type.
void RANDSEED(RandomState& g, long long seed);

// Uniform deviate in (0, 1); never 0 and never 1.
double RANDUNI(RandomState& g);

// Standard normal deviate from two uniform deviates (one cosine branch only).
double GAUSSDEV(RandomState& g);

// Normal draw limited to [dmin, dmax]; the mean when the range is empty, the
// deviation unusable, or 1000 attempts all fall outside the range.
double TNORMDEV(RandomState& g, double mean, double sd, double dmin, double dmax);

// Uniform draw between lo and hi; fallback (without a draw) when lo >= hi.
double UNIFDEV(RandomState& g, double fallback, double lo, double hi);

// The state after n calls of RANDUNI, computed without making them.
RandomState advanced(const RandomState& g, unsigned long long n);

// A move of a fixed number of calls, worked out once: the one pass over a
// study's realizations skips every noise field, all of the same length, and
// then each skip is two products instead of two powers.
struct Jump {
  int64_t m1 = 1;  // the multipliers to the power of the number of calls
  int64_t m2 = 1;
};
Jump jump_of(unsigned long long n);
RandomState advanced(const RandomState& g, const Jump& j);

}  // namespace fields
