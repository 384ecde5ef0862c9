/*
 * Runs the drawing program from its command line. parse_command_line turns the arguments into raw
 * texts, and check_command_line checks every value and fills the Picture before any file is
 * opened. draw then reads the case file and each requested layer into that Picture, and only then
 * writes the picture. Each step returns 0, or 1 with its reason in AMESSAGE, which run prints.
 */
#include "drawmap/driver.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/casefile.h"
#include "common/console.h"
#include "drawmap/layers.h"
#include "drawmap/picture.h"

namespace drawmap {

namespace {

// Sizes in units of a pixel at 96 dpi, and the resolution of a PNG.
constexpr int kMinWidth = 300, kMinHeight = 200, kMaxSide = 20000;
constexpr int kMinDpi = 24, kMaxDpi = 1200;
// Checked after duplicate levels are merged, so a repeated level never counts against this limit.
constexpr std::size_t kMaxContours = 8;

void print_usage() {
  suite::say(" DRAWMAP is run using the command: ");
  suite::say(" DRAWMAP casefile outfile [layers] [options]");
  suite::say();
  suite::say(" where");
  suite::say();
  suite::say("    casefile      is a case file written by QUORLAN, and");
  suite::say("    outfile       is the picture to write, named *.png, *.svg or *.pdf.");
  suite::say();
  suite::say(" Layers (at most one of the first two):");
  suite::say("    --probability arrayfile     capture probability array written by MIRVOTH");
  suite::say("    --property csvfile k|por n  conductivity or porosity of realization n");
  suite::say("    --tracks trackfile          particle-track file written by MODFLOW 6");
  suite::say("    --capture-zone trackfile    outline of the cells whose particle the well or");
  suite::say("                                spring captures in the run that wrote trackfile");
  suite::say();
  suite::say(" Options:");
  suite::say("    --contours p1,p2,...        outline the cells of at least these probabilities");
  suite::say("    --threshold text            travel-time threshold, named in the title");
  suite::say("    --title text                title in place of the default one");
  suite::say("    --width n, --height n       size in pixels at 96 dpi (default width 900)");
  suite::say("    --dpi n                     resolution of a PNG picture (default 96)");
}

// Holds the command line as typed: an empty string stands for an option not given, and the has_
// flags record which layer options appeared.
struct CommandLine {
  std::string casefile;
  std::string outfile;
  std::string arrayfile;  // --probability
  std::string csvfile;    // --property
  std::string property;
  std::string realization;
  std::string trackfile;  // --tracks
  std::string zonefile;   // --capture-zone
  std::string contours;
  // Left empty when the option is absent, and check_command_line then leaves the Picture's value
  // as it was.
  std::string width, height, dpi;
  std::string title;
  std::string threshold;
  bool has_probability = false, has_property = false, has_tracks = false;
  bool has_capture_zone = false;
  bool has_contours = false;
};

// Reads the command line into texts; the values are checked afterwards, so
// that a malformed command line gets the usage text and a bad value its own
// message. Returns 0, or 1 with AMESSAGE empty for a malformed command line
// (the caller prints the usage text) or naming an option given twice.
int parse_command_line(int argc, char** argv, CommandLine& cl, std::string& AMESSAGE) {
  AMESSAGE.clear();
  // Fewer than two arguments cannot name both a case file and a picture.
  if (argc < 3) return 1;
  for (int i = 1; i < argc; ++i) {
    // Every argument is measured before any is used, so an overlong one gets the usage text.
    if (!suite::argument_fits(argv[i], suite::FILE_NAME_CAPACITY)) return 1;
  }
  cl.casefile = suite::trim_right(argv[1]);
  cl.outfile = suite::trim_right(argv[2]);
  // A leading "--" means an option took the place of a file name, so options cannot come before
  // the two file names.
  if (cl.casefile.empty() || cl.outfile.empty() || cl.casefile.starts_with("--") ||
      cl.outfile.starts_with("--")) {
    return 1;
  }
  struct Option {
    std::string_view name;
    bool* seen;
    std::vector<std::string*> values;
  };
  bool seen_title = false, seen_threshold = false, seen_width = false, seen_height = false,
       seen_dpi = false;
  // Each entry names its seen flag and the fields that its following arguments fill, in order.
  // --property takes three: "--property real.csv k 4" sets csvfile, property and realization.
  const Option options[] = {
      {"--probability", &cl.has_probability, {&cl.arrayfile}},
      {"--property", &cl.has_property, {&cl.csvfile, &cl.property, &cl.realization}},
      {"--tracks", &cl.has_tracks, {&cl.trackfile}},
      {"--capture-zone", &cl.has_capture_zone, {&cl.zonefile}},
      {"--contours", &cl.has_contours, {&cl.contours}},
      {"--title", &seen_title, {&cl.title}},
      {"--threshold", &seen_threshold, {&cl.threshold}},
      {"--width", &seen_width, {&cl.width}},
      {"--height", &seen_height, {&cl.height}},
      {"--dpi", &seen_dpi, {&cl.dpi}},
  };
  std::string_view repeated;
  for (int i = 3; i < argc;) {
    const std::string_view arg = argv[i];
    const Option* found = nullptr;
    for (const Option& o : options) {
      // The names are distinct, so at most one entry matches, and an unknown argument leaves found
      // null.
      if (o.name == arg) found = &o;
    }
    // The option must be followed by all its values. With argc 7 and --property at index 3, 3 + 3
    // = 6 is below 7, so indices 4 to 6 exist.
    if (found == nullptr || i + static_cast<int>(found->values.size()) >= argc) return 1;
    // Only the first repeated option is named. Parsing goes on, with a later repeat overwriting
    // the earlier values, so a malformed argument after it still gets the usage text.
    if (*found->seen && repeated.empty()) repeated = found->name;
    *found->seen = true;
    // i ends on the option's last value, and the ++i below moves it to the next option name.
    for (std::string* v : found->values) *v = argv[++i];
    ++i;
  }
  if (repeated.empty()) return 0;
  AMESSAGE = "The option " + std::string(repeated) + " is given more than once.";
  return 1;
}

int read_whole_number(const std::string& text, int lo, int hi, const char* what, int& value,
                      std::string& AMESSAGE) {
  // Both bounds are inclusive, and the message quotes the text as typed: width 250 gets "must be a
  // whole number from 300 to 20000".
  if (suite::INTREAD(suite::trim_right(text), value) != 0 || value < lo || value > hi) {
    AMESSAGE = std::string("The ") + what + " " + text +
               " supplied on the command line must be a whole number from " + std::to_string(lo) +
               " to " + std::to_string(hi) + ".";
    return 1;
  }
  return 0;
}

int read_format(const std::string& outfile, Format& format, std::string& AMESSAGE) {
  // Only the text after the last dot counts, lowercased, so "Map.PNG" is a PNG and a name without
  // a dot is refused.
  const std::size_t dot = outfile.rfind('.');
  std::string ext = dot == std::string::npos ? "" : outfile.substr(dot);
  suite::LOWCASE(ext);
  if (ext == ".png") {
    format = Format::png;
  } else if (ext == ".svg") {
    format = Format::svg;
  } else if (ext == ".pdf") {
    format = Format::pdf;
  } else {
    AMESSAGE = "The picture file " + outfile + " must be named *.png, *.svg or *.pdf.";
    return 1;
  }
  return 0;
}

// Levels separated by commas, each above 0 and at most 1; drawn in ascending
// order, each once.
int read_contours(const std::string& text, std::vector<double>& levels, std::string& AMESSAGE) {
  std::size_t at = 0;
  for (;;) {
    const std::size_t comma = text.find(',', at);
    // Each item runs from at to the next comma or the end. An empty item, as in "0.5,,0.9" or
    // after a trailing comma, has no non-blank character and is refused, and "not above zero" also
    // catches a NaN.
    const std::string item(suite::trim_right(
        text.substr(at, comma == std::string::npos ? std::string::npos : comma - at)));
    const std::size_t first = item.find_first_not_of(' ');
    double v = 0.0;
    if (first == std::string::npos || suite::DREALREAD(item.substr(first), v) != 0 || !(v > 0.0) ||
        v > 1.0) {
      AMESSAGE = "The contour level \"" + item +
                 "\" supplied on the command line is not a probability above 0 and up to 1.";
      return 1;
    }
    levels.push_back(v);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  // Sorting and then erasing adjacent repeats turns "0.9,0.5,0.9" into 0.5 and 0.9. A level's
  // index here later chooses its dash style.
  std::sort(levels.begin(), levels.end());
  levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
  if (levels.size() > kMaxContours) {
    AMESSAGE = "At most 8 contour levels can be drawn in one picture.";
    return 1;
  }
  return 0;
}

// Cairo draws UTF-8 text only; a title typed in another encoding is refused
// here rather than failing the drawing at the end.
bool valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the sequence length: 0xxxxxxx is one byte, 110xxxxx two, 1110xxxx three
    // and 11110xxx four. Any other lead byte, such as a stray continuation byte, gives 0 and
    // fails. So does a sequence cut off by the end of the text, or one whose later bytes are not
    // of the form 10xxxxxx.
    const std::size_t n = c < 0x80           ? 1
                          : (c >> 5) == 0x6  ? 2
                          : (c >> 4) == 0xE  ? 3
                          : (c >> 3) == 0x1E ? 4
                                             : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
    }
    i += n;
  }
  return true;
}

// Every value of the command line, checked before any file is read.
int check_command_line(const CommandLine& cl, Picture& pic, bool& porosity, int32_t& realization,
                       std::string& AMESSAGE) {
  // The format is read first, so a wrongly named picture is reported before any other value.
  if (read_format(cl.outfile, pic.format, AMESSAGE) != 0) return 1;
  if (cl.has_probability && cl.has_property) {
    AMESSAGE = "Only one of --probability and --property can be drawn in one picture.";
    return 1;
  }
  if (cl.has_property) {
    std::string p(suite::trim_right(cl.property));
    suite::LOWCASE(p);
    if (p != "k" && p != "por") {
      AMESSAGE = "The property " + cl.property + " supplied on the command line must be k or por.";
      return 1;
    }
    // porosity and realization are written only when --property is given. The realization may be
    // any whole number here, since load_property looks it up on the CSV header.
    porosity = p == "por";
    if (suite::INTREAD(suite::trim_right(cl.realization), realization) != 0) {
      AMESSAGE = "The realization number " + cl.realization +
                 " supplied on the command line is not a whole number.";
      return 1;
    }
  }
  if (cl.has_contours) {
    // Contour levels are probabilities, so they need the probability layer. read_contours appends
    // them to pic.contours.
    if (!cl.has_probability) {
      AMESSAGE = "Contours are drawn only over a capture probability (--probability).";
      return 1;
    }
    if (read_contours(cl.contours, pic.contours, AMESSAGE) != 0) return 1;
  }
  if (!cl.width.empty() &&
      read_whole_number(cl.width, kMinWidth, kMaxSide, "width", pic.width, AMESSAGE) != 0) {
    return 1;
  }
  if (!cl.height.empty() &&
      read_whole_number(cl.height, kMinHeight, kMaxSide, "height", pic.height, AMESSAGE) != 0) {
    return 1;
  }
  if (!cl.dpi.empty() &&
      read_whole_number(cl.dpi, kMinDpi, kMaxDpi, "resolution", pic.dpi, AMESSAGE) != 0) {
    return 1;
  }
  for (const auto& [what, text] : {std::pair{"title", &cl.title}, {"threshold", &cl.threshold}}) {
    if (!valid_utf8(*text)) {
      AMESSAGE = std::string("The ") + what + " supplied on the command line is not UTF-8 text.";
      return 1;
    }
  }
  // The title is kept as typed. The threshold loses its trailing blanks, since the default title
  // appends it after " within ".
  pic.title = cl.title;
  pic.threshold = std::string(suite::trim_right(cl.threshold));
  return 0;
}

// Draws the picture of a command line whose values check_command_line took.
int draw(const CommandLine& cl, Picture& pic, bool porosity, int32_t realization,
         std::string& AMESSAGE) {
  suite::CaseData cd;
  // The case is read and checked before any layer, because each loader checks and sizes its values
  // against the case's grid.
  if (suite::read_case_file(cl.casefile, cd, AMESSAGE) != 0) return 1;
  suite::say();
  if (drawable_case(cd, cl.casefile, AMESSAGE) != 0) return 1;
  // Each input is reported in its own paragraph, as in the other programs.
  if (cl.has_probability) {
    if (load_probability(cl.arrayfile, cd, pic.field, AMESSAGE) != 0) return 1;
    suite::say();
  }
  if (cl.has_property) {
    if (load_property(cl.csvfile, porosity, realization, cl.casefile, cd, pic.field, AMESSAGE) != 0)
      return 1;
    suite::say();
  }
  if (cl.has_tracks) {
    if (load_tracks(cl.trackfile, cl.casefile, cd, pic.tracks, AMESSAGE) != 0) return 1;
    pic.has_tracks = true;
    suite::say();
  }
  if (cl.has_capture_zone) {
    if (load_capture_zone(cl.zonefile, cl.casefile, cd, pic.capture_zone, AMESSAGE) != 0) return 1;
    pic.has_capture_zone = true;
    suite::say();
  }
  // The output file is first opened inside draw_picture, so no picture is begun until every input
  // has loaded.
  if (draw_picture(cl.outfile, cd, pic, AMESSAGE) != 0) return 1;
  suite::print_written_ok(cl.outfile);
  return 0;
}

// Cairo and fontconfig keep their font caches for the life of the process;
// handing them back at the end of a run, on every path, leaves a leak checker
// only the program's own memory to look at.
struct ReleaseGraphics {
  ~ReleaseGraphics() {
    cairo_debug_reset_static_data();
    FcFini();
  }
};

}  // namespace

int run(int argc, char** argv) {
  // As the first local of run it is destroyed last, on every return, after draw_picture's canvas
  // and every other local have gone.
  const ReleaseGraphics release_at_exit;
  suite::print_banner("DRAWMAP");
  CommandLine cl;
  std::string AMESSAGE;
  // Wrong arguments end with status 2, after the usage text or the message
  // naming the value; faults met while drawing with status 1.
  if (parse_command_line(argc, argv, cl, AMESSAGE) != 0) {
    // An empty message is how parse_command_line asks for the usage text, while a repeated option
    // brings its own message.
    if (AMESSAGE.empty()) {
      print_usage();
    } else {
      suite::report_error(AMESSAGE);
    }
    return 2;
  }
  Picture pic;
  bool porosity = false;
  int32_t realization = 0;
  if (check_command_line(cl, pic, porosity, realization, AMESSAGE) != 0) {
    suite::report_error(AMESSAGE);
    return 2;
  }
  if (draw(cl, pic, porosity, realization, AMESSAGE) != 0) return suite::report_error(AMESSAGE);
  return 0;
}

}  // namespace drawmap
