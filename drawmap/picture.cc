#include "drawmap/picture.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "drawing/canvas.h"
#include "drawing/colour_scale.h"

namespace drawmap {

namespace {

using drawing::colour_anchors;
using drawing::ColourScale;
using drawing::fixed_label;
using drawing::linear_ticks;
using drawing::Pattern;
using drawing::pixel_at;
using drawing::Rgb;
using drawing::round_length_below;
using drawing::scale_of_range;
using drawing::scale_ticks;
using drawing::set_rgb;
using drawing::Surface;
using drawing::text;
using drawing::Tick;
using drawing::upright_text;
using drawing::use_font;
using drawing::widest_label;

// ---- sizes of the layout, in units of a pixel at 96 dpi -------------------
constexpr double kTitleBand = 40.0;   // above the map
constexpr double kBottomBand = 72.0;  // tick labels, axis label, legend
constexpr double kGap = 10.0;         // outer margin
constexpr double kCharWidth = 6.6;    // of an 11-unit tick label, for spacing
constexpr double kTickLength = 5.0;
constexpr double kBarWidth = 16.0;
constexpr double kBarGap = 16.0;
constexpr double kLabelSize = 11.0;
constexpr double kAxisNameSize = 12.0;
constexpr double kTitleSize = 15.0;
constexpr double kMarkerSize = 5.5;

// Active cells of a picture without a colour layer.
constexpr uint32_t kPlainCell = 0xFFE4E4E4u;

struct Extent {
  double x0, x1, y0, y1;
};

double grid_right(const suite::CaseData& cd) {
  return cd.GRID_XLEFT + cd.NCOL * cd.GRID_CELL_WIDTH;
}
double grid_bottom(const suite::CaseData& cd) {
  return cd.GRID_YTOP - cd.NROW * cd.GRID_CELL_WIDTH;
}

// Where the well or spring stands; false when the case holds no position.
bool feature_position(const suite::CaseData& cd, double& x, double& y) {
  const bool spring = cd.MODEL_TYPE == 's';
  x = spring ? cd.SPRING_X : cd.WELL_X;
  y = spring ? cd.SPRING_Y : cd.WELL_Y;
  if (suite::supplied(x) && suite::supplied(y) && std::isfinite(x) && std::isfinite(y)) {
    return true;
  }
  // Older or hand-made case files may lack the position: the centre of the
  // feature's cell marks it just as well at map scale.
  if (cd.FEATURE_COL >= 1 && cd.FEATURE_COL <= cd.NCOL && cd.FEATURE_ROW >= 1 &&
      cd.FEATURE_ROW <= cd.NROW) {
    x = cd.XC[cd.FEATURE_COL - 1];
    y = cd.YC[cd.FEATURE_ROW - 1];
    return true;
  }
  return false;
}

// The grid, the boundary polygon and the well or spring, with a margin.
Extent model_extent(const suite::CaseData& cd) {
  Extent e{cd.GRID_XLEFT, grid_right(cd), grid_bottom(cd), cd.GRID_YTOP};
  for (std::size_t v = 0; v < cd.XVERT.size() && v < cd.YVERT.size(); ++v) {
    if (!std::isfinite(cd.XVERT[v]) || !std::isfinite(cd.YVERT[v])) continue;
    e.x0 = std::min(e.x0, cd.XVERT[v]);
    e.x1 = std::max(e.x1, cd.XVERT[v]);
    e.y0 = std::min(e.y0, cd.YVERT[v]);
    e.y1 = std::max(e.y1, cd.YVERT[v]);
  }
  double fx = 0.0, fy = 0.0;
  if (feature_position(cd, fx, fy)) {
    e.x0 = std::min(e.x0, fx);
    e.x1 = std::max(e.x1, fx);
    e.y0 = std::min(e.y0, fy);
    e.y1 = std::max(e.y1, fy);
  }
  const double pad = 0.03 * std::max(e.x1 - e.x0, e.y1 - e.y0);
  return {e.x0 - pad, e.x1 + pad, e.y0 - pad, e.y1 + pad};
}

std::vector<Tick> x_ticks(const Layout& l) {
  return linear_ticks(l.xmin, l.xmax, std::max(2, static_cast<int>(l.frame_w / 110.0)));
}
std::vector<Tick> y_ticks(const Layout& l) {
  return linear_ticks(l.ymin, l.ymax, std::max(2, static_cast<int>(l.frame_h / 80.0)));
}

bool is_active(const suite::CaseData& cd, std::size_t cell) { return cd.IDOMAIN[cell] != 0; }

// The colour scale of the picture's field, spanning its active cells.
ColourScale field_scale(const suite::CaseData& cd, const CellField& field) {
  if (field.quantity == Quantity::probability) return ColourScale{};
  double lo = HUGE_VAL, hi = -HUGE_VAL;
  for (std::size_t c = 0; c < field.values.size(); ++c) {
    if (!is_active(cd, c)) continue;
    lo = std::min(lo, field.values[c]);
    hi = std::max(hi, field.values[c]);
  }
  const bool log = field.quantity == Quantity::conductivity;
  if (!(lo <= hi)) return scale_of_range(log ? 1.0 : 0.0, log ? 1.0 : 0.0, log);
  return scale_of_range(lo, hi, log);
}

std::string quantity_name(Quantity q) {
  switch (q) {
    case Quantity::probability:
      return "capture probability";
    case Quantity::conductivity:
      return "hydraulic conductivity (log scale)";
    case Quantity::porosity:
      return "porosity";
    case Quantity::none:
      break;
  }
  return "";
}

// ---- layers -------------------------------------------------------------

// The cells as an image of one pixel per cell, scaled onto the map with the
// nearest-pixel filter: a million cells cost one image, not a million
// rectangles, and a vector file embeds the same small image. PDF keeps the
// filter; SVG has no way to say it, and viewers smooth a scaled image, so an
// SVG gets each cell as a block of `block` x `block` pixels, which leaves the
// smoothing a thin seam at cell edges.
int draw_cells(cairo_t* cr, const suite::CaseData& cd, const Picture& pic, const Layout& l,
               const ColourScale& scale, int block) {
  Surface image(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cd.NCOL * block, cd.NROW * block));
  if (cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS) return 1;
  cairo_surface_flush(image.get());
  unsigned char* data = cairo_image_surface_get_data(image.get());
  const int stride = cairo_image_surface_get_stride(image.get());
  const bool coloured = pic.field.quantity != Quantity::none;
  for (int32_t r = 0; r < cd.NROW; ++r) {
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<std::ptrdiff_t>(r) * block * stride);
    const std::size_t base = static_cast<std::size_t>(r) * static_cast<std::size_t>(cd.NCOL);
    for (int32_t c = 0; c < cd.NCOL; ++c) {
      const std::size_t cell = base + static_cast<std::size_t>(c);
      uint32_t pixel = 0u;  // inactive: transparent, the background shows
      if (is_active(cd, cell)) {
        pixel = coloured ? pixel_at(scale.position(pic.field.values[cell])) : kPlainCell;
      }
      for (int k = 0; k < block; ++k) row[c * block + k] = pixel;
    }
    for (int k = 1; k < block; ++k) {
      std::copy_n(data + static_cast<std::ptrdiff_t>(r) * block * stride, stride,
                  data + (static_cast<std::ptrdiff_t>(r) * block + k) * stride);
    }
  }
  cairo_surface_mark_dirty(image.get());

  cairo_save(cr);
  cairo_translate(cr, l.map_x(cd.GRID_XLEFT), l.map_y(cd.GRID_YTOP));
  const double cell = cd.GRID_CELL_WIDTH * l.scale;
  cairo_scale(cr, cell / block, cell / block);
  cairo_set_source_surface(cr, image.get(), 0.0, 0.0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_rectangle(cr, 0.0, 0.0, cd.NCOL * block, cd.NROW * block);
  cairo_fill(cr);
  cairo_restore(cr);
  return 0;
}

// Pixels per cell side of the cell image: one, except in an SVG (above).
int cell_block(const suite::CaseData& cd, const Picture& pic, const Layout& l) {
  if (pic.format != Format::svg) return 1;
  const double side = cd.GRID_CELL_WIDTH * l.scale * l.device_scale;
  const int fit = kMaxPixels / std::max(cd.NCOL, cd.NROW);
  return std::clamp(static_cast<int>(std::lround(side)), 1, std::clamp(fit, 1, 16));
}

void draw_tracks(cairo_t* cr, const TrackLines& t, const Layout& l, bool over_field) {
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  // The tracks that miss the well go underneath, thin and grey; the captured
  // ones on top, so the capture zone reads at a glance.
  for (uint8_t captured : {uint8_t{0}, uint8_t{1}}) {
    for (std::size_t q = 0; q < t.count(); ++q) {
      if (t.captured[q] != captured || t.start[q + 1] - t.start[q] < 2) continue;
      cairo_move_to(cr, l.map_x(t.x[t.start[q]]), l.map_y(t.y[t.start[q]]));
      for (std::size_t v = t.start[q] + 1; v < t.start[q + 1]; ++v) {
        cairo_line_to(cr, l.map_x(t.x[v]), l.map_y(t.y[v]));
      }
    }
    // Over a coloured field the tracks stay faint, so the cells under them
    // still show their colour.
    if (captured) {
      set_rgb(cr, 0xD7191C, over_field ? 0.4 : 1.0);
      cairo_set_line_width(cr, over_field ? 0.6 : 0.9);
    } else {
      set_rgb(cr, 0x555555, over_field ? 0.3 : 0.6);
      cairo_set_line_width(cr, 0.5);
    }
    cairo_stroke(cr);
  }
}

// Strokes the current path as a contour: a white halo under a black line, so
// it reads over the dark and the light end of the colour map alike.
void stroke_contour(cairo_t* cr, std::size_t k) {
  cairo_set_dash(cr, nullptr, 0, 0.0);
  set_rgb(cr, 0xFFFFFF, 0.85);
  cairo_set_line_width(cr, 3.2);
  cairo_stroke_preserve(cr);
  drawing::set_level_dash(cr, k);
  set_rgb(cr, 0x000000);
  cairo_set_line_width(cr, 1.4);
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0.0);
}

// Contours follow cell edges: a probability estimated cell by cell is one
// number for the whole cell, so the line at level L is the outline of the
// cells whose probability is L or more. Interpolating between cell centres
// would invent values the realizations never gave and pull the line off the
// cells a protection zone is made of. The unit edges are chained into
// polylines, so dashes run on round corners and the output stays small.
void trace_contour(cairo_t* cr, const suite::CaseData& cd, const std::vector<double>& p,
                   double level, const Layout& l) {
  const int64_t ncol = cd.NCOL, nrow = cd.NROW;
  auto inside = [&](int64_t c, int64_t r) {
    if (c < 0 || r < 0 || c >= ncol || r >= nrow) return false;
    const auto cell = static_cast<std::size_t>(r * ncol + c);
    return is_active(cd, cell) && p[cell] >= level;
  };
  // Lattice point (i, j) is the corner west of column i and north of row j.
  auto id = [&](int64_t i, int64_t j) { return j * (ncol + 1) + i; };
  std::vector<std::pair<int64_t, int64_t>> edges;
  for (int64_t j = 0; j <= nrow; ++j) {
    for (int64_t c = 0; c < ncol; ++c) {
      if (inside(c, j - 1) != inside(c, j)) edges.emplace_back(id(c, j), id(c + 1, j));
    }
  }
  for (int64_t r = 0; r < nrow; ++r) {
    for (int64_t i = 0; i <= ncol; ++i) {
      if (inside(i - 1, r) != inside(i, r)) edges.emplace_back(id(i, r), id(i, r + 1));
    }
  }
  std::vector<std::pair<int64_t, std::size_t>> ends;  // (point, edge), sorted
  ends.reserve(edges.size() * 2);
  for (std::size_t e = 0; e < edges.size(); ++e) {
    ends.emplace_back(edges[e].first, e);
    ends.emplace_back(edges[e].second, e);
  }
  std::sort(ends.begin(), ends.end());
  std::vector<bool> used(edges.size(), false);

  auto point = [&](int64_t pid, double& x, double& y) {
    const int64_t i = pid % (ncol + 1), j = pid / (ncol + 1);
    x = l.map_x(cd.GRID_XLEFT + static_cast<double>(i) * cd.GRID_CELL_WIDTH);
    y = l.map_y(cd.GRID_YTOP - static_cast<double>(j) * cd.GRID_CELL_WIDTH);
  };
  for (std::size_t e0 = 0; e0 < edges.size(); ++e0) {
    if (used[e0]) continue;
    used[e0] = true;
    std::vector<int64_t> chain{edges[e0].first, edges[e0].second};
    for (;;) {
      const int64_t at = chain.back();
      auto it = std::lower_bound(ends.begin(), ends.end(), std::make_pair(at, std::size_t{0}));
      std::size_t next = edges.size();
      for (; it != ends.end() && it->first == at; ++it) {
        if (!used[it->second]) {
          next = it->second;
          break;
        }
      }
      if (next == edges.size()) break;
      used[next] = true;
      chain.push_back(edges[next].first == at ? edges[next].second : edges[next].first);
    }
    const bool closed = chain.size() > 2 && chain.front() == chain.back();
    if (closed) chain.pop_back();
    // Only the corners: points within a straight run add nothing.
    double x = 0.0, y = 0.0;
    point(chain[0], x, y);
    cairo_move_to(cr, x, y);
    for (std::size_t k = 1; k < chain.size(); ++k) {
      const bool last = k + 1 == chain.size();
      if (!last && chain[k] - chain[k - 1] == chain[k + 1] - chain[k]) continue;
      point(chain[k], x, y);
      cairo_line_to(cr, x, y);
    }
    if (closed) cairo_close_path(cr);
  }
}

// The capture zone of one model run: the outline of its cells in a red that
// the colour scales do not hold, over a white halo, so it marks the zone
// without tinting a single cell of the field under it.
constexpr uint32_t kCaptureZoneColour = 0xE4003A;

void draw_capture_zone(cairo_t* cr, const suite::CaseData& cd, const std::vector<double>& zone,
                       const Layout& l) {
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  trace_contour(cr, cd, zone, 1.0, l);
  set_rgb(cr, 0xFFFFFF, 0.85);
  cairo_set_line_width(cr, 3.6);
  cairo_stroke_preserve(cr);
  set_rgb(cr, kCaptureZoneColour);
  cairo_set_line_width(cr, 1.8);
  cairo_stroke(cr);
}

void draw_boundary(cairo_t* cr, const suite::CaseData& cd, const Layout& l) {
  const std::size_t n = std::min(cd.XVERT.size(), cd.YVERT.size());
  if (n < 2) return;
  cairo_move_to(cr, l.map_x(cd.XVERT[0]), l.map_y(cd.YVERT[0]));
  for (std::size_t v = 1; v < n; ++v) cairo_line_to(cr, l.map_x(cd.XVERT[v]), l.map_y(cd.YVERT[v]));
  cairo_close_path(cr);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  set_rgb(cr, 0x000000);
  cairo_set_line_width(cr, 1.3);
  cairo_stroke(cr);
}

// A well is a ringed dot, a spring a diamond.
void draw_marker(cairo_t* cr, bool spring, double x, double y) {
  if (spring) {
    cairo_move_to(cr, x, y - kMarkerSize * 1.25);
    cairo_line_to(cr, x + kMarkerSize, y);
    cairo_line_to(cr, x, y + kMarkerSize * 1.25);
    cairo_line_to(cr, x - kMarkerSize, y);
    cairo_close_path(cr);
  } else {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y, kMarkerSize, 0.0, 2.0 * std::numbers::pi);
  }
  set_rgb(cr, 0xFFFFFF);
  cairo_fill_preserve(cr);
  set_rgb(cr, 0x000000);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
  cairo_new_sub_path(cr);
  cairo_arc(cr, x, y, 1.6, 0.0, 2.0 * std::numbers::pi);
  cairo_fill(cr);
}

void draw_axes(cairo_t* cr, const Layout& l) {
  set_rgb(cr, 0x000000);
  cairo_set_line_width(cr, 0.8);
  cairo_rectangle(cr, l.frame_x, l.frame_y, l.frame_w, l.frame_h);
  cairo_stroke(cr);
  use_font(cr, kLabelSize);
  const double bottom = l.frame_y + l.frame_h;
  for (const Tick& t : x_ticks(l)) {
    const double x = l.map_x(t.value);
    cairo_move_to(cr, x, bottom);
    cairo_line_to(cr, x, bottom + kTickLength);
    cairo_stroke(cr);
    text(cr, t.label, x, bottom + kTickLength + 4.0, 0.5, 1.0);
  }
  const std::vector<Tick> yt = y_ticks(l);
  for (const Tick& t : yt) {
    const double y = l.map_y(t.value);
    cairo_move_to(cr, l.frame_x, y);
    cairo_line_to(cr, l.frame_x - kTickLength, y);
    cairo_stroke(cr);
    text(cr, t.label, l.frame_x - kTickLength - 4.0, y, 1.0, 0.5);
  }
  use_font(cr, kAxisNameSize);
  text(cr, "x", l.frame_x + l.frame_w / 2.0, bottom + kTickLength + 32.0, 0.5, 0.0);
  const double label_w = static_cast<double>(widest_label(yt)) * kCharWidth;
  upright_text(cr, "y", l.frame_x - kTickLength - 10.0 - label_w, l.frame_y + l.frame_h / 2.0);
}

// A bar of a round length in the south-west corner of the map, on a pale
// backing so it reads over any colour.
void draw_scale_bar(cairo_t* cr, const Layout& l) {
  const double length = round_length_below((l.xmax - l.xmin) * 0.25);
  if (!(length > 0.0)) return;
  const double w = length * l.scale;
  const double x = l.frame_x + 14.0, y = l.frame_y + l.frame_h - 14.0;
  const int decimals = length >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(length) - 1e-9));
  set_rgb(cr, 0xFFFFFF, 0.85);
  cairo_rectangle(cr, x - 6.0, y - 24.0, w + 12.0, 30.0);
  cairo_fill(cr);
  set_rgb(cr, 0x000000);
  cairo_set_line_width(cr, 1.2);
  cairo_move_to(cr, x, y - 5.0);
  cairo_line_to(cr, x, y);
  cairo_line_to(cr, x + w, y);
  cairo_line_to(cr, x + w, y - 5.0);
  cairo_stroke(cr);
  use_font(cr, kLabelSize);
  text(cr, fixed_label(length, decimals), x + w / 2.0, y - 8.0, 0.5, 0.0);
}

void draw_colour_bar(cairo_t* cr, const Picture& pic, const Layout& l, const ColourScale& scale) {
  const double x = l.frame_x + l.frame_w + kBarGap;
  const double top = l.frame_y, h = l.frame_h, bottom = top + h;
  Pattern ramp(cairo_pattern_create_linear(0.0, bottom, 0.0, top));
  const std::vector<Rgb>& a = colour_anchors();
  for (std::size_t i = 0; i < a.size(); ++i) {
    cairo_pattern_add_color_stop_rgb(ramp.get(), static_cast<double>(i) / (a.size() - 1.0), a[i].r,
                                     a[i].g, a[i].b);
  }
  cairo_rectangle(cr, x, top, kBarWidth, h);
  cairo_set_source(cr, ramp.get());
  cairo_fill(cr);

  // The contour levels, in their own line styles, serve as their legend.
  if (pic.field.quantity == Quantity::probability) {
    for (std::size_t k = 0; k < pic.contours.size(); ++k) {
      const double y = bottom - pic.contours[k] * h;
      cairo_move_to(cr, x - 3.0, y);
      cairo_line_to(cr, x + kBarWidth + 3.0, y);
      stroke_contour(cr, k);
    }
  }

  set_rgb(cr, 0x000000);
  cairo_set_line_width(cr, 0.8);
  cairo_rectangle(cr, x, top, kBarWidth, h);
  cairo_stroke(cr);
  use_font(cr, kLabelSize);
  const std::vector<Tick> ticks = scale_ticks(scale);
  for (const Tick& t : ticks) {
    const double y = bottom - t.at * h;
    cairo_move_to(cr, x + kBarWidth, y);
    cairo_line_to(cr, x + kBarWidth + kTickLength, y);
    cairo_stroke(cr);
    text(cr, t.label, x + kBarWidth + kTickLength + 3.0, y, 0.0, 0.5);
  }
  use_font(cr, kAxisNameSize);
  const double label_x =
      x + kBarWidth + kTickLength + 12.0 + static_cast<double>(widest_label(ticks)) * kCharWidth;
  upright_text(cr, quantity_name(pic.field.quantity), label_x, top + h / 2.0);
}

// One row under the map naming the marker, the boundary and the tracks.
void draw_legend(cairo_t* cr, const suite::CaseData& cd, const Picture& pic, const Layout& l,
                 bool marker) {
  struct Item {
    int kind;  // 0 marker, 1 boundary, 2 captured track, 3 other track, 4 capture zone
    std::string label;
  };
  std::vector<Item> items;
  const bool spring = cd.MODEL_TYPE == 's';
  if (marker) items.push_back({0, spring ? "spring" : "well"});
  items.push_back({1, "model boundary"});
  if (pic.has_tracks) {
    items.push_back({2, spring ? "track ending in the spring" : "track ending in the well"});
    items.push_back({3, "other track"});
  }
  if (pic.has_capture_zone) {
    items.push_back({4, "capture zone of the tracked run"});
  }
  use_font(cr, kLabelSize);
  constexpr double kSample = 22.0, kSpace = 8.0, kBetween = 22.0;
  double total = 0.0;
  for (const Item& it : items) {
    cairo_text_extents_t te;
    cairo_text_extents(cr, it.label.c_str(), &te);
    total += kSample + kSpace + te.x_advance + kBetween;
  }
  total -= kBetween;
  double x = std::max(kGap, l.frame_x + (l.frame_w - total) / 2.0);
  const double y = l.height - 14.0;
  for (const Item& it : items) {
    if (it.kind == 0) {
      draw_marker(cr, spring, x + kSample / 2.0, y);
    } else {
      cairo_move_to(cr, x, y);
      cairo_line_to(cr, x + kSample, y);
      if (it.kind == 1) {
        set_rgb(cr, 0x000000);
        cairo_set_line_width(cr, 1.3);
      } else if (it.kind == 2) {
        set_rgb(cr, 0xD7191C);
        cairo_set_line_width(cr, 1.5);
      } else if (it.kind == 4) {
        set_rgb(cr, kCaptureZoneColour);
        cairo_set_line_width(cr, 1.8);
      } else {
        set_rgb(cr, 0x555555, 0.8);
        cairo_set_line_width(cr, 0.8);
      }
      cairo_stroke(cr);
    }
    set_rgb(cr, 0x000000);
    use_font(cr, kLabelSize);
    text(cr, it.label, x + kSample + kSpace, y, 0.0, 0.5);
    cairo_text_extents_t te;
    cairo_text_extents(cr, it.label.c_str(), &te);
    x += kSample + kSpace + te.x_advance + kBetween;
  }
}

// Draws the whole picture; returns 1 when the cell image cannot be had.
int draw_everything(cairo_t* cr, const suite::CaseData& cd, const Picture& pic, const Layout& l) {
  set_rgb(cr, 0xFFFFFF);
  cairo_paint(cr);
  const ColourScale scale = field_scale(cd, pic.field);

  cairo_save(cr);
  cairo_rectangle(cr, l.frame_x, l.frame_y, l.frame_w, l.frame_h);
  cairo_clip(cr);
  const int cells = draw_cells(cr, cd, pic, l, scale, cell_block(cd, pic, l));
  if (pic.has_tracks) draw_tracks(cr, pic.tracks, l, pic.field.quantity != Quantity::none);
  if (pic.field.quantity == Quantity::probability) {
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    for (std::size_t k = 0; k < pic.contours.size(); ++k) {
      trace_contour(cr, cd, pic.field.values, pic.contours[k], l);
      stroke_contour(cr, k);
    }
  }
  if (pic.has_capture_zone) draw_capture_zone(cr, cd, pic.capture_zone, l);
  draw_boundary(cr, cd, l);
  double fx = 0.0, fy = 0.0;
  const bool marker = feature_position(cd, fx, fy);
  if (marker) draw_marker(cr, cd.MODEL_TYPE == 's', l.map_x(fx), l.map_y(fy));
  draw_scale_bar(cr, l);
  cairo_restore(cr);

  draw_axes(cr, l);
  if (l.colour_bar) draw_colour_bar(cr, pic, l, scale);
  set_rgb(cr, 0x000000);
  use_font(cr, kTitleSize, true);
  text(cr, pic.title.empty() ? default_title(cd, pic) : pic.title, l.width / 2.0, 26.0, 0.5, 0.0);
  draw_legend(cr, cd, pic, l, marker);
  return cells;
}

}  // namespace

int Layout::device_width() const { return static_cast<int>(std::lround(width * device_scale)); }
int Layout::device_height() const { return static_cast<int>(std::lround(height * device_scale)); }

int drawable_case(const suite::CaseData& cd, const std::string& casefile, std::string& AMESSAGE) {
  const bool grid_ok =
      cd.NCOL >= 1 && cd.NROW >= 1 &&
      cd.IDOMAIN.size() == static_cast<std::size_t>(cd.NCOL) * static_cast<std::size_t>(cd.NROW) &&
      cd.XC.size() == static_cast<std::size_t>(cd.NCOL) &&
      cd.YC.size() == static_cast<std::size_t>(cd.NROW) && std::isfinite(cd.GRID_CELL_WIDTH) &&
      cd.GRID_CELL_WIDTH > 0.0 && std::isfinite(cd.GRID_XLEFT) && std::isfinite(cd.GRID_YTOP) &&
      std::isfinite(grid_right(cd)) && std::isfinite(grid_bottom(cd));
  if (!grid_ok) {
    AMESSAGE = "Case file " + casefile + " holds no grid that can be drawn.";
    return 1;
  }
  if (cd.NCOL > kMaxPixels || cd.NROW > kMaxPixels) {
    AMESSAGE = "The grid of case file " + casefile +
               " has more than 32767 columns or rows, too many to draw.";
    return 1;
  }
  return 0;
}

std::string default_title(const suite::CaseData& cd, const Picture& pic) {
  std::string t;
  switch (pic.field.quantity) {
    case Quantity::probability:
      t = "capture probability";
      if (!pic.threshold.empty()) t += " within " + pic.threshold;
      if (pic.has_tracks) t += ", with particle tracks";
      if (pic.has_capture_zone) t += ", capture zone outlined";
      break;
    case Quantity::conductivity:
    case Quantity::porosity:
      t = pic.field.quantity == Quantity::conductivity ? "hydraulic conductivity" : "porosity";
      t += ", realization " + std::to_string(pic.field.realization);
      if (pic.has_tracks) t += ", with particle tracks";
      break;
    case Quantity::none:
      t = pic.has_tracks ? "particle tracks" : "model grid";
      break;
  }
  const std::string model = suite::text_of(cd.MODEL_NAME);
  if (model.empty()) {
    t[0] = static_cast<char>(t[0] - 'a' + 'A');
    return t;
  }
  return model + ": " + t;
}

Layout plan_layout(const suite::CaseData& cd, const Picture& pic) {
  Layout l;
  l.colour_bar = pic.field.quantity != Quantity::none;
  l.device_scale = pic.format == Format::png ? pic.dpi / 96.0 : 0.75;
  const Extent e = model_extent(cd);
  const double ew = e.x1 - e.x0, eh = e.y1 - e.y0;

  // Margins follow the widest tick labels, taken from the extent before the
  // frame is fitted: close enough for spacing.
  Layout probe;
  probe.xmin = e.x0;
  probe.xmax = e.x1;
  probe.ymin = e.y0;
  probe.ymax = e.y1;
  probe.frame_w = pic.width * 0.7;
  probe.frame_h = probe.frame_w * eh / ew;
  const double left = kGap + 16.0 + 6.0 + kTickLength +
                      static_cast<double>(widest_label(y_ticks(probe))) * kCharWidth;
  double right = 20.0;
  if (l.colour_bar) {
    const std::size_t bar_label = widest_label(scale_ticks(field_scale(cd, pic.field)));
    right = kBarGap + kBarWidth + kTickLength + 3.0 + static_cast<double>(bar_label) * kCharWidth +
            10.0 + 14.0 + kGap;
  }

  l.width = pic.width;
  l.frame_x = left;
  l.frame_y = kTitleBand;
  l.frame_w = std::max(40.0, pic.width - left - right);
  if (pic.height > 0) {
    l.height = pic.height;
    l.frame_h = std::max(40.0, pic.height - kTitleBand - kBottomBand);
    l.scale = std::min(l.frame_w / ew, l.frame_h / eh);
  } else {
    l.scale = l.frame_w / ew;
    // A long, narrow domain would give a picture many times taller than wide.
    const double tallest = 1.5 * pic.width;
    if (eh * l.scale > tallest) l.scale = tallest / eh;
    l.height = static_cast<int>(std::ceil(kTitleBand + eh * l.scale + kBottomBand));
    l.frame_h = l.height - kTitleBand - kBottomBand;
  }
  // The frame is filled at one scale in x and y: the extent grows about its
  // centre in the direction that has room to spare.
  const double cx = (e.x0 + e.x1) / 2.0, cy = (e.y0 + e.y1) / 2.0;
  l.xmin = cx - l.frame_w / l.scale / 2.0;
  l.xmax = cx + l.frame_w / l.scale / 2.0;
  l.ymin = cy - l.frame_h / l.scale / 2.0;
  l.ymax = cy + l.frame_h / l.scale / 2.0;
  return l;
}

int draw_picture(const std::string& outfile, const suite::CaseData& cd, const Picture& pic,
                 std::string& AMESSAGE) {
  const Layout l = plan_layout(cd, pic);
  if (pic.format == Format::png &&
      (l.device_width() > kMaxPixels || l.device_height() > kMaxPixels)) {
    AMESSAGE = "The picture would be " + std::to_string(l.device_width()) + " x " +
               std::to_string(l.device_height()) +
               " pixels, more than 32767 a side; choose a smaller size or resolution.";
    return 1;
  }
  // A PNG is as many pixels as the layout says; a vector picture keeps the
  // physical size in points.
  const double w = pic.format == Format::png ? l.device_width() : l.width * l.device_scale;
  const double h = pic.format == Format::png ? l.device_height() : l.height * l.device_scale;
  drawing::Canvas canvas;
  if (canvas.open(outfile, pic.format, w, h, AMESSAGE) != 0) return 1;
  cairo_scale(canvas.cr(), l.device_scale, l.device_scale);
  if (draw_everything(canvas.cr(), cd, pic, l) != 0) {
    AMESSAGE = "Memory allocation error.";
    return 1;
  }
  return canvas.finish(AMESSAGE);
}

}  // namespace drawmap
