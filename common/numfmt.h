// The one number formatter of the suite. Every text file and screen line that
// carries a number gets it from here, so the layouts stay identical across the
// programs that write them and the programs (ours and MODFLOW 6) that read them.
//
// The routines append to a caller-owned character buffer and return the end of
// what they wrote; none allocates, so the CSV writer can format hundreds of
// millions of values without touching the heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace suite {

// Enough room for any single value in the general layout.
inline constexpr int kGenBufferSize = 32;

// Room an int w or fix w.d field can need: the width, or the whole number
// when it is wider (a fixed-point double may need over 300 digits).
inline constexpr std::size_t int_room(int width) { return width > 24 ? std::size_t(width) : 24; }
inline constexpr std::size_t fix_room(int width) { return width > 400 ? std::size_t(width) : 400; }

// General layout with d significant digits (d = 9 for data, 7 for solver
// tolerances): magnitudes that round to [0.1, 10^d) in fixed notation with d
// significant digits (25 -> 25.0000000 for d = 9), any other non-zero value as
// one digit, point, d digits, 'E', sign and at least two exponent digits
// (1.000000000E-05), zero as "0." followed by d - 1 zeros. Not-a-number and
// infinities are spelled NaN, Infinity and -Infinity.
//
// Most values are converted by one extended-precision product with an exact
// power of ten; values outside that range or next to a rounding tie go
// through fmt_gen_exact, so the text is the same for every double.
char* fmt_gen(char* out, double value, int d);
// The same layout, always by exact decimal conversion (the reference for the
// faster route of fmt_gen).
char* fmt_gen_exact(char* out, double value, int d);

// The double a reader gets back from the text fmt_gen writes for value: the
// value rounded to the digits that text keeps (d significant digits in fixed
// notation, d + 1 in scientific) and read as the nearest double. It is what
// suite::read_real gives for that text, without writing or reading it: for
// code that needs a value exactly as a file in the general layout carries it
// (a realization drawn where it runs, equal to the one its CSV column would
// hold). Zero gives +0, NaN a quiet NaN and infinities themselves, as the
// stochastic CSV reader reads NaN and Infinity.
double gen_read_back(double value, int d);

// Integer right-aligned in width columns (int w). A value that needs more
// columns is written whole, never cut or replaced by asterisks.
char* fmt_int(char* out, long long value, int width);

// An integer right-aligned in width columns that directly follows another
// number on its line. A value filling the whole field would run into its
// neighbour, so it gets one blank in front; values that leave a blank of
// their own are laid out exactly as int w. The buffer must hold
// int_room(width) + 1 characters.
char* fmt_int_after_number(char* out, long long value, int width);

// What a fixed-point field does with a value that does not fit its width.
enum class Overflow {
  widen,      // write the whole number: a reader still gets the value
  asterisks,  // fill the field with '*', for record layouts of fixed length
};

// Fixed point, right-aligned in width columns with decimals digits after the
// point (fix w.d); values below 1 in magnitude get a 0 before the point.
// The buffer must hold fix_room(width) characters.
char* fmt_fix(char* out, double value, int width, int decimals,
              Overflow overflow = Overflow::widen);

// Convenience forms for writers that are not on a hot path.
std::string gen9(double value);
std::string gen7(double value);
std::string int_w(long long value, int width);
std::string fix_w(double value, int width, int decimals, Overflow overflow = Overflow::widen);
// An integer with as many digits as it needs.
std::string int_text(long long value);

}  // namespace suite
