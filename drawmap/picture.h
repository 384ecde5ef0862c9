// DRAWMAP's picture: the layout of a map of one case with its layers, and
// the drawing of it through Cairo as a PNG, SVG or PDF file.
//
// Layout works in units of a pixel at 96 dpi. A PNG has dpi / 96 pixels per
// unit; an SVG or PDF is drawn in points (0.75 per unit), so a picture keeps
// its physical size in every format.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/casefile.h"
#include "drawing/canvas.h"

namespace drawmap {

using drawing::Format;

// The one layer of cell values a picture can show in colour.
enum class Quantity { none, probability, conductivity, porosity };

struct CellField {
  Quantity quantity = Quantity::none;
  std::vector<double> values;  // NCOL x NROW in grid order; inactive cells unused
  int32_t realization = 0;     // of a conductivity or porosity field
};

// Particle tracks in map coordinates: particle q owns the vertices
// start[q] .. start[q + 1] - 1 of x and y.
struct TrackLines {
  std::vector<double> x, y;
  std::vector<std::size_t> start{0};
  std::vector<uint8_t> captured;  // 1 for a track ending in the well or spring cell
  std::size_t count() const { return captured.size(); }
};

struct Picture {
  Format format = Format::png;
  int width = 900;               // layout units
  int height = 0;                // 0: what the map needs at the given width
  int dpi = 96;                  // PNG only
  std::string title;             // empty: the default title
  std::string threshold;         // travel-time threshold, named in the default title
  std::vector<double> contours;  // probability levels, ascending
  CellField field;
  bool has_tracks = false;
  TrackLines tracks;
  // The capture zone of one model run, outlined over the field: 1 in the
  // cells whose particle the well or spring captures (NCOL x NROW values).
  bool has_capture_zone = false;
  std::vector<double> capture_zone;
};

// Where everything goes, in layout units; model coordinates grow east and
// north, layout units right and down.
struct Layout {
  int width = 0, height = 0;                                          // the whole picture
  double frame_x = 0.0, frame_y = 0.0, frame_w = 0.0, frame_h = 0.0;  // the map
  double xmin = 0.0, xmax = 0.0, ymin = 0.0, ymax = 0.0;              // model extent of the frame
  double scale = 1.0;         // layout units per model length unit
  double device_scale = 1.0;  // PNG pixels or PDF/SVG points per layout unit
  bool colour_bar = false;

  double map_x(double x) const { return frame_x + (x - xmin) * scale; }
  double map_y(double y) const { return frame_y + (ymax - y) * scale; }
  // Size of the output in device units (pixels of a PNG).
  int device_width() const;
  int device_height() const;
};

// Lays out the picture of the case; the case must hold a grid that can be
// drawn (see drawable_case).
Layout plan_layout(const suite::CaseData& cd, const Picture& pic);

// Returns 0 when the case data describe a grid the picture can show, or 1
// with the reason in AMESSAGE.
int drawable_case(const suite::CaseData& cd, const std::string& casefile, std::string& AMESSAGE);

// The title a picture gets when the user gives none.
std::string default_title(const suite::CaseData& cd, const Picture& pic);

// Draws the picture and writes it to outfile in pic.format. Returns 0, or 1
// with the reason in AMESSAGE.
int draw_picture(const std::string& outfile, const suite::CaseData& cd, const Picture& pic,
                 std::string& AMESSAGE);

// Largest PNG side Cairo can hold, in pixels.
inline constexpr int kMaxPixels = 32767;

}  // namespace drawmap
