/*
 * Writes Canvas pictures to files and supplies small Cairo drawing helpers. A PNG is drawn into an
 * in-memory image and its file is opened only in finish(), while an SVG or PDF file is opened in
 * open() and fed by write_to_sink as Cairo produces bytes. The FileSink keeps the first failure
 * and its errno, and close_sink adds flush and close errors to that record, so finish() can give
 * the system's reason. On any failure discard() drops context and surface, then closes and removes
 * a file this canvas created. Calls go open(), drawing through cr(), then finish().
 */
#include "drawing/canvas.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <fontconfig/fontconfig.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <vector>

namespace drawing {

namespace {

// Cairo hands over the file's bytes in pieces; the first piece that does not
// reach the file fails the picture, with the system's reason kept.
cairo_status_t write_to_sink(void* closure, const unsigned char* data, unsigned int length) {
  auto* sink = static_cast<FileSink*>(closure);
  // After one failed piece every later piece is refused, so no bytes follow a gap.
  if (sink->failed || !sink->f) return CAIRO_STATUS_WRITE_ERROR;
  // Cleared so a short write that sets no errno is kept as 0, which cannot_write reports without a
  // reason.
  errno = 0;
  if (std::fwrite(data, 1, length, sink->f.get()) != length) {
    sink->failed = true;
    sink->error = errno;
    return CAIRO_STATUS_WRITE_ERROR;
  }
  return CAIRO_STATUS_SUCCESS;
}

// A full disk may show only when the last buffer goes out or at the close.
void close_sink(FileSink& sink) {
  if (!sink.f) return;
  errno = 0;
  if (std::fflush(sink.f.get()) != 0 || std::ferror(sink.f.get()) != 0) {
    // Only the first failure's errno is kept; a later flush or close error does not overwrite it.
    if (!sink.failed) sink.error = errno;
    sink.failed = true;
  }
  errno = 0;
  // release() hands the FILE to fclose so the owning pointer does not close it again.
  if (std::fclose(sink.f.release()) != 0) {
    if (!sink.failed) sink.error = errno;
    sink.failed = true;
  }
}

}  // namespace

std::string cannot_write(const std::string& file, int error) {
  // Error 0 gives "Cannot write to file a.svg."; a nonzero errno appends the system's text after a
  // colon.
  if (error == 0) return "Cannot write to file " + file + ".";
  return "Cannot write to file " + file + ": " + std::strerror(error) + ".";
}

Canvas::~Canvas() {
  if (!done_) discard();
}

void Canvas::discard() {
  // Whatever Cairo still writes on the way out (an unfinished vector surface
  // completes itself when destroyed) goes nowhere.
  if (sink_) sink_->failed = true;
  // Context and surface go before the file closes, because destroying a vector surface may still
  // write through the sink.
  cr_.reset();
  surface_.reset();
  if (sink_) sink_->f.reset();
  // Only a file this canvas created is removed; a PNG whose drawing failed never opened one, so an
  // existing file of that name stays.
  if (started_ && sink_) std::remove(sink_->name.c_str());
  started_ = false;
}

int Canvas::open(const std::string& file, Format format, double width, double height,
                 std::string& AMESSAGE) {
  format_ = format;
  sink_ = std::make_unique<FileSink>();
  sink_->name = file;
  if (format == Format::png) {
    // Sizes are rounded to whole pixels: 640.4 x 480.6 gives 640 x 481.
    surface_.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24,
                                              static_cast<int>(std::lround(width)),
                                              static_cast<int>(std::lround(height))));
  } else {
    errno = 0;
    sink_->f = suite::open_file(file, "wb");
    if (!sink_->f) {
      AMESSAGE = cannot_write(file, errno);
      return 1;
    }
    started_ = true;
    if (format == Format::svg) {
      surface_.reset(
          cairo_svg_surface_create_for_stream(write_to_sink, sink_.get(), width, height));
    } else {
      surface_.reset(
          cairo_pdf_surface_create_for_stream(write_to_sink, sink_.get(), width, height));
      // No creation date: the same inputs give the same file, as a PNG does.
      cairo_pdf_surface_set_metadata(surface_.get(), CAIRO_PDF_METADATA_CREATE_DATE, "");
    }
  }
  const cairo_status_t created = cairo_surface_status(surface_.get());
  if (created != CAIRO_STATUS_SUCCESS) {
    // Other creation failures read as write errors, with the sink's errno if a write already
    // failed.
    AMESSAGE = created == CAIRO_STATUS_NO_MEMORY ? "Memory allocation error."
                                                 : cannot_write(file, sink_->error);
    discard();
    return 1;
  }
  cr_.reset(cairo_create(surface_.get()));
  if (cairo_status(cr_.get()) != CAIRO_STATUS_SUCCESS) {
    AMESSAGE = "Memory allocation error.";
    discard();
    return 1;
  }
  return 0;
}

int Canvas::finish(std::string& AMESSAGE) {
  // Needs a successful open(): cr_ and sink_ are used unchecked.
  const cairo_status_t drawn = cairo_status(cr_.get());
  // A vector file that met a full disk while being drawn fails as a write.
  if (drawn != CAIRO_STATUS_SUCCESS && !sink_->failed) {
    AMESSAGE =
        drawn == CAIRO_STATUS_NO_MEMORY
            ? "Memory allocation error."
            : "Error in drawing the picture: " + std::string(cairo_status_to_string(drawn)) + ".";
    discard();
    return 1;
  }
  cr_.reset();
  cairo_status_t written = CAIRO_STATUS_SUCCESS;
  if (format_ == Format::png) {
    errno = 0;
    sink_->f = suite::open_file(sink_->name, "wb");
    if (!sink_->f) {
      AMESSAGE = cannot_write(sink_->name, errno);
      discard();
      return 1;
    }
    started_ = true;
    written = cairo_surface_write_to_png_stream(surface_.get(), write_to_sink, sink_.get());
  } else {
    // A vector file is written as it is drawn and completed here.
    cairo_surface_finish(surface_.get());
    written = cairo_surface_status(surface_.get());
  }
  // Closed before judging the result, so a full disk seen only at flush or close still fails the
  // picture.
  close_sink(*sink_);
  if (sink_->failed || written != CAIRO_STATUS_SUCCESS) {
    // Out of memory is named only when no write failed; a failed write wins.
    AMESSAGE = written == CAIRO_STATUS_NO_MEMORY && !sink_->failed
                   ? "Memory allocation error."
                   : cannot_write(sink_->name, sink_->error);
    discard();
    return 1;
  }
  surface_.reset();
  // Keeps the destructor from removing the finished file.
  done_ = true;
  return 0;
}

void set_rgb(cairo_t* cr, uint32_t hex, double alpha) {
  // 0x336699 gives 0.2, 0.4, 0.6.
  cairo_set_source_rgba(cr, ((hex >> 16) & 0xFF) / 255.0, ((hex >> 8) & 0xFF) / 255.0,
                        (hex & 0xFF) / 255.0, alpha);
}

void set_level_dash(cairo_t* cr, std::size_t k) {
  static const std::vector<std::vector<double>> dashes = {
      {}, {6.0, 3.0}, {1.5, 2.5}, {7.0, 2.5, 1.5, 2.5}};
  // k wraps over the four patterns: k 5 is dashed; the empty pattern turns dashing off.
  const std::vector<double>& d = dashes[k % dashes.size()];
  cairo_set_dash(cr, d.data(), static_cast<int>(d.size()), 0.0);
}

void use_font(cairo_t* cr, double size, bool bold) {
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
}

void text(cairo_t* cr, const std::string& s, double x, double y, double ax, double ay) {
  cairo_text_extents_t te;
  cairo_text_extents(cr, s.c_str(), &te);
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  // The capital height is taken as 72% of the ascent; ay 1 moves the baseline down by it, and ax
  // 0.5 with an advance of 40 starts the text 20 left of x.
  const double cap = fe.ascent * 0.72;
  cairo_move_to(cr, x - te.x_advance * ax, y + cap * ay);
  cairo_show_text(cr, s.c_str());
}

void upright_text(cairo_t* cr, const std::string& s, double x, double y) {
  cairo_save(cr);
  cairo_translate(cr, x, y);
  // In Cairo's y-down space a negative quarter turn is anticlockwise; save and restore keep the
  // caller's transform.
  cairo_rotate(cr, -std::numbers::pi / 2.0);
  text(cr, s, 0.0, 0.0, 0.5, 0.5);
  cairo_restore(cr);
}

double text_width(cairo_t* cr, const std::string& s) {
  cairo_text_extents_t te;
  cairo_text_extents(cr, s.c_str(), &te);
  // The advance, not the ink width, matching how text() aligns.
  return te.x_advance;
}

ReleaseGraphics::~ReleaseGraphics() {
  // Cairo's reset needs every surface and context already destroyed, so this object must outlive
  // all canvases.
  cairo_debug_reset_static_data();
  FcFini();
}

}  // namespace drawing
