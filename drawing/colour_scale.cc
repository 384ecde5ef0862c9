#include "drawing/colour_scale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace drawing {

namespace {

// Ten colours sampled evenly along the viridis map: it is perceptually
// uniform, reads in grey print and for colour-blind readers, and its dark end
// keeps the low probabilities quiet.
constexpr uint32_t kAnchorHex[] = {0x440154, 0x482878, 0x3e4989, 0x31688e, 0x26828e,
                                   0x1f9e89, 0x35b779, 0x6ece58, 0xb5de2b, 0xfde725};

std::vector<Rgb> make_anchors() {
  std::vector<Rgb> a;
  for (uint32_t h : kAnchorHex) {
    a.push_back({((h >> 16) & 0xFF) / 255.0, ((h >> 8) & 0xFF) / 255.0, (h & 0xFF) / 255.0});
  }
  return a;
}

// The step of 1, 2 or 5 times a power of ten nearest above span / target.
double round_step(double span, int target) {
  const double raw = span / std::max(target, 1);
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0}) {
    if (m * power >= raw * 0.999999) return m * power;
  }
  return 10.0 * power;
}

int decimals_for(double step) {
  const double d = -std::floor(std::log10(step) + 1e-9);
  return d > 0 ? static_cast<int>(d) : 0;
}

std::string general_label(double value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", value);
  return buf;
}

}  // namespace

const std::vector<Rgb>& colour_anchors() {
  static const std::vector<Rgb> anchors = make_anchors();
  return anchors;
}

Rgb colour_at(double t) {
  const std::vector<Rgb>& a = colour_anchors();
  if (!(t > 0.0)) return a.front();  // NaN goes to the bottom too
  if (t >= 1.0) return a.back();
  const double s = t * static_cast<double>(a.size() - 1);
  const auto i = static_cast<std::size_t>(s);
  const double f = s - static_cast<double>(i);
  const Rgb& p = a[i];
  const Rgb& q = a[i + 1];
  return {p.r + (q.r - p.r) * f, p.g + (q.g - p.g) * f, p.b + (q.b - p.b) * f};
}

uint32_t pixel_at(double t) {
  const Rgb c = colour_at(t);
  auto byte = [](double v) { return static_cast<uint32_t>(std::lround(v * 255.0)); };
  return 0xFF000000u | (byte(c.r) << 16) | (byte(c.g) << 8) | byte(c.b);
}

double ColourScale::position(double value) const {
  const double v = logarithmic ? std::log10(value) : value;
  return (v - lo) / (hi - lo);
}

ColourScale scale_of_range(double vmin, double vmax, bool logarithmic) {
  ColourScale s;
  s.logarithmic = logarithmic;
  s.lo = logarithmic ? std::log10(vmin) : vmin;
  s.hi = logarithmic ? std::log10(vmax) : vmax;
  const double span = s.hi - s.lo;
  const double size = std::max(std::fabs(s.lo), std::fabs(s.hi));
  if (!(span > size * 1e-9) || span <= 0.0) {
    // Half a decade around a single conductivity, 5 % around another value.
    const double half = logarithmic ? 0.25 : (size > 0.0 ? size * 0.05 : 0.5);
    s.lo -= half;
    s.hi += half;
  }
  return s;
}

std::string fixed_label(double value, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  std::string s = buf;
  // Rounding can leave "-0" or "-0.00"; a tick at zero reads "0".
  if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

std::vector<Tick> linear_ticks(double lo, double hi, int target) {
  std::vector<Tick> ticks;
  if (!(hi > lo)) return ticks;
  const double step = round_step(hi - lo, target);
  const int decimals = decimals_for(step);
  const double first = std::ceil(lo / step - 1e-9);
  const double last = std::floor(hi / step + 1e-9);
  for (double k = first; k <= last; k += 1.0) {
    const double v = k * step;
    ticks.push_back({v, (v - lo) / (hi - lo), fixed_label(v, decimals)});
  }
  return ticks;
}

std::vector<Tick> scale_ticks(const ColourScale& scale) {
  if (!scale.logarithmic) {
    std::vector<Tick> t = linear_ticks(scale.lo, scale.hi, 5);
    for (Tick& k : t) k.at = scale.position(k.value);
    return t;
  }
  // On a logarithmic scale the powers of ten first, then 2 and 5 times them
  // when fewer than three fall within the span.
  for (const std::vector<double>& mantissas :
       {std::vector<double>{1.0}, std::vector<double>{1.0, 2.0, 5.0}}) {
    std::vector<Tick> ticks;
    for (double e = std::floor(scale.lo); e <= std::ceil(scale.hi); e += 1.0) {
      for (double m : mantissas) {
        const double v = m * std::pow(10.0, e);
        const double at = scale.position(v);
        if (at >= -1e-9 && at <= 1.0 + 1e-9) ticks.push_back({v, at, general_label(v)});
      }
    }
    if (ticks.size() >= 3) return ticks;
  }
  // A span of less than a factor of about two: round values in between.
  std::vector<Tick> ticks = linear_ticks(std::pow(10.0, scale.lo), std::pow(10.0, scale.hi), 4);
  for (Tick& k : ticks) k.at = scale.position(k.value);
  return ticks;
}

std::size_t widest_label(const std::vector<Tick>& ticks) {
  std::size_t n = 0;
  for (const Tick& t : ticks) n = std::max(n, t.label.size());
  return n;
}

double round_length_below(double limit) {
  if (!(limit > 0.0)) return 0.0;
  const double power = std::pow(10.0, std::floor(std::log10(limit)));
  for (double m : {5.0, 2.0, 1.0}) {
    if (m * power <= limit * 1.000001) return m * power;
  }
  return power;
}

}  // namespace drawing
