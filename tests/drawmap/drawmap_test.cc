// DRAWMAP end to end: pictures of a hand-made case read back through Cairo's
// own PNG reader and checked at known cells, the vector formats checked for
// form, and every fault of the command line and the input files.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/casefile.h"
#include "drawing/colour_scale.h"
#include "drawmap/picture.h"
#include "tests/e2e/harness.h"
#include "tests/mapping/fixtures.h"
#include "tests/selvirn/track_bytes.h"

namespace {

// Expected colours as 0xRRGGBB, compared with pixels whose alpha byte rgb() strips. kBottom and
// kTop equal pixel_at(0) and pixel_at(1) without that byte.
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBottom = 0x440154;  // the colour of 0
constexpr uint32_t kTop = 0xFDE725;     // the colour of 1
// The colour expected for a track that ends in the well's cell.
constexpr uint32_t kCapturedTrack = 0xD7191C;

// Cairo's ARGB32 pixels carry alpha in the top byte. Masking it off lets opaque pixels compare
// with plain RGB constants.
uint32_t rgb(uint32_t argb) { return argb & 0xFFFFFF; }

// The small case of the mapping tests: three columns, two rows, cells 10
// wide from (1000, 5000); cells (1,1) and (3,2) inactive. The well stands
// on the corner of cells (2,1), (3,1), (2,2) and (3,2), so its marker covers
// none of the cell centres the pictures are checked at.
struct Case {
  // Each Case owns its own work folder, so no test sees another test's files.
  e2e::Workdir dir;
  suite::CaseData cd = mapfix::small_case();
  // The well moves before the case file is written, because drawmap reads the written file, not
  // cd. Tests that change cd afterwards must write case.bin again, as the track tests do.
  Case() {
    cd.WELL_X = 1020.0;
    cd.WELL_Y = 4990.0;
    mapfix::write_case(dir, "case.bin", cd);
  }
  // Prepends the case file, so callers pass only the output name and the layers.
  e2e::RunResult run(std::vector<std::string> args) const {
    args.insert(args.begin(), {"case.bin"});
    return dir.run("drawmap", args);
  }
};

// Probabilities in grid order: cell (1,1) is inactive and holds 0, as
// MIRVOTH writes it; so does (3,2).
const char* const kProbabilities =
    "0.00000000\n1.00000000\n0.00000000\n0.500000000\n"
    "0.250000000\n0.00000000\n";

// A CSV file with realizations 4 and 7 whose fields differ, so that a
// picture shows which column and which block was read: realization 7 has
// conductivities 1, 10, 100, 1000 and porosities 0.4, 0.3, 0.2, 0.1 in the
// active cells 2, 3, 4, 5.
std::string property_csv(const std::string& k7 = "1") {
  // The header names realizations 4 and 7 as the two value columns.
  std::string s = "Variable,4,7\n";
  for (int v = 1; v <= 5; ++v) s += "head" + std::to_string(v) + ",12.5,12.5\n";
  // Realization 4's conductivities 5 to 8 differ from realization 7's, so a picture drawn from the
  // wrong column shows different colours.
  const char* k[] = {"5,", "6,", "7,", "8,"};
  const std::string k7s[] = {k7, "10", "100", "1000"};
  const char* p7[] = {"0.4", "0.3", "0.2", "0.1"};
  for (int q = 0; q < 4; ++q) s += "kcell" + std::to_string(q + 2) + "," + k[q] + k7s[q] + "\n";
  for (int q = 0; q < 4; ++q) s += "pcell" + std::to_string(q + 2) + ",0.25," + p7[q] + "\n";
  return s + "drawdown,1.5,1.5\nobs_wflow,500,500\n";
}

// A CSV file of another well case, realizations 4 and 7: nvert vertices and
// the given active cells, in the layout the generator writes.
std::string other_case_csv(int nvert, const std::vector<int>& cells) {
  // The same layout as property_csv, but with any vertex count and cell list. Any count other than
  // the small case's 5 vertices and cells 2 to 5 moves the row names away from the lines where
  // drawmap expects them, and the fit faults below rely on this.
  std::string s = "Variable,4,7\n";
  for (int v = 1; v <= nvert; ++v) s += "head" + std::to_string(v) + ",12.5,12.5\n";
  for (int n : cells) s += "kcell" + std::to_string(n) + ",5,10\n";
  for (int n : cells) s += "pcell" + std::to_string(n) + ",0.25,0.3\n";
  return s + "drawdown,1.5,1.5\nobs_wflow,500,500\n";
}

// A picture read back through Cairo.
struct Png {
  // The pixels are stored row by row with no stride padding, so at(x, y) reads index y * width +
  // x.
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

Png read_png(const e2e::Workdir& dir, const std::string& name) {
  Png png;
  // A missing or unreadable file gives a surface whose status is not success. The Png then stays 0
  // x 0, and Drawn::ok() fails instead of pixels being read.
  cairo_surface_t* s = cairo_image_surface_create_from_png(dir.file(name).c_str());
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    png.width = cairo_image_surface_get_width(s);
    png.height = cairo_image_surface_get_height(s);
    // The image is copied row by row because Cairo's stride may exceed width * 4 bytes.
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    for (int y = 0; y < png.height; ++y) {
      const auto* row =
          reinterpret_cast<const uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
      png.pixels.insert(png.pixels.end(), row, row + png.width);
    }
  }
  // The surface is destroyed whether or not the read succeeded.
  cairo_surface_destroy(s);
  return png;
}

// DRAWMAP run on the case into pic.png at the picture's width and
// resolution, its PNG read back, and the layout the program used for it.
struct Drawn {
  e2e::RunResult run;
  drawmap::Layout layout;
  Png png;

  // The run must succeed, and the PNG must be exactly the device size that plan_layout computes
  // for the same case and picture. Only then are the pixel lookups through the layout valid.
  bool ok() const {
    return run.status == 0 && png.width == layout.device_width() &&
           png.height == layout.device_height();
  }
  // The pixel under a point of the model, and under the centre of a cell.
  uint32_t at(double x, double y) const {
    // Model coordinates become layout units through map_x and map_y, then device pixels through
    // device_scale. floor picks the pixel that contains the point.
    const int px = static_cast<int>(std::floor(layout.map_x(x) * layout.device_scale));
    const int py = static_cast<int>(std::floor(layout.map_y(y) * layout.device_scale));
    return rgb(png.at(px, py));
  }
  // Columns and rows count from 1. XC holds the centres by column and YC by row.
  uint32_t cell(const suite::CaseData& cd, int col, int row) const {
    return at(cd.XC[col - 1], cd.YC[row - 1]);
  }
};

// The picture's width and dpi go both onto the command line and into plan_layout. Callers must
// also set in pic whatever else changes the layout (the field, its values, the track and zone
// flags) to match the layers they pass, or the lookups land on the wrong pixels.
Drawn draw(const Case& c, const drawmap::Picture& pic, std::vector<std::string> layers) {
  layers.insert(layers.begin(), "pic.png");
  for (const std::string& a : {std::string("--width"), std::to_string(pic.width),
                               std::string("--dpi"), std::to_string(pic.dpi)}) {
    layers.push_back(a);
  }
  Drawn d;
  // The program runs first, then the layout is planned on its own here and pic.png is read back.
  d.run = c.run(layers);
  d.layout = drawmap::plan_layout(c.cd, pic);
  d.png = read_png(c.dir, "pic.png");
  return d;
}

// The screen of a completed run that reads the case file, then one input.
std::string completed_run(std::string_view reading, std::string_view read_ok) {
  // The expected screen: the banner, the case file's two lines, a blank line, the two lines of the
  // given input, another blank line and the written line.
  return e2e::banner("DRAWMAP") +
         e2e::screen({" - reading file case.bin...", " - file case.bin read ok.", "", reading,
                      read_ok, "", " - file pic.png written ok."});
}

TEST(DrawmapPicture, ProbabilityCellsTakeTheEndsOfTheColourMapAndInactiveCellsStayBlank) {
  // At 96 and 192 dpi the PNG width scales with the resolution: 500 * 192 / 96 = 1000 pixels.
  for (int dpi : {96, 192}) {
    SCOPED_TRACE(dpi);
    Case c;
    c.dir.write("prob.txt", kProbabilities);
    drawmap::Picture pic;
    pic.width = 500;
    pic.dpi = dpi;
    pic.field.quantity = drawmap::Quantity::probability;
    const Drawn d = draw(c, pic, {"--probability", "prob.txt", "--contours", "0.5"});
    ASSERT_TRUE(d.ok()) << d.run.out;
    EXPECT_EQ(d.run.out, completed_run(" - reading file prob.txt...", " - file prob.txt read ok."));
    EXPECT_EQ(d.png.width, 500 * dpi / 96);
    // Cell (1,1) stays white, though prob.txt gives 0 there, which would otherwise draw as
    // kBottom.
    EXPECT_EQ(d.cell(c.cd, 1, 1), kWhite);  // inactive, though the array says 0
    EXPECT_EQ(d.cell(c.cd, 2, 1), kTop);
    EXPECT_EQ(d.cell(c.cd, 3, 1), kBottom);
    // The values between the ends take pixel_at's colour for the value itself: 0.5 for (1,2) and
    // 0.25 for (2,2), from the fourth and fifth lines of kProbabilities.
    EXPECT_EQ(d.cell(c.cd, 1, 2), rgb(drawing::pixel_at(0.5)));
    EXPECT_EQ(d.cell(c.cd, 2, 2), rgb(drawing::pixel_at(0.25)));
    EXPECT_EQ(d.cell(c.cd, 3, 2), kWhite);
    // Outside the grid, within the map frame: background.
    EXPECT_EQ(d.at(1000.0 - 0.4, 4990.0), kWhite);
    // The 0.5 contour runs along the cell edges: black on the edge between
    // (2,1) at 1 and (3,1) at 0, away from any corner (at 192 dpi the line
    // is wide enough to cover a whole pixel wherever it falls).
    if (dpi == 192) {
      // Cells are 10 wide from x 1000, so x 1020 is the edge between columns 2 and 3. Row 1 spans
      // y 5000 down to 4990, so 4996 lies on that edge but away from the corner at 4990.
      EXPECT_EQ(d.at(1020.0, 4996.0), 0x000000u);
    }
  }
}

TEST(DrawmapPicture, PropertyOfTheChosenRealizationFromItsOwnBlock) {
  Case c;
  c.dir.write("st.csv", property_csv());
  // Row names are checked in any letter case, in quotes or not.
  std::string named = property_csv();
  // Only the letter case or the quoting of two row names changes, so both files must draw the same
  // picture.
  named.replace(named.find("kcell3"), 6, "KCell3");
  named.replace(named.find("pcell4"), 6, "'pcell4'");
  c.dir.write("named.csv", named);
  const struct {
    const char* quantity;
    drawmap::Quantity field;
    std::vector<double> values;  // of realization 7, in grid order
    double at[4];                // place on the colour map of cells (2,1), (3,1), (1,2), (2,2)
  } cases[] = {
      {"k",
       drawmap::Quantity::conductivity,
       {0, 1, 10, 100, 1000, 0},
       {0.0, 1.0 / 3.0, 2.0 / 3.0, 1.0}},  // logarithmic
      {"por",
       drawmap::Quantity::porosity,
       {0, 0.4, 0.3, 0.2, 0.1, 0},
       {1.0, 2.0 / 3.0, 1.0 / 3.0, 0.0}},  // linear
  };
  // Realization 7's conductivities 1, 10, 100 and 1000 on a logarithmic scale land at 0, 1/3, 2/3
  // and 1. Its porosities 0.4 down to 0.1 on a linear scale from 0.1 to 0.4 land at 1 down to 0.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.quantity);
    drawmap::Picture pic;
    pic.width = 400;
    pic.field.quantity = k.field;
    // pic.field.values must match what drawmap reads, or the layout planned here would get a
    // different colour-bar margin from the drawn one.
    pic.field.values = k.values;  // the colour bar's labels set the margin
    for (const std::string file : {"st.csv", "named.csv"}) {
      SCOPED_TRACE(file);
      const Drawn d = draw(c, pic, {"--property", file, k.quantity, "7"});
      ASSERT_TRUE(d.ok()) << d.run.out;
      EXPECT_EQ(d.run.out, completed_run(" - reading CSV file " + file + "...",
                                         " - file " + file + " read ok."));
      const int cells[4][2] = {{2, 1}, {3, 1}, {1, 2}, {2, 2}};
      for (int q = 0; q < 4; ++q) {
        EXPECT_EQ(d.cell(c.cd, cells[q][0], cells[q][1]), rgb(drawing::pixel_at(k.at[q])))
            << "cell " << q;
      }
      // Inactive (1,1) stays white on either scale.
      EXPECT_EQ(d.cell(c.cd, 1, 1), kWhite);
    }
  }
}

TEST(DrawmapPicture, CapturedTracksInTheirColourOthersGrey) {
  Case c;
  c.cd.FEATURE_COL = 2;  // the well's cell, global number 2
  c.cd.FEATURE_ROW = 1;
  // case.bin is written again because FEATURE_COL and FEATURE_ROW changed after the constructor
  // wrote it.
  mapfix::write_case(c.dir, "case.bin", c.cd);
  using selvirn_test::TrackRecord;
  // Coordinates from the grid's lower-left corner (1000, 4980): particle 2,
  // released in cell (3,1), runs along row 1 into the well's cell and ends
  // there; particle 4, released in cell (2,2), runs along row 2 and ends
  // in cell (1,2).
  c.dir.write("tracks.bin", selvirn_test::track_file({
                                TrackRecord{2, 3, 1, 25.0, 15.0},
                                TrackRecord{2, 2, 3, 15.0, 15.0},
                                TrackRecord{4, 5, 1, 12.0, 5.0},
                                TrackRecord{4, 4, 3, 3.0, 5.0},
                            }));
  drawmap::Picture pic;
  pic.width = 400;
  pic.dpi = 384;  // lines wide enough to cover whole pixels
  // has_tracks matches the --tracks layer, so that plan_layout plans the same layout drawmap drew.
  pic.has_tracks = true;
  const Drawn d = draw(c, pic, {"--tracks", "tracks.bin"});
  ASSERT_TRUE(d.ok()) << d.run.out;
  EXPECT_EQ(d.run.out,
            completed_run(" - reading file tracks.bin...", " - file tracks.bin read ok."));
  // Particle 2 runs from model x 1025 to 1015 along y 4995, which is row 1's centre line. So
  // (1021, 4995) lies on the track that ends in the well's cell.
  EXPECT_EQ(d.at(1021.0, 4995.0), kCapturedTrack);
  // Particle 4 runs from model x 1012 to 1003 along y 4985 in row 2 and ends outside the well's
  // cell. (1008, 4985) is on it.
  const uint32_t other = d.at(1008.0, 4985.0);
  // Three units above that track and still inside cell (1,2), so only the cell fill shows.
  const uint32_t plain = d.at(1008.0, 4988.0);  // active cell, no track
  // Without a field, an active cell is drawn in 0xE4E4E4. The uncaptured track must differ from it
  // and still be grey.
  EXPECT_EQ(plain, 0xE4E4E4u);
  EXPECT_NE(other, plain);
  // Equal red, green and blue bytes mean a grey.
  EXPECT_EQ(other & 0xFF, (other >> 8) & 0xFF);  // grey: red, green and blue alike
  EXPECT_EQ(other & 0xFF, (other >> 16) & 0xFF);
  EXPECT_EQ(d.cell(c.cd, 1, 1), kWhite);
}

// A run's capture zone is an outline along cell edges in its own colour:
// the cells inside and outside keep the colour of their probability.
TEST(DrawmapPicture, CaptureZoneOutlinedWithoutTintingTheField) {
  Case c;
  c.cd.FEATURE_COL = 2;  // the well's cell, global number 2
  c.cd.FEATURE_ROW = 1;
  // Written again because the feature cell changed after the constructor wrote case.bin.
  mapfix::write_case(c.dir, "case.bin", c.cd);
  // Particles 1 and 2 end in the well's cell, so cells (2,1) and (3,1) form the zone and its edge
  // runs along y 4990.
  c.dir.write("prob.txt", kProbabilities);
  using selvirn_test::TrackRecord;
  // Particles 1 and 2, released in the active cells (2,1) and (3,1), end in
  // the well's cell; 3 and 4, released in (1,2) and (2,2), end in cell 4.
  c.dir.write("tracks.bin", selvirn_test::track_file({
                                TrackRecord{1, 2, 3, 15.0, 15.0},
                                TrackRecord{2, 3, 1, 25.0, 15.0},
                                TrackRecord{2, 2, 3, 15.0, 15.0},
                                TrackRecord{3, 4, 3, 5.0, 5.0},
                                TrackRecord{4, 5, 1, 15.0, 5.0},
                                TrackRecord{4, 4, 3, 5.0, 5.0},
                            }));
  drawmap::Picture pic;
  pic.width = 400;
  pic.dpi = 384;
  pic.field.quantity = drawmap::Quantity::probability;
  // The same probability picture drawn without the zone gives the reference colours.
  const Drawn plain = draw(c, pic, {"--probability", "prob.txt"});
  ASSERT_TRUE(plain.ok()) << plain.run.out;
  // has_capture_zone is set so that plan_layout matches the second run. The first Drawn keeps the
  // layout it was planned with.
  pic.has_capture_zone = true;
  const Drawn zone = draw(c, pic, {"--probability", "prob.txt", "--capture-zone", "tracks.bin"});
  ASSERT_TRUE(zone.ok()) << zone.run.out;
  // The outline must leave the colour at every active cell's centre unchanged.
  for (const auto& [col, row] : {std::pair{2, 1}, {3, 1}, {1, 2}, {2, 2}}) {
    SCOPED_TRACE("cell (" + std::to_string(col) + "," + std::to_string(row) + ")");
    EXPECT_EQ(zone.cell(c.cd, col, row), plain.cell(c.cd, col, row));
  }
  // The edge between the captured row and the row below it, under column 2.
  EXPECT_EQ(zone.at(1015.0, 4990.0), 0xE4003Au);
  // Without the zone, the same point shows a different colour, so the 0xE4003A seen above comes
  // from the outline, not from the field.
  EXPECT_NE(plain.at(1015.0, 4990.0), 0xE4003Au);
}

// Two runs with the same input must give byte-identical files in every format. Any content that
// changes from run to run, such as a creation time, would fail this.
TEST(DrawmapPicture, SameBytesEveryRun) {
  Case c;
  c.dir.write("prob.txt", kProbabilities);
  for (const char* ext : {".png", ".svg", ".pdf"}) {
    SCOPED_TRACE(ext);
    for (const char* name : {"a", "b"}) {
      ASSERT_EQ(
          c.run({name + std::string(ext), "--probability", "prob.txt", "--contours", "0.2,0.9"})
              .status,
          0);
    }
    EXPECT_EQ(c.dir.read(std::string("a") + ext), c.dir.read(std::string("b") + ext));
  }
}

TEST(DrawmapPicture, VectorFormatsAreWellFormed) {
  Case c;
  c.dir.write("prob.txt", kProbabilities);
  // Extensions are matched in any letter case.
  for (const char* name : {"map.svg", "map.pdf", "MAP.PDF", "map.Svg"}) {
    SCOPED_TRACE(name);
    // A title holding & and < must be escaped for the SVG to parse as XML.
    const auto r = c.run({name, "--probability", "prob.txt", "--contours", "0.5,0.9", "--title",
                          "Capture zone & <tracks>"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string bytes = c.dir.read(name);
    // substr(4) drops the stem "map." or "MAP.", leaving the extension in its original case.
    const std::string ext = std::string(name).substr(4);
    if (ext == "pdf" || ext == "PDF") {
      EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
      // find_last_not_of skips the trailing line ends and finds the final F of %%EOF. Four
      // characters back is its first %.
      EXPECT_EQ(bytes.substr(bytes.find_last_not_of("\r\n") - 4, 5), "%%EOF");
    } else {
      // Python's xml.dom.minidom parses the SVG. The script prints the root tag and the number of
      // image elements, and fails on malformed XML.
      const auto xml =
          c.dir.run_tool("python3", {"-c",
                                     "import sys, xml.dom.minidom as m\n"
                                     "d = m.parse(sys.argv[1]).documentElement\n"
                                     "print(d.tagName, len(d.getElementsByTagName('image')))",
                                     name});
      EXPECT_EQ(xml.status, 0) << xml.err;
      EXPECT_EQ(xml.out, "svg 1\n");  // the cells are one embedded image
    }
  }
}

TEST(DrawmapPicture, SampleModelsWithTheirTracks) {
  const auto fixtures = e2e::mf6_fixtures();
  // The MODFLOW 6 sample runs are optional, so the test is skipped rather than failed without
  // them.
  if (fixtures.empty()) GTEST_SKIP() << "the MODFLOW 6 sample runs are not beside the project";
  for (const char* model : {"well", "spring"}) {
    SCOPED_TRACE(model);
    e2e::Workdir dir;
    dir.copy_in(fixtures / model / "case.bin");
    // The sample track file is renamed tracks.bin to match the command lines below.
    dir.copy_in(fixtures / model / (std::string(model) + "model_part.bin"), "tracks.bin");
    const auto r = dir.run("drawmap", {"case.bin", "tracks.svg", "--tracks", "tracks.bin"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(dir.exists("tracks.svg"));
  }
  // The tracks of one model over the case of the other: refused, as layer
  // and as capture zone.
  const struct {
    const char* name;
    const char* casefile;
    const char* trackfile;
    std::string message;
  } crossed[] = {
      {"spring tracks, well case", "well", "spring",
       "File tracks.bin does not fit case file case.bin: record 1 lies in cell (column 1, row "
       "1), which is inactive in the case."},
      {"well tracks, spring case", "spring", "well",
       "File tracks.bin does not fit case file case.bin: record 1 lies in cell (column 31, row "
       "1), which is inactive in the case."},
  };
  // Each model's tracks over the other model's case must be refused by both the tracks layer and
  // the zone layer, with the same message and no o.png left behind.
  for (const auto& k : crossed) {
    SCOPED_TRACE(k.name);
    e2e::Workdir dir;
    dir.copy_in(fixtures / k.casefile / "case.bin");
    dir.copy_in(fixtures / k.trackfile / (std::string(k.trackfile) + "model_part.bin"),
                "tracks.bin");
    for (const char* layer : {"--tracks", "--capture-zone"}) {
      const auto r = dir.run("drawmap", {"case.bin", "o.png", layer, "tracks.bin"});
      EXPECT_EQ(r.status, 1) << r.out;
      EXPECT_EQ(e2e::last_message(r.out), k.message) << r.out;
      EXPECT_FALSE(dir.exists("o.png"));
    }
  }
}

TEST(DrawmapCommandLine, UsageTextForAMalformedCommandLine) {
  Case c;
  c.dir.write("prob.txt", kProbabilities);
  // Each line has no arguments, only the case file, an unknown option, an option without its
  // value, too few property arguments, no output file, or a 261-character output name.
  const std::vector<std::vector<std::string>> lines = {
      {},
      {"case.bin"},
      {"case.bin", "out.png", "--colour", "red"},
      {"case.bin", "out.png", "--probability"},
      {"case.bin", "out.png", "--property", "st.csv", "k"},
      {"case.bin", "--tracks", "t.bin"},
      {"case.bin", std::string(257, 'a') + ".png"},
  };
  for (const auto& args : lines) {
    const auto r = c.dir.run("drawmap", args);
    // Status 2 and the usage line, with the banner at the very start of the output.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find(" DRAWMAP casefile outfile [layers] [options]\n"), std::string::npos);
    EXPECT_EQ(r.out.substr(0, e2e::banner("DRAWMAP").size()), e2e::banner("DRAWMAP"));
  }
}

TEST(DrawmapFaults, OneMessageAndStatusOne) {
  std::string bad_array = kProbabilities;
  bad_array.replace(bad_array.find("0.00000000\n0.5"), 10, "zero");
  std::string over_one = kProbabilities;
  // The first 21 characters are the first two lines (11 + 10). Cell (2,1)'s 1 becomes 1.5, which
  // is not a probability.
  over_one.replace(0, 21, "0.00000000\n1.50000000");
  suite::CaseData no_grid = mapfix::small_case();
  // A zero cell width cannot place the cell centres, so the case reader refuses nogrid.bin.
  no_grid.GRID_CELL_WIDTH = 0.0;
  drawmap::Picture huge;
  huge.width = 20000;
  huge.dpi = 600;
  // The expected height comes from plan_layout, so only the width is fixed: 20000 * 600 / 96 =
  // 125000 pixels.
  const drawmap::Layout huge_layout = drawmap::plan_layout(mapfix::small_case(), huge);
  const std::string too_large = "The picture would be 125000 x " +
                                std::to_string(huge_layout.device_height()) +
                                " pixels, more than 32767 a side; choose a smaller size or "
                                "resolution.";

  // Wrong values on the command line end with status 2, faults met while
  // reading and drawing with 1.
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string message;
    // The status defaults to 1, for faults met while reading or drawing. The command-line cases
    // set 2.
    int status = 1;
  } cases[] = {
      {"no case file", {"none.bin", "out.png"}, "Cannot open file none.bin."},
      {"unknown picture format",
       {"case.bin", "out.jpg"},
       "The picture file out.jpg must be named *.png, *.svg or *.pdf.",
       2},
      {"no extension",
       {"case.bin", "picture"},
       "The picture file picture must be named *.png, *.svg or *.pdf.",
       2},
      {"two colour layers",
       {"case.bin", "o.png", "--probability", "prob.txt", "--property", "st.csv", "k", "7"},
       "Only one of --probability and --property can be drawn in one picture.",
       2},
      {"option twice",
       {"case.bin", "o.png", "--tracks", "a", "--tracks", "b"},
       "The option --tracks is given more than once.",
       2},
      {"property neither k nor por",
       {"case.bin", "o.png", "--property", "st.csv", "head", "7"},
       "The property head supplied on the command line must be k or por.",
       2},
      {"realization not a number",
       {"case.bin", "o.png", "--property", "st.csv", "k", "7th"},
       "The realization number 7th supplied on the command line is not a whole number.",
       2},
      {"realization not in the file",
       {"case.bin", "o.png", "--property", "st.csv", "k", "5"},
       "Realization 5 is not listed on the first line of file st.csv."},
      {"no CSV file",
       {"case.bin", "o.png", "--property", "none.csv", "por", "7"},
       "Cannot open CSV file none.csv."},
      {"conductivity of a case with fewer cells",
       {"case.bin", "o.png", "--property", "fewer.csv", "k", "7"},
       "File fewer.csv does not fit case file case.bin: line 10 holds row pcell2, where row kcell5 "
       "belongs."},
      {"porosity of a case with fewer cells",
       {"case.bin", "o.png", "--property", "fewer.csv", "por", "7"},
       "File fewer.csv does not fit case file case.bin: line 11 holds row pcell3, where row "
       "pcell2 belongs."},
      {"conductivity of a case with more cells",
       {"case.bin", "o.png", "--property", "more.csv", "k", "7"},
       "File more.csv does not fit case file case.bin: line 11 holds row kcell6, where row pcell2 "
       "belongs."},
      // Its porosity block lies where the case's would, with the case's
      // first cells: only the row after it tells.
      {"porosity of a case with a vertex less and a cell more",
       {"case.bin", "o.png", "--property", "shifted.csv", "por", "7"},
       "File shifted.csv does not fit case file case.bin: line 15 holds row pcell6, where row "
       "drawdown belongs."},
      {"row without a name",
       {"case.bin", "o.png", "--property", "unnamed.csv", "k", "7"},
       "File unnamed.csv does not fit case file case.bin: line 8 holds a row without a name, "
       "where row kcell3 belongs."},
      {"conductivity not above zero",
       {"case.bin", "o.png", "--property", "zero.csv", "k", "7"},
       "The hydraulic conductivity 0.00000000 of active cell (column 2, row 1) in realization 7 "
       "on line 7 of file zero.csv is not above zero, so it cannot be drawn on a logarithmic "
       "scale."},
      {"contours without probability",
       {"case.bin", "o.png", "--contours", "0.5"},
       "Contours are drawn only over a capture probability (--probability).",
       2},
      {"contour level above 1",
       {"case.bin", "o.png", "--probability", "prob.txt", "--contours", "0.5,1.5"},
       "The contour level \"1.5\" supplied on the command line is not a probability above 0 and "
       "up to 1.",
       2},
      {"contour level 0",
       {"case.bin", "o.png", "--probability", "prob.txt", "--contours", "0"},
       "The contour level \"0\" supplied on the command line is not a probability above 0 and up "
       "to 1.",
       2},
      {"empty contour level",
       {"case.bin", "o.png", "--probability", "prob.txt", "--contours", "0.5,,0.9"},
       "The contour level \"\" supplied on the command line is not a probability above 0 and up "
       "to 1.",
       2},
      {"title not UTF-8",
       {"case.bin", "o.png", "--title", "Brunnen M\xfcller"},
       "The title supplied on the command line is not UTF-8 text.",
       2},
      {"width too small",
       {"case.bin", "o.png", "--width", "50"},
       "The width 50 supplied on the command line must be a whole number from 300 to 20000.",
       2},
      {"height not a number",
       {"case.bin", "o.png", "--height", "tall"},
       "The height tall supplied on the command line must be a whole number from 200 to 20000.",
       2},
      {"resolution too high",
       {"case.bin", "o.png", "--dpi", "5000"},
       "The resolution 5000 supplied on the command line must be a whole number from 24 to 1200.",
       2},
      {"picture too large", {"case.bin", "o.png", "--width", "20000", "--dpi", "600"}, too_large},
      {"no array file",
       {"case.bin", "o.png", "--probability", "none.txt"},
       "Cannot open file none.txt."},
      {"array too short",
       {"case.bin", "o.png", "--probability", "short.txt"},
       "File short.txt holds 5 values, but the grid of the case has 6 cells."},
      {"array too long",
       {"case.bin", "o.png", "--probability", "long.txt"},
       "File long.txt holds 7 values, but the grid of the case has 6 cells."},
      {"array not a number",
       {"case.bin", "o.png", "--probability", "bad.txt"},
       "Error reading line 3 of file bad.txt."},
      {"array not a probability",
       {"case.bin", "o.png", "--probability", "over.txt"},
       "The value 1.50000000 of active cell (column 2, row 1) in file over.txt is not a "
       "probability from 0 to 1."},
      {"no track file",
       {"case.bin", "o.png", "--tracks", "none.bin"},
       "Cannot open file none.bin to read particle tracks."},
      {"track file a folder",
       {"case.bin", "o.png", "--tracks", "folder"},
       "Cannot open file folder to read particle tracks."},
      {"track file shorter than a record",
       {"case.bin", "o.png", "--tracks", "short.bin"},
       "File short.bin holds no particle tracks."},
      {"track file empty",
       {"case.bin", "o.png", "--tracks", "empty.bin"},
       "File empty.bin holds no particle tracks."},
      {"capture zone without a track file",
       {"case.bin", "o.png", "--capture-zone", "none.bin"},
       "Cannot open file none.bin to read particle tracks."},
      {"capture zone without a termination record",
       {"case.bin", "o.png", "--capture-zone", "short.bin"},
       "File short.bin holds no particle tracks."},
      {"tracks of another case",
       {"case.bin", "o.png", "--tracks", "other.bin"},
       "File other.bin does not fit case file case.bin: record 1 names release point 5, but the "
       "case has 4 active cells."},
      {"track beyond the grid",
       {"case.bin", "o.png", "--tracks", "beyond.bin"},
       "File beyond.bin does not fit case file case.bin: record 1 names cell 7, but the grid of "
       "the case has 6 cells."},
      {"track through an inactive cell",
       {"case.bin", "o.png", "--tracks", "inactive.bin"},
       "File inactive.bin does not fit case file case.bin: record 2 lies in cell (column 1, row "
       "1), which is inactive in the case."},
      {"track record outside its cell",
       {"case.bin", "o.png", "--tracks", "outside.bin"},
       "File outside.bin does not fit case file case.bin: record 1 lies outside cell (column 2, "
       "row 1), the cell it names."},
      {"track record at no number",
       {"case.bin", "o.png", "--tracks", "nan.bin"},
       "File nan.bin does not fit case file case.bin: record 1 lies outside cell (column 2, row "
       "1), the cell it names."},
      {"track leaving another cell than its release point's",
       {"case.bin", "o.png", "--tracks", "start.bin"},
       "File start.bin does not fit case file case.bin: record 1 starts particle 2 in cell "
       "(column 1, row 2), but release point 2 of the case is in cell (column 3, row 1)."},
      {"release away from the centre of its cell",
       {"case.bin", "o.png", "--tracks", "release.bin"},
       "File release.bin does not fit case file case.bin: record 1 releases particle 1 away from "
       "the centre of its cell (column 2, row 1)."},
      {"capture zone of another case",
       {"case.bin", "o.png", "--capture-zone", "other.bin"},
       "File other.bin does not fit case file case.bin: record 1 names release point 5, but the "
       "case has 4 active cells."},
      {"capture zone through an inactive cell",
       {"case.bin", "o.png", "--capture-zone", "inactive.bin"},
       "File inactive.bin does not fit case file case.bin: record 2 lies in cell (column 1, row "
       "1), which is inactive in the case."},
      // The case reader already refuses cell centres that a zero cell width
      // cannot place.
      {"case without a grid",
       {"nogrid.bin", "o.png"},
       "Error reading case data from file nogrid.bin."},
      {"PNG cannot be written",
       {"case.bin", "empty.bin/o.png"},
       "Cannot write to file empty.bin/o.png: Not a directory."},
      {"SVG cannot be written",
       {"case.bin", "none/o.svg"},
       "Cannot write to file none/o.svg: No such file or directory."},
      {"PDF cannot be written",
       {"case.bin", "none/o.pdf"},
       "Cannot write to file none/o.pdf: No such file or directory."},
  };
  // Each case runs in a fresh folder holding every input file, so only its arguments differ from
  // one case to the next.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Case c;
    c.dir.write("prob.txt", kProbabilities);
    c.dir.write("st.csv", property_csv());
    c.dir.write("zero.csv", property_csv("0"));
    // 57 characters keep the first five lines (11 + 11 + 11 + 12 + 12), one value short of the six
    // cells.
    c.dir.write("short.txt", std::string(kProbabilities).substr(0, 57));
    // One extra line gives seven values for six cells.
    c.dir.write("long.txt", std::string(kProbabilities) + "0.00000000\n");
    c.dir.write("bad.txt", bad_array);
    c.dir.write("over.txt", over_one);
    c.dir.write("empty.bin", "");
    c.dir.write("fewer.csv", other_case_csv(5, {2, 3, 4}));
    c.dir.write("more.csv", other_case_csv(5, {2, 3, 4, 5, 6}));
    c.dir.write("shifted.csv", other_case_csv(4, {2, 3, 4, 5, 6}));
    std::string unnamed = property_csv();
    unnamed.erase(unnamed.find("kcell3"), 6);
    c.dir.write("unnamed.csv", unnamed);
    using selvirn_test::TrackRecord;
    // other.bin names release point 5 of 4 active cells, beyond.bin names cell 7 of 6, and
    // inactive.bin's second record lies in inactive (1,1). outside.bin places x 25 outside cell 2,
    // and nan.bin gives x as NaN, which fails the same test as outside.bin.
    for (const auto& [file, records] :
         std::vector<std::pair<std::string, std::vector<TrackRecord>>>{
             {"other.bin", {{5, 2, 3, 15.0, 15.0}}},
             {"beyond.bin", {{1, 7, 3, 15.0, 15.0}}},
             {"inactive.bin", {{1, 2, 1, 10.0, 15.0}, {1, 1, 3, 5.0, 15.0}}},
             {"outside.bin", {{1, 2, 3, 25.0, 15.0}}},
             {"nan.bin", {{1, 2, 3, std::nan(""), 15.0}}},
             {"start.bin", {{2, 4, 1, 5.0, 5.0}}},
             {"release.bin", {{1, 2, 0, 12.0, 15.0}}},
         }) {
      c.dir.write(file, selvirn_test::track_file(records));
    }
    // 119 bytes is one byte short of a whole record, so no track can be read. The zone case uses
    // this file as well.
    c.dir.write("short.bin", selvirn_test::track_file_of_release_points({1}).substr(0, 119));
    // A folder at the track path must fail to open, with the same message as a missing file.
    std::filesystem::create_directory(c.dir.file("folder"));
    mapfix::write_case(c.dir, "nogrid.bin", no_grid);
    const auto r = c.dir.run("drawmap", k.args);
    EXPECT_EQ(r.status, k.status) << r.out;
    EXPECT_EQ(e2e::last_message(r.out), k.message) << r.out;
    // Whatever the fault, no o.png may be left behind.
    EXPECT_FALSE(c.dir.exists("o.png"));
  }
}

}  // namespace
