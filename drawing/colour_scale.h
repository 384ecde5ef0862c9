// Colours and number ladders of the suite's pictures: the perceptually
// uniform colour map, the scale that turns a value into a place on it, and
// the round numbers that label axes and colour bars.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace drawing {

struct Rgb {
  double r = 0.0, g = 0.0, b = 0.0;  // 0 to 1
};

// The anchor colours of the map, from its bottom (t = 0) to its top (t = 1),
// evenly spaced; between anchors the colour is interpolated linearly.
const std::vector<Rgb>& colour_anchors();

// Colour of the map at t, clamped to 0..1.
Rgb colour_at(double t);

// Colour at t as an opaque pixel of a Cairo ARGB32 image (0xAARRGGBB).
uint32_t pixel_at(double t);

// How cell values map onto the colour map: linearly between lo and hi, or by
// their base-10 logarithm, with lo and hi then being logarithms too.
struct ColourScale {
  bool logarithmic = false;
  double lo = 0.0;
  double hi = 1.0;

  // Place of a value on the colour map, 0 at lo and 1 at hi (not clamped).
  double position(double value) const;
};

// A scale that spans the given values (logarithms of them when logarithmic).
// A field of one value gets a span around it, so it shows in the middle
// colour instead of dividing by zero.
ColourScale scale_of_range(double vmin, double vmax, bool logarithmic);

// A labelled tick: its value and where it sits on the scale (0..1).
struct Tick {
  double value = 0.0;
  double at = 0.0;
  std::string label;
};

// Round steps of 1, 2 or 5 times a power of ten, about `target` of them over
// lo..hi, labelled with as many decimals as the step needs.
std::vector<Tick> linear_ticks(double lo, double hi, int target);

// Ticks of a colour scale: linear ones, or on a logarithmic scale the powers
// of ten within it (with the 2s and 5s between them when there are too few).
std::vector<Tick> scale_ticks(const ColourScale& scale);

// The largest round length (1, 2 or 5 times a power of ten) not above limit.
double round_length_below(double limit);

// A number as a short label: fixed with the given decimals, no "-0".
std::string fixed_label(double value, int decimals);

// Characters of the longest label, for spacing.
std::size_t widest_label(const std::vector<Tick>& ticks);

}  // namespace drawing
