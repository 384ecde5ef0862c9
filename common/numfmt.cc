#include "common/numfmt.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "common/console.h"

namespace suite {

namespace {

char* copy_text(char* out, const char* text) {
  const std::size_t n = std::strlen(text);
  std::memcpy(out, text, n);
  return out + n;
}

char* non_finite(char* out, double value) {
  if (std::isnan(value)) return copy_text(out, "NaN");
  return copy_text(out, value < 0 ? "-Infinity" : "Infinity");
}

// Splits the scientific text of to_chars ("d.ddde+xx") into its digit run and
// its exponent.
int scientific_digits(double magnitude, int digits_after_point, char* digits) {
  char tmp[48];
  const auto res = std::to_chars(tmp, tmp + sizeof tmp, magnitude, std::chars_format::scientific,
                                 digits_after_point);
  const char* e =
      static_cast<const char*>(std::memchr(tmp, 'e', static_cast<std::size_t>(res.ptr - tmp)));
  int n = 0;
  for (const char* p = tmp; p < e; ++p) {
    if (*p != '.') digits[n++] = *p;
  }
  int exponent = 0;
  std::from_chars(e[1] == '+' ? e + 2 : e + 1, res.ptr, exponent);
  return exponent;
}

char* pad_left(char* out, const char* text, int length, int width, Overflow overflow) {
  if (length > width && overflow == Overflow::asterisks) {
    std::memset(out, '*', static_cast<std::size_t>(width));
    return out + width;
  }
  if (length < width) {
    std::memset(out, ' ', static_cast<std::size_t>(width - length));
    out += width - length;
  }
  std::memcpy(out, text, static_cast<std::size_t>(length));
  return out + length;
}

}  // namespace

namespace {

constexpr int kMaxPower = 27;  // 5^27 is the last power of five below 2^63
constexpr uint64_t kPow5[kMaxPower + 1] = {1ULL,
                                           5ULL,
                                           25ULL,
                                           125ULL,
                                           625ULL,
                                           3125ULL,
                                           15625ULL,
                                           78125ULL,
                                           390625ULL,
                                           1953125ULL,
                                           9765625ULL,
                                           48828125ULL,
                                           244140625ULL,
                                           1220703125ULL,
                                           6103515625ULL,
                                           30517578125ULL,
                                           152587890625ULL,
                                           762939453125ULL,
                                           3814697265625ULL,
                                           19073486328125ULL,
                                           95367431640625ULL,
                                           476837158203125ULL,
                                           2384185791015625ULL,
                                           11920928955078125ULL,
                                           59604644775390625ULL,
                                           298023223876953125ULL,
                                           1490116119384765625ULL,
                                           7450580596923828125ULL};
constexpr uint64_t kPow10[18] = {1ULL,
                                 10ULL,
                                 100ULL,
                                 1000ULL,
                                 10000ULL,
                                 100000ULL,
                                 1000000ULL,
                                 10000000ULL,
                                 100000000ULL,
                                 1000000000ULL,
                                 10000000000ULL,
                                 100000000000ULL,
                                 1000000000000ULL,
                                 10000000000000ULL,
                                 100000000000000ULL,
                                 1000000000000000ULL,
                                 10000000000000000ULL,
                                 100000000000000000ULL};

// Powers of ten that doubles hold exactly.
constexpr int kExactPowers = 22;
constexpr double kPow10Exact[kExactPowers + 1] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

using u128 = unsigned __int128;

// m * 2^e * 10^k split into its whole part and how the rest compares with
// one half (-1 below, 0 exactly half, 1 above), in exact integer arithmetic.
// False when the numbers would not fit 128 bits.
bool scale_exactly(uint64_t m, int e, int k, u128& whole, int& rest) {
  if (k >= 0) {
    // m * 5^k * 2^(e + k): the product of the odd parts is exact in 116 bits.
    const u128 p = static_cast<u128>(m) * kPow5[k];
    const int shift = e + k;
    if (shift >= 0) {
      if (shift > 10) return false;  // whole numbers this large are not asked for
      whole = p << shift;
      rest = -1;
      return true;
    }
    if (-shift >= 127) return false;
    const int s = -shift;
    whole = p >> s;
    const u128 remainder = p - (whole << s);
    const u128 half = static_cast<u128>(1) << (s - 1);
    rest = remainder < half ? -1 : (remainder == half ? 0 : 1);
    return true;
  }
  // m * 2^(e + k) / 5^-k: one exact division.
  const int j = -k;
  const int t = e - j;
  u128 numerator = m, denominator = kPow5[j];
  if (t >= 0) {
    if (t > 70) return false;
    numerator <<= t;
  } else {
    if (-t > 60) return false;
    denominator <<= -t;
  }
  whole = numerator / denominator;
  const u128 twice = 2 * (numerator - whole * denominator);
  rest = twice < denominator ? -1 : (twice == denominator ? 0 : 1);
  return true;
}

// The digits of magnitude (finite, > 0) rounded to ndig significant digits,
// as an integer in [10^(ndig-1), 10^ndig), and the decimal exponent of the
// rounded value: the digits the exact conversion gives, found with integer
// arithmetic on the binary significand and a power of five. Returns false for
// what it leaves to the exact conversion: subnormal numbers, values beyond
// the powers of five kept here, and exact ties.
bool fast_digits(double magnitude, int ndig, uint64_t& digits, int& exponent) {
  if (ndig < 1 || ndig > 17) return false;
  uint64_t bits = 0;
  std::memcpy(&bits, &magnitude, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  if (biased == 0 || biased == 0x7ff) return false;
  const uint64_t m = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
  const int e = biased - 1075;  // magnitude = m * 2^e
  // magnitude lies in [2^(e+52), 2^(e+53)): its decimal exponent is e0 or e0 + 1.
  const int e0 = static_cast<int>(std::floor((e + 52) * 0.30102999566398120));
  int k = ndig - 1 - e0;
  if (k > kMaxPower || k < -kMaxPower) return false;
  u128 whole = 0;
  int rest = 0;
  if (!scale_exactly(m, e, k, whole, rest)) return false;
  if (whole >= kPow10[ndig]) {
    --k;
    if (k < -kMaxPower || !scale_exactly(m, e, k, whole, rest)) return false;
  }
  if (rest == 0) return false;
  uint64_t n = static_cast<uint64_t>(whole) + (rest > 0 ? 1 : 0);
  if (n >= kPow10[ndig]) {  // rounded up to the next power of ten
    n /= 10;
    --k;
  }
  if (n < kPow10[ndig - 1]) return false;
  digits = n;
  exponent = ndig - 1 - k;
  return true;
}

// The ndig significant digits of magnitude as characters, and the decimal
// exponent of the rounded value.
int round_to_digits(double magnitude, int ndig, char* digits, bool fast) {
  uint64_t n = 0;
  int exponent = 0;
  if (fast && fast_digits(magnitude, ndig, n, exponent)) {
    // Two digits at a time, the low eight and the rest as separate chains.
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    int i = ndig;
    if (ndig > 8) {
      uint64_t low = n % 100000000;
      n /= 100000000;
      for (int pair = 0; pair < 4; ++pair) {
        const uint64_t r = low % 100;
        low /= 100;
        i -= 2;
        std::memcpy(digits + i, kPairs + 2 * r, 2);
      }
    }
    while (i >= 2) {
      const uint64_t r = n % 100;
      n /= 100;
      i -= 2;
      std::memcpy(digits + i, kPairs + 2 * r, 2);
    }
    if (i == 1) digits[0] = static_cast<char>('0' + n);
    return exponent;
  }
  return scientific_digits(magnitude, ndig - 1, digits);
}

char* format_general(char* out, double value, int d, bool fast) {
  if (!std::isfinite(value)) return non_finite(out, value);
  if (value == 0.0) {
    *out++ = '0';
    *out++ = '.';
    std::memset(out, '0', static_cast<std::size_t>(d - 1));
    return out + (d - 1);
  }
  if (value < 0) *out++ = '-';
  const double magnitude = std::fabs(value);

  // The choice between the two notations is made on the value rounded to d
  // significant digits, so 0.09999999999 is written 0.100000000, not in
  // scientific notation.
  char digits[40];
  // Away from the two boundaries the notation is plain from the value itself:
  // below 0.09 it cannot round up to 0.1, from 10^d on it cannot round below
  // 10^d, and between 0.1 and 10^d - 1 it rounds to neither boundary.
  const double top = d >= 1 && d <= 17 ? static_cast<double>(kPow10[d]) : HUGE_VAL;
  const bool scientific = fast && (magnitude < 0.09 || magnitude >= top);
  const int exponent = scientific ? d : round_to_digits(magnitude, d, digits, fast);
  if (exponent >= -1 && exponent < d) {
    if (exponent == -1) {
      *out++ = '0';
      *out++ = '.';
      std::memcpy(out, digits, static_cast<std::size_t>(d));
      return out + d;
    }
    const int whole = exponent + 1;
    std::memcpy(out, digits, static_cast<std::size_t>(whole));
    out += whole;
    *out++ = '.';
    std::memcpy(out, digits + whole, static_cast<std::size_t>(d - whole));
    return out + (d - whole);
  }

  // Scientific notation carries d digits after the point.
  const int sci_exponent = round_to_digits(magnitude, d + 1, digits, fast);
  *out++ = digits[0];
  *out++ = '.';
  std::memcpy(out, digits + 1, static_cast<std::size_t>(d));
  out += d;
  *out++ = 'E';
  *out++ = sci_exponent < 0 ? '-' : '+';
  const int e = sci_exponent < 0 ? -sci_exponent : sci_exponent;
  if (e < 10) *out++ = '0';
  return std::to_chars(out, out + 4, e).ptr;
}

}  // namespace

char* fmt_gen(char* out, double value, int d) { return format_general(out, value, d, true); }

double gen_read_back(double value, int d) {
  if (std::isnan(value)) return std::numeric_limits<double>::quiet_NaN();
  if (std::isinf(value)) return value;
  if (value == 0.0) return 0.0;
  // The digits fmt_gen writes, from the same digit routine and the same
  // choice of notation. A whole number n of at most 15 digits and a power of
  // ten up to 10^22 are both exact doubles, so one product or quotient of
  // them is the correctly rounded value of n * 10^p: the nearest double, ties
  // to even, exactly what the reader's conversion gives for the text.
  const double magnitude = std::fabs(value);
  uint64_t n = 0;
  int exponent = 0;
  int ndig = d;
  bool known = fast_digits(magnitude, d, n, exponent);
  if (known && (exponent < -1 || exponent >= d)) {
    ndig = d + 1;  // scientific notation: one digit before the point, d after
    known = fast_digits(magnitude, ndig, n, exponent);
  }
  const int p = exponent - (ndig - 1);
  if (known && ndig <= 15 && p >= -kExactPowers && p <= kExactPowers) {
    const double whole = static_cast<double>(n);
    const double read = p >= 0 ? whole * kPow10Exact[p] : whole / kPow10Exact[-p];
    return value < 0 ? -read : read;
  }
  // Subnormal numbers, exact ties and far exponents: the text itself.
  char text[kGenBufferSize];
  const char* end = fmt_gen(text, value, d);
  double read = 0.0;
  read_real(std::string_view(text, static_cast<std::size_t>(end - text)), read);
  return read;
}

char* fmt_gen_exact(char* out, double value, int d) { return format_general(out, value, d, false); }

char* fmt_int(char* out, long long value, int width) {
  char tmp[int_room(0)];
  const auto res = std::to_chars(tmp, tmp + sizeof tmp, value);
  return pad_left(out, tmp, static_cast<int>(res.ptr - tmp), width, Overflow::widen);
}

char* fmt_int_after_number(char* out, long long value, int width) {
  char* start = out;
  char* end = fmt_int(out, value, width);
  if (*start != ' ') {
    std::memmove(start + 1, start, static_cast<std::size_t>(end - start));
    *start = ' ';
    ++end;
  }
  return end;
}

char* fmt_fix(char* out, double value, int width, int decimals, Overflow overflow) {
  char tmp[fix_room(0)];
  int length = 0;
  if (!std::isfinite(value)) {
    length = static_cast<int>(non_finite(tmp, value) - tmp);
  } else {
    const auto res =
        std::to_chars(tmp, tmp + sizeof tmp, value, std::chars_format::fixed, decimals);
    if (res.ec != std::errc()) {
      std::memset(out, '*', static_cast<std::size_t>(width));
      return out + width;
    }
    length = static_cast<int>(res.ptr - tmp);
  }
  return pad_left(out, tmp, length, width, overflow);
}

std::string gen9(double value) {
  char buf[kGenBufferSize];
  return std::string(buf, fmt_gen(buf, value, 9));
}

std::string gen7(double value) {
  char buf[kGenBufferSize];
  return std::string(buf, fmt_gen(buf, value, 7));
}

std::string int_w(long long value, int width) {
  std::string s(int_room(width), ' ');
  char* end = fmt_int(s.data(), value, width);
  s.resize(static_cast<std::size_t>(end - s.data()));
  return s;
}

std::string fix_w(double value, int width, int decimals, Overflow overflow) {
  std::string s(fix_room(width), ' ');
  char* end = fmt_fix(s.data(), value, width, decimals, overflow);
  s.resize(static_cast<std::size_t>(end - s.data()));
  return s;
}

std::string int_text(long long value) { return int_w(value, 0); }

}  // namespace suite
