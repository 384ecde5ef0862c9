#include "common/numfmt.h"

#include <charconv>
#include <cmath>
#include <cstring>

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
  const char* e = static_cast<const char*>(std::memchr(tmp, 'e', static_cast<std::size_t>(res.ptr - tmp)));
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

char* fmt_gen(char* out, double value, int d) {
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
  const int exponent = scientific_digits(magnitude, d - 1, digits);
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
  const int sci_exponent = scientific_digits(magnitude, d, digits);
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

char* fmt_int(char* out, long long value, int width) {
  char tmp[24];
  const auto res = std::to_chars(tmp, tmp + sizeof tmp, value);
  return pad_left(out, tmp, static_cast<int>(res.ptr - tmp), width, Overflow::widen);
}

char* fmt_fix(char* out, double value, int width, int decimals, Overflow overflow) {
  char tmp[400];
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
  std::string s(static_cast<std::size_t>(width > 24 ? width : 24), ' ');
  char* end = fmt_int(s.data(), value, width);
  s.resize(static_cast<std::size_t>(end - s.data()));
  return s;
}

std::string fix_w(double value, int width, int decimals, Overflow overflow) {
  std::string s(static_cast<std::size_t>(width > 400 ? width : 400), ' ');
  char* end = fmt_fix(s.data(), value, width, decimals, overflow);
  s.resize(static_cast<std::size_t>(end - s.data()));
  return s;
}

std::string int_text(long long value) { return int_w(value, 0); }

}  // namespace suite
