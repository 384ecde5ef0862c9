#include "common/numfmt.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "common/console.h"

namespace {

using suite::Overflow;

TEST(GeneralLayout, NineSignificantDigits) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {25.0, "25.0000000"},
      {0.00001, "1.000000000E-05"},
      {0.25, "0.250000000"},
      {0.0, "0.00000000"},
      {12.3456789, "12.3456789"},
      {125000.0, "125000.000"},
      {1.5e-4, "1.500000000E-04"},
      {2.0e10, "2.000000000E+10"},
      {-25.0, "-25.0000000"},
      {1.0, "1.00000000"},
      {0.04, "4.000000000E-02"},
      {0.05, "5.000000000E-02"},
      {2.0 / 3.0, "0.666666667"},
      {1.234567890e-4, "1.234567890E-04"},
      {9.87654321e-5, "9.876543210E-05"},
      {500.0, "500.000000"},
      {32.0, "32.0000000"},
      {-13.0, "-13.0000000"},
      // The choice of notation follows the value rounded to nine digits.
      {0.09999999999, "0.100000000"},
      {0.0999999999, "9.999999990E-02"},
      {0.09999999, "9.999999000E-02"},
      {999999999.4, "999999999."},
      {999999999.6, "9.999999996E+08"},
      {1.0e9, "1.000000000E+09"},
      {0.1, "0.100000000"},
      {-0.001, "-1.000000000E-03"},
      {1.0e100, "1.000000000E+100"},
      {1.0e-300, "1.000000000E-300"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(suite::gen9(c.value), c.text);
  }
}

TEST(GeneralLayout, SevenSignificantDigitsForSolverTolerances) {
  EXPECT_EQ(suite::gen7(1.0e-4), "1.0000000E-04");
  EXPECT_EQ(suite::gen7(0.0), "0.000000");
  EXPECT_EQ(suite::gen7(0.5), "0.5000000");
  EXPECT_EQ(suite::gen7(1.0e-10), "1.0000000E-10");
}

TEST(GeneralLayout, NonFiniteValuesAreSpelledOut) {
  EXPECT_EQ(suite::gen9(std::numeric_limits<double>::quiet_NaN()), "NaN");
  EXPECT_EQ(suite::gen9(std::numeric_limits<double>::infinity()), "Infinity");
  EXPECT_EQ(suite::gen9(-std::numeric_limits<double>::infinity()), "-Infinity");
}

// Doubles that try a conversion in the general layout: spread over the whole
// range, at the notation boundaries, and right at and beside rounding ties.
// check(v, d) is called for each, about 2 million times per d.
template <class Check>
void for_each_probe(int d, Check&& check) {
  std::mt19937_64 rng(20240611 + d);
  const auto around = [&](double v) {
    double lo = v, hi = v;
    check(v, d);
    check(-v, d);
    for (int i = 0; i < 3; ++i) {
      lo = std::nextafter(lo, 0.0);
      hi = std::nextafter(hi, HUGE_VAL);
      check(lo, d);
      check(hi, d);
    }
  };
  // Values spread evenly in magnitude, well beyond the shortcut's range.
  std::uniform_real_distribution<double> exponent(-40.0, 45.0);
  for (int i = 0; i < 500000; ++i) check(std::pow(10.0, exponent(rng)), d);
  // Any bit pattern: subnormals, huge values, and the odd NaN.
  for (int i = 0; i < 100000; ++i) check(std::bit_cast<double>(rng()), d);
  // Decimal ties at the last kept digit of both notations (d and d + 1
  // digits), written as text and read back as the nearest double.
  std::uniform_int_distribution<long long> mantissa(0, 999999999999LL);
  std::uniform_int_distribution<int> power(-30, 30);
  for (int ndig : {d, d + 1}) {
    for (int i = 0; i < 50000; ++i) {
      const long long n = mantissa(rng) % (10 * static_cast<long long>(std::pow(10, ndig - 1)));
      char text[64];
      std::snprintf(text, sizeof text, "%lld5e%d", n, power(rng));
      around(std::strtod(text, nullptr));
    }
  }
  // Exact binary ties: whole numbers plus a half, quarter or eighth.
  std::uniform_int_distribution<long long> whole(1, 99999999);
  for (int i = 0; i < 30000; ++i) {
    for (double part : {0.5, 0.25, 0.75, 0.125, 0.375})
      around(static_cast<double>(whole(rng)) + part);
  }
  // Powers of ten and the values that round up to them in either notation.
  for (int k = -35; k <= 35; ++k) {
    const double p10 = std::pow(10.0, k);
    around(p10);
    for (int ndig : {d, d + 1}) around(p10 * (1.0 - 0.5 * std::pow(10.0, -ndig)));
  }
}

std::string hex_of(double v) {
  char hex[32];
  std::snprintf(hex, sizeof hex, "%a", v);
  return hex;
}

// fmt_gen takes an integer shortcut for most values; fmt_gen_exact always
// converts exactly. The two must agree on every double.
TEST(GeneralLayout, FastRouteGivesTheExactText) {
  long long compared = 0;
  std::string first_difference;
  const auto compare = [&](double v, int d) {
    char fast[suite::kGenBufferSize], exact[suite::kGenBufferSize];
    const std::string a(fast, suite::fmt_gen(fast, v, d));
    const std::string b(exact, suite::fmt_gen_exact(exact, v, d));
    ++compared;
    if (a != b && first_difference.empty()) {
      first_difference = hex_of(v) + " d=" + std::to_string(d) + ": " + a + " vs " + b;
    }
  };
  for (int d : {9, 7}) for_each_probe(d, compare);
  EXPECT_GT(compared, 4000000);
  EXPECT_EQ(first_difference, "");
}

// gen_read_back skips the text; what it gives must be, bit for bit, what the
// suite's reader makes of the text fmt_gen writes (NaN and the infinities as
// the stochastic CSV reader spells them back).
TEST(GeneralLayout, ReadBackIsWhatTheTextReadsAs) {
  std::string first_difference;
  const auto compare = [&](double v, int d) {
    char text[suite::kGenBufferSize];
    const std::string t(text, suite::fmt_gen(text, v, d));
    double read = std::numeric_limits<double>::quiet_NaN();
    if (!std::isnan(v) && !std::isinf(v)) {
      ASSERT_EQ(suite::read_real(t, read), suite::RealRead::ok) << t;
    } else if (std::isinf(v)) {
      read = v;
    }
    const double back = suite::gen_read_back(v, d);
    if (std::bit_cast<uint64_t>(back) != std::bit_cast<uint64_t>(read) &&
        first_difference.empty()) {
      first_difference = hex_of(v) + " d=" + std::to_string(d) + ": " + hex_of(back) + " for " + t;
    }
  };
  for (int d : {9, 7}) for_each_probe(d, compare);
  for (double v : {0.0, -0.0, 25.0, 0.1, 0.09999999999, 999999999.4, 999999999.6, 4.9e-324})
    compare(v, 9);
  EXPECT_EQ(first_difference, "");
}

TEST(IntegerLayout, RightAlignedAndNeverCut) {
  EXPECT_EQ(suite::int_w(21, 5), "   21");
  EXPECT_EQ(suite::int_w(-3, 5), "   -3");
  EXPECT_EQ(suite::int_w(41, 8), "      41");
  EXPECT_EQ(suite::int_w(1234567, 5), "1234567");
  EXPECT_EQ(suite::int_text(1234), "1234");
  EXPECT_EQ(suite::int_text(-99999999), "-99999999");
}

TEST(FixedLayout, WidthAndDecimals) {
  const struct {
    double value;
    int width, decimals;
    Overflow overflow;
    const char* text;
  } cases[] = {
      {-13.0, 15, 4, Overflow::widen, "       -13.0000"},
      {1254.0, 15, 4, Overflow::widen, "      1254.0000"},
      {0.0, 12, 3, Overflow::widen, "       0.000"},
      {0.5, 13, 3, Overflow::widen, "        0.500"},
      {312.0, 13, 3, Overflow::widen, "      312.000"},
      {2.0 / 3.0, 10, 4, Overflow::widen, "    0.6667"},
      // Too wide for the field: written whole so that a reader gets the value.
      {1.0e8, 12, 3, Overflow::widen, "100000000.000"},
      {1.0e9, 13, 3, Overflow::widen, "1000000000.000"},
      // Fixed-length records keep their length and show asterisks instead.
      {0.5, 19, 8, Overflow::asterisks, "         0.50000000"},
      {-999.0, 19, 8, Overflow::asterisks, "      -999.00000000"},
      {0.000123456789, 19, 8, Overflow::asterisks, "         0.00012346"},
      {9999999999.0, 19, 8, Overflow::asterisks, "9999999999.00000000"},
      {10000000000.0, 19, 8, Overflow::asterisks, "*******************"},
      {-999999999.0, 19, 8, Overflow::asterisks, "-999999999.00000000"},
      {-1000000000.0, 19, 8, Overflow::asterisks, "*******************"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(suite::fix_w(c.value, c.width, c.decimals, c.overflow), c.text);
  }
}

TEST(FixedLayout, AppendsWithoutAllocating) {
  char buf[64];
  char* p = suite::fmt_gen(buf, 25.0, 9);
  *p++ = ',';
  p = suite::fmt_int(p, 7, 3);
  *p++ = ',';
  p = suite::fmt_fix(p, 1.25, 6, 2);
  EXPECT_EQ(std::string(buf, p), "25.0000000,  7,  1.25");
}

}  // namespace
