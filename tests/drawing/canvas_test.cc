// The picture writer: every format written whole and recognisable, and a
// picture that does not fit on the disk reported with the file and the
// system's reason, never left behind half written.
#include "drawing/canvas.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/e2e/small_disk.h"

namespace {

namespace fs = std::filesystem;

// The font caches go back when the tests end, as at the end of a program,
// so the leak checker sees only what the tests themselves kept.
class FontCaches : public testing::Environment {
 public:
  void TearDown() override { const drawing::ReleaseGraphics release; }
};
testing::Environment* const kFontCaches = testing::AddGlobalTestEnvironment(new FontCaches);

struct FormatCase {
  const char* name;
  drawing::Format format;
  std::string magic;  // how the file starts
};

const FormatCase kFormats[] = {
    {"pic.png", drawing::Format::png, "\x89PNG"},
    {"pic.svg", drawing::Format::svg, "<?xml"},
    {"pic.pdf", drawing::Format::pdf, "%PDF-"},
};

// A picture no encoder squeezes into a few kilobytes: a thousand small
// squares of scattered greys, each with a label.
void draw_busy(cairo_t* cr) {
  unsigned state = 12345;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return (state >> 8) & 0xFFFF;
  };
  drawing::use_font(cr, 7.0);
  for (int i = 0; i < 1000; ++i) {
    const double x = (i % 40) * 10.0, y = (i / 40) * 10.0;
    const uint32_t grey = next() & 0xFF;
    drawing::set_rgb(cr, (grey << 16) | ((next() & 0xFF) << 8) | grey);
    cairo_rectangle(cr, x, y, 9.0, 9.0);
    cairo_fill(cr);
    drawing::set_rgb(cr, 0x000000);
    drawing::text(cr, std::to_string(next()), x, y + 8.0, 0.0, 0.0);
  }
}

std::string head_of(const fs::path& p, std::size_t n) {
  std::ifstream in(p, std::ios::binary);
  std::string s(n, '\0');
  in.read(s.data(), static_cast<std::streamsize>(n));
  s.resize(static_cast<std::size_t>(in.gcount()));
  return s;
}

TEST(Canvas, EveryFormatIsWrittenWhole) {
  const fs::path dir = fs::temp_directory_path() / ("canvas-test-" + std::to_string(getpid()));
  fs::create_directories(dir);
  for (const FormatCase& f : kFormats) {
    SCOPED_TRACE(f.name);
    const std::string file = (dir / f.name).string();
    drawing::Canvas canvas;
    std::string message;
    ASSERT_EQ(canvas.open(file, f.format, 400.0, 250.0, message), 0) << message;
    draw_busy(canvas.cr());
    ASSERT_EQ(canvas.finish(message), 0) << message;
    EXPECT_EQ(head_of(file, f.magic.size()), f.magic);
  }
  fs::remove_all(dir);
}

TEST(Canvas, AFullDiskIsReportedWithTheSystemsReasonAndLeavesNoFile) {
  const fs::path dir = fs::temp_directory_path() / ("canvas-full-" + std::to_string(getpid()));
  fs::create_directories(dir);
  {
    e2e::SmallDisk disk(dir / "disk", 2 * e2e::SmallDisk::kPage);
    if (!disk.mounted()) {
      fs::remove_all(dir);
      GTEST_SKIP() << disk.why_not();
    }
    for (const FormatCase& f : kFormats) {
      SCOPED_TRACE(f.name);
      const std::string file = (disk.path() / f.name).string();
      drawing::Canvas canvas;
      std::string message;
      ASSERT_EQ(canvas.open(file, f.format, 400.0, 250.0, message), 0) << message;
      draw_busy(canvas.cr());
      EXPECT_EQ(canvas.finish(message), 1);
      EXPECT_EQ(message, "Cannot write to file " + file + ": No space left on device.");
      EXPECT_FALSE(fs::exists(file));
    }
  }
  fs::remove_all(dir);
}

TEST(Canvas, APictureDroppedBeforeItIsFinishedLeavesNoFile) {
  const fs::path dir = fs::temp_directory_path() / ("canvas-drop-" + std::to_string(getpid()));
  fs::create_directories(dir);
  {
    drawing::Canvas canvas;
    std::string message;
    ASSERT_EQ(canvas.open((dir / "pic.pdf").string(), drawing::Format::pdf, 100, 100, message), 0);
    draw_busy(canvas.cr());
  }
  EXPECT_FALSE(fs::exists(dir / "pic.pdf"));
  drawing::Canvas canvas;
  std::string message;
  EXPECT_EQ(canvas.open((dir / "no" / "pic.svg").string(), drawing::Format::svg, 100, 100, message),
            1);
  EXPECT_EQ(message, "Cannot write to file " + (dir / "no" / "pic.svg").string() +
                         ": No such file or directory.");
  fs::remove_all(dir);
}

}  // namespace
