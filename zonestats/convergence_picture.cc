/*
 * Draws a PNG of how the capture zones settle as realizations are added. The upper panel shows the
 * zone area, the tracker's cell count times the cell area, for each threshold and level. The lower
 * panel shows the largest change of a cell's probability for each threshold, and both panels plot
 * against the base-10 logarithm of the checkpoint sizes. draw_convergence scans the tracker for
 * the largest values to size both value axes, lays out the panels, opens the canvas, then draws
 * frames, curves, axis title, legend and title before finishing the canvas. Colour tells
 * thresholds apart and dash pattern tells levels apart, with the same indices in curves and
 * legend.
 */
#include "zonestats/convergence_picture.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "drawing/canvas.h"
#include "drawing/colour_scale.h"

namespace zonestats {

namespace {

using drawing::set_rgb;
using drawing::text;
using drawing::use_font;

// Sizes in pixels of the PNG.
constexpr double kWidth = 900.0;
// Vertical layout: the title band, the two panel heights and the gap between them, and the bottom
// band that holds the axis title and the two legend rows.
constexpr double kTitleBand = 44.0;
constexpr double kAreaHeight = 270.0;
constexpr double kPanelGap = 62.0;
constexpr double kChangeHeight = 190.0;
constexpr double kBottomBand = 118.0;
constexpr double kRight = 24.0;
constexpr double kTickLength = 5.0;
constexpr double kCharWidth = 6.6;  // of an 11-unit tick label, for spacing
constexpr double kLabelSize = 11.0;
constexpr double kNameSize = 12.0;

// Colours of the thresholds, told apart by hue and by lightness alike.
constexpr uint32_t kThresholdColours[] = {0x1B9E77, 0xD95F02, 0x7570B3, 0xE7298A,
                                          0x66A61E, 0xE6AB02, 0xA6761D, 0x666666};
// Colours cycle after eight thresholds: the ninth (t = 8) takes the first colour again.
uint32_t colour_of(std::size_t t) { return kThresholdColours[t % std::size(kThresholdColours)]; }

// A frame on the picture and the data ranges it shows; x is the base-10
// logarithm of the number of realizations.
struct Panel {
  double x = 0.0, y = 0.0, w = 0.0, h = 0.0;
  double x0 = 0.0, x1 = 1.0, y0 = 0.0, y1 = 1.0;
  // px maps a count through log10 onto [x, x + w]: with x0 0, x1 2 and w 100, n = 10 lands at x +
  // 50. py flips the axis because cairo's y grows downward: with y0 0, y1 10 and h 100, v = 10
  // lands on the top edge y.
  double px(double n) const { return x + (std::log10(n) - x0) / (x1 - x0) * w; }
  double py(double v) const { return y + h - (v - y0) / (y1 - y0) * h; }
};

std::vector<drawing::Tick> value_ticks(double hi) { return drawing::linear_ticks(0.0, hi, 5); }

// The top of a value axis from 0: a little above the largest value.
double axis_top(double largest, double fallback) {
  // A largest value of zero, below zero or NaN gives the fallback. Otherwise it gets 8% headroom,
  // raised to the last tick of 0 to 1.08 × largest when that tick lies higher, so the top tick
  // stays inside the frame.
  if (!(largest > 0.0)) return fallback;
  const std::vector<drawing::Tick> t = value_ticks(largest * 1.08);
  return std::max(largest * 1.08, t.empty() ? 0.0 : t.back().value);
}

void draw_frame(cairo_t* cr, const Panel& p, const std::vector<int32_t>& sizes,
                const std::string& name, const std::string& heading) {
  set_rgb(cr, 0x000000);
  cairo_set_line_width(cr, 0.8);
  cairo_rectangle(cr, p.x, p.y, p.w, p.h);
  cairo_stroke(cr);
  use_font(cr, kLabelSize);
  const std::vector<drawing::Tick> yt = value_ticks(p.y1);
  for (const drawing::Tick& t : yt) {
    const double y = p.py(t.value);
    set_rgb(cr, 0xE0E0E0);
    cairo_move_to(cr, p.x, y);
    cairo_line_to(cr, p.x + p.w, y);
    cairo_stroke(cr);
    set_rgb(cr, 0x000000);
    cairo_move_to(cr, p.x - kTickLength, y);
    cairo_line_to(cr, p.x, y);
    cairo_stroke(cr);
    text(cr, t.label, p.x - kTickLength - 4.0, y, 1.0, 0.5);
  }
  // The checkpoints are the ticks: the points of the curves stand on them.
  // A label too close to the one on its right gives way; the total keeps
  // its own.
  double room = HUGE_VAL;
  // Walks from the right so the last checkpoint, the total, is always labelled. room is the left
  // edge of the last label drawn, and a label is drawn only if its right edge plus 6 px fits
  // before it. Example: a label at 800 of half-width 10 sets room to 790; one at 788 of the same
  // width would end at 798 + 6 and is skipped.
  for (std::size_t k = sizes.size(); k-- > 0;) {
    const double x = p.px(sizes[k]);
    set_rgb(cr, 0xE0E0E0);
    cairo_move_to(cr, x, p.y);
    cairo_line_to(cr, x, p.y + p.h);
    cairo_stroke(cr);
    set_rgb(cr, 0x000000);
    cairo_move_to(cr, x, p.y + p.h);
    cairo_line_to(cr, x, p.y + p.h + kTickLength);
    cairo_stroke(cr);
    const std::string label = std::to_string(sizes[k]);
    const double half = drawing::text_width(cr, label) / 2.0;
    if (x + half + 6.0 <= room) {
      text(cr, label, x, p.y + p.h + kTickLength + 4.0, 0.5, 1.0);
      room = x - half;
    }
  }
  use_font(cr, kNameSize);
  // The widest tick label's width is estimated from its character count, the same estimate
  // draw_convergence uses for the left margin, so the upright name clears the labels.
  const double label_w = static_cast<double>(drawing::widest_label(yt)) * kCharWidth;
  drawing::upright_text(cr, name, p.x - kTickLength - 14.0 - label_w, p.y + p.h / 2.0);
  text(cr, heading, p.x, p.y - 8.0, 0.0, 0.0);
}

void mark(cairo_t* cr, double x, double y) {
  // A new sub-path keeps the circle from being joined to the current point of the path.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x, y, 2.6, 0.0, 2.0 * std::numbers::pi);
  cairo_fill(cr);
}

// One curve through the points that have a value (v >= 0), with a mark at
// each.
void curve(cairo_t* cr, const Panel& p, const std::vector<int32_t>& sizes,
           const std::vector<double>& v, uint32_t colour, std::size_t dash) {
  set_rgb(cr, colour);
  cairo_set_line_width(cr, 1.6);
  drawing::set_level_dash(cr, dash);
  // Points without a value are skipped but the line is not broken: it runs straight from the point
  // before a gap to the point after it. If no point has a value, nothing is stroked.
  bool started = false;
  for (std::size_t k = 0; k < sizes.size(); ++k) {
    if (v[k] < 0.0) continue;
    const double x = p.px(sizes[k]), y = p.py(v[k]);
    if (started) {
      cairo_line_to(cr, x, y);
    } else {
      cairo_move_to(cr, x, y);
      started = true;
    }
  }
  cairo_stroke(cr);
  // The dash is cleared here and stays cleared, so later strokes such as the next frame or legend
  // line are solid.
  cairo_set_dash(cr, nullptr, 0, 0.0);
  for (std::size_t k = 0; k < sizes.size(); ++k) {
    if (v[k] >= 0.0) mark(cr, p.px(sizes[k]), p.py(v[k]));
  }
}

// Two rows under the panels: the colour of each threshold, the line style
// of each level.
void draw_legend(cairo_t* cr, const ConvergenceSeries& s, double x0, double y) {
  constexpr double kSample = 26.0, kSpace = 7.0, kBetween = 22.0;
  use_font(cr, kLabelSize);
  set_rgb(cr, 0x000000);
  text(cr, "travel-time threshold:", x0, y, 0.0, 0.5);
  double x = x0 + drawing::text_width(cr, "travel-time threshold:") + 12.0;
  // The row grows to the right: per entry the sample line, a gap, the label's measured width and a
  // space before the next.
  for (std::size_t t = 0; t < s.thresholds.size(); ++t) {
    set_rgb(cr, colour_of(t));
    cairo_set_line_width(cr, 2.4);
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x + kSample, y);
    cairo_stroke(cr);
    set_rgb(cr, 0x000000);
    text(cr, s.thresholds[t], x + kSample + kSpace, y, 0.0, 0.5);
    x += kSample + kSpace + drawing::text_width(cr, s.thresholds[t]) + kBetween;
  }
  y += 24.0;
  const std::string zone = "zone of the cells of probability at least:";
  text(cr, zone, x0, y, 0.0, 0.5);
  x = x0 + drawing::text_width(cr, zone) + 12.0;
  // Level l gets the dash that curve uses for level index l, so the legend matches the curves.
  for (std::size_t l = 0; l < s.levels.size(); ++l) {
    set_rgb(cr, 0x000000);
    cairo_set_line_width(cr, 1.6);
    drawing::set_level_dash(cr, l);
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x + kSample, y);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0.0);
    text(cr, s.levels[l], x + kSample + kSpace, y, 0.0, 0.5);
    x += kSample + kSpace + drawing::text_width(cr, s.levels[l]) + kBetween;
  }
}

}  // namespace

int draw_convergence(const std::string& file, const ConvergenceSeries& s,
                     const ConvergenceTracker& tracker, std::string& AMESSAGE) {
  const std::size_t nk = s.sizes.size();
  double largest_area = 0.0, largest_change = 0.0;
  // A first pass over every threshold, checkpoint and level finds the largest area and the largest
  // change, used only for the tops of the two value axes.
  for (std::size_t t = 0; t < s.thresholds.size(); ++t) {
    for (std::size_t k = 0; k < nk; ++k) {
      for (std::size_t l = 0; l < s.levels.size(); ++l) {
        largest_area =
            std::max(largest_area, static_cast<double>(tracker.zone_cells(t, k, l)) * s.cell_area);
      }
      largest_change = std::max(largest_change, tracker.largest_change(t, k));
    }
  }
  Panel area, change;
  area.y1 = axis_top(largest_area, 1.0);
  // The change axis is capped at 1, the largest difference two probabilities can have. All-zero
  // data give tops of 1 and 0.1.
  change.y1 = std::min(1.0, axis_top(largest_change, 0.1));
  // The axis spans the checkpoints with a margin; a single checkpoint gets
  // a quarter decade on either side.
  const double lo = std::log10(static_cast<double>(s.sizes.front()));
  const double hi = std::log10(static_cast<double>(s.sizes.back()));
  // front and back need at least one checkpoint. Example: sizes 10 to 1000 give lo 1, hi 3 and pad
  // 0.08, an axis from 0.92 to 3.08.
  const double pad = hi > lo ? 0.04 * (hi - lo) : 0.25;
  for (Panel* p : {&area, &change}) {
    p->x0 = lo - pad;
    p->x1 = hi + pad;
  }
  std::size_t widest = std::max(drawing::widest_label(value_ticks(area.y1)),
                                drawing::widest_label(value_ticks(change.y1)));
  // The margin holds 16 px, the name's 14 px gap, the tick, 4 px and the widest tick label of
  // either panel, so both frames share one left edge. With 5-character labels: 16 + 14 + 5 + 4 +
  // 33 = 72, leaving 900 − 72 − 24 = 804 px of width.
  const double left = 16.0 + 14.0 + kTickLength + 4.0 + static_cast<double>(widest) * kCharWidth;
  area.x = change.x = left;
  area.w = change.w = kWidth - left - kRight;
  area.y = kTitleBand + 22.0;
  area.h = kAreaHeight;
  change.y = area.y + area.h + kPanelGap;
  change.h = kChangeHeight;
  // With these sizes the area panel spans 66 to 336, the change panel 398 to 588, and the picture
  // is 706 px tall.
  const double height = change.y + change.h + kBottomBand;

  drawing::Canvas canvas;
  if (canvas.open(file, drawing::Format::png, kWidth, height, AMESSAGE) != 0) return 1;
  cairo_t* cr = canvas.cr();
  set_rgb(cr, 0xFFFFFF);
  cairo_paint(cr);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);

  draw_frame(cr, area, s.sizes, "zone area", "area of the zone (cells of at least the level)");
  draw_frame(cr, change, s.sizes, "largest change",
             "largest change of a cell's probability from the point before");
  // v is reused for every curve. Each threshold draws its level curves first, then its change
  // curve with dash index 0. Later thresholds are drawn over earlier ones.
  std::vector<double> v(nk);
  for (std::size_t t = 0; t < s.thresholds.size(); ++t) {
    for (std::size_t l = 0; l < s.levels.size(); ++l) {
      for (std::size_t k = 0; k < nk; ++k) {
        v[k] = static_cast<double>(tracker.zone_cells(t, k, l)) * s.cell_area;
      }
      curve(cr, area, s.sizes, v, colour_of(t), l);
    }
    for (std::size_t k = 0; k < nk; ++k) v[k] = tracker.largest_change(t, k);
    curve(cr, change, s.sizes, v, colour_of(t), 0);
  }

  set_rgb(cr, 0x000000);
  use_font(cr, kNameSize);
  text(cr, "realizations used (the first n)", change.x + change.w / 2.0,
       change.y + change.h + kTickLength + 34.0, 0.5, 0.0);
  // The axis title sits 39 px below the lower frame and the legend rows 74 and 98 px below it,
  // inside the 118 px bottom band.
  draw_legend(cr, s, left, change.y + change.h + 74.0);
  use_font(cr, 15.0, true);
  // Without a model name the title starts with Capture zones; the count in it is the last
  // checkpoint size.
  const std::string title =
      (s.model.empty() ? std::string("Capture zones") : s.model + ": capture zones") +
      " as realizations are added, " + std::to_string(s.sizes.back()) + " in all";
  text(cr, title, kWidth / 2.0, 28.0, 0.5, 0.0);
  return canvas.finish(AMESSAGE);
}

}  // namespace zonestats
