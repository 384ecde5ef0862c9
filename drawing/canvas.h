// Pictures drawn through Cairo and written as PNG, SVG or PDF files, for
// every program of the suite that draws: the surface of the format, owned
// Cairo objects, the text helpers, and a file writer that checks every byte.
//
// A picture is drawn in whatever units the caller scales the context to; the
// canvas only knows the size of the output in device units: pixels of a PNG,
// points of an SVG or PDF.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "common/console.h"

namespace drawing {

enum class Format { png, svg, pdf };

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const noexcept { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* c) const noexcept { cairo_destroy(c); }
};
struct PatternDeleter {
  void operator()(cairo_pattern_t* p) const noexcept { cairo_pattern_destroy(p); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;
using Pattern = std::unique_ptr<cairo_pattern_t, PatternDeleter>;

// Where Cairo's bytes go: the open file and the first failure of a write,
// with the system's error number.
struct FileSink {
  std::string name;
  suite::FilePtr f;
  bool failed = false;
  int error = 0;  // errno of the first failure; 0 when the system gave none
};

// One picture file being drawn. Nothing counts as written until finish()
// says so: a canvas dropped before that, or whose finish() failed, removes
// the file it started, so an incomplete picture never stays behind under
// its name.
class Canvas {
 public:
  Canvas() = default;
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  ~Canvas();

  // Starts the picture. A PNG is drawn into an image of width x height
  // pixels (rounded) and written by finish(); an SVG or PDF of width x
  // height points goes to the file as it is drawn. Returns 0, or 1 with
  // "Cannot write to file {file}: {reason}." or "Memory allocation error."
  int open(const std::string& file, Format format, double width, double height,
           std::string& AMESSAGE);

  // The context to draw with; valid from a successful open() on.
  cairo_t* cr() const { return cr_.get(); }

  // Checks the drawing, then writes (PNG) or completes (SVG, PDF) the file
  // and closes it, every write checked. Returns 0, or 1 with the reason.
  int finish(std::string& AMESSAGE);

 private:
  void discard();

  Format format_ = Format::png;
  std::unique_ptr<FileSink> sink_;
  Surface surface_;
  Context cr_;
  bool started_ = false;  // a file of this name was created
  bool done_ = false;
};

// The message of a file that could not be written, with the system's reason
// where there is one.
std::string cannot_write(const std::string& file, int error);

// Source colour from 0xRRGGBB.
void set_rgb(cairo_t* cr, uint32_t hex, double alpha = 1.0);

// Dash pattern of the k-th probability level of a picture (from 0, lowest
// first): solid, dashed, dotted, dash-dot, then again.
void set_level_dash(cairo_t* cr, std::size_t k);

// The sans-serif face of every picture, at the given size.
void use_font(cairo_t* cr, double size, bool bold = false);

// Text placed by a point: ax 0, 0.5 or 1 puts the point at its left end,
// middle or right end; ay 0 on its baseline, 0.5 at the middle of its
// capitals, 1 at their top.
void text(cairo_t* cr, const std::string& s, double x, double y, double ax, double ay);

// Text turned a quarter anticlockwise, centred on the point.
void upright_text(cairo_t* cr, const std::string& s, double x, double y);

// Width of a text in the current font.
double text_width(cairo_t* cr, const std::string& s);

// Cairo and fontconfig keep their font caches for the life of the process;
// a program that draws hands them back at its end, on every path, so a leak
// checker sees only the program's own memory.
struct ReleaseGraphics {
  ReleaseGraphics() = default;
  ReleaseGraphics(const ReleaseGraphics&) = delete;
  ReleaseGraphics& operator=(const ReleaseGraphics&) = delete;
  ~ReleaseGraphics();
};

}  // namespace drawing
