/*
 * Turns ZONESTATS' arguments into an Options record and checks every value before any file is
 * read. read_command_line checks the shape first: three file arguments, then known options only,
 * each value-taking option followed by its value, and --thresholds present. A shape error returns
 * 2 and leaves AMESSAGE untouched. Only after that are the values parsed, by the readers in the
 * anonymous namespace, and the first reader that fails stops the rest with its reason in AMESSAGE.
 * The two list readers share read_list, which splits on commas and trims blanks.
 */
#include "zonestats/command_line.h"

#include <sys/stat.h>

#include <algorithm>
#include <string_view>

#include "common/console.h"

namespace zonestats {

namespace {

// The blanks around an item of a list are not part of it.
std::string_view trimmed(std::string_view s) {
  // With blanks and a tab around 0.5 the result is 0.5; a text of blanks only gives an empty view,
  // which read_list rejects as an item.
  const std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") + 1 - b);
}

// Items separated by commas, each read whole as a real number.
bool read_list(std::string_view text, std::vector<Typed>& items, std::string& bad) {
  // Appends to items without clearing them. At the first item that is empty or does not read, its
  // trimmed text goes to bad and false is returned, keeping the items read before it. A trailing
  // comma, as in 1,2, ends in an empty item and fails with bad empty.
  std::size_t at = 0;
  for (;;) {
    const std::size_t comma = text.find(',', at);
    const std::string_view item = trimmed(
        text.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at));
    Typed t{0.0, std::string(item)};
    if (item.empty() || suite::DREALREAD(item, t.value) != 0) {
      bad = std::string(item);
      return false;
    }
    items.push_back(t);
    if (comma == std::string_view::npos) return true;
    at = comma + 1;
  }
}

int read_thresholds(std::string_view text, Options& o, std::string& AMESSAGE) {
  std::string bad;
  if (!read_list(text, o.thresholds, bad)) {
    AMESSAGE = "The time threshold \"" + bad + "\" supplied on the command line is not a number.";
    return 1;
  }
  for (std::size_t i = 0; i < o.thresholds.size(); ++i) {
    const Typed& t = o.thresholds[i];
    // The negated test also refuses NaN, for which every comparison is false.
    if (!(t.value > 0.0)) {
      AMESSAGE = "The time threshold " + t.text +
                 " supplied on the command line must be greater than zero.";
      return 1;
    }
    // Each threshold is compared by value with every earlier one, so 10,5,10.0 fails at 10.0 and
    // the message shows the later spelling.
    for (std::size_t j = 0; j < i; ++j) {
      if (o.thresholds[j].value == t.value) {
        AMESSAGE = "The time threshold " + t.text + " is given twice.";
        return 1;
      }
    }
  }
  return 0;
}

int read_levels(std::string_view text, Options& o, std::string& AMESSAGE) {
  // Cleared first, so the result holds only the levels of this text.
  o.levels.clear();
  std::string bad;
  const bool numbers = read_list(text, o.levels, bad);
  // Levels that did read are checked against (0, 1]. bad ends up naming the last one out of range,
  // and keeps the unreadable item only when no level is out of range.
  for (const Typed& l : o.levels) {
    if (!(l.value > 0.0 && l.value <= 1.0)) bad = l.text;
  }
  if (!numbers || !bad.empty()) {
    AMESSAGE = "The probability level \"" + bad +
               "\" supplied on the command line is not a number above 0 and up to 1.";
    return 1;
  }
  // Sorting stores 0.9,0.5 as 0.5,0.9 and puts any duplicate next to its twin; each spelling
  // travels with its value.
  std::sort(o.levels.begin(), o.levels.end(),
            [](const Typed& a, const Typed& b) { return a.value < b.value; });
  for (std::size_t i = 1; i < o.levels.size(); ++i) {
    if (o.levels[i].value == o.levels[i - 1].value) {
      AMESSAGE = "The probability level " + o.levels[i].text + " is given twice.";
      return 1;
    }
  }
  return 0;
}

int read_confidence(std::string_view text, Options& o, std::string& AMESSAGE) {
  // Without --confidence this is never called and the 0.95 default of Options stays. The open
  // interval refuses both 0 and 1.
  o.confidence.text = std::string(trimmed(text));
  if (suite::DREALREAD(o.confidence.text, o.confidence.value) != 0 ||
      !(o.confidence.value > 0.0 && o.confidence.value < 1.0)) {
    AMESSAGE = "The confidence \"" + o.confidence.text +
               "\" supplied on the command line is not a number between 0 and 1.";
    return 1;
  }
  return 0;
}

int read_window(std::string_view text, Options& o, std::string& AMESSAGE) {
  FlowWindow& w = o.window;
  // Splits at the first colon: 2.5:4 gives min 2.5 and max 4, while 4:2.5 and a text without a
  // colon fail. Equal bounds pass.
  const std::size_t colon = text.find(':');
  bool ok = colon != std::string_view::npos;
  if (ok) {
    w.min_text = std::string(trimmed(text.substr(0, colon)));
    w.max_text = std::string(trimmed(text.substr(colon + 1)));
    ok = suite::DREALREAD(w.min_text, w.min) == 0 && suite::DREALREAD(w.max_text, w.max) == 0 &&
         w.min <= w.max;
  }
  if (!ok) {
    AMESSAGE = "The flow window \"" + std::string(text) +
               "\" supplied on the command line is not MIN:MAX, two numbers with MIN not "
               "above MAX.";
    return 1;
  }
  w.given = true;
  return 0;
}

}  // namespace

void print_usage() {
  suite::say(" ZONESTATS is run using the command: ");
  suite::say(" ZONESTATS casefile completedcsv outbase --thresholds T1,T2,... [options]");
  suite::say(" ZONESTATS casefile workdir outbase --thresholds T1,T2,... [options]");
  suite::say();
  suite::say(" where");
  suite::say();
  suite::say("    casefile      is a case file written by QUORLAN,");
  suite::say("    completedcsv  is a stochastic CSV file completed with the travel times,");
  suite::say("    workdir       is the work folder of ENSEMBLE's runs, read directly,");
  suite::say("    outbase       begins the names of the output files, and");
  suite::say("    T1,T2,...     are capture time thresholds, in the model's time unit.");
  suite::say();
  suite::say(" Options:");
  suite::say("    --levels P1,P2,...     probability levels of the zones (default 0.5,0.9)");
  suite::say("    --confidence C         confidence of the interval bounds (default 0.95)");
  suite::say("    --accept-flow MIN:MAX  use only the realizations whose simulated flow");
  suite::say("                           lies from MIN to MAX");
  suite::say("    --crs CRS              coordinate reference system of the GeoTIFF and");
  suite::say("                           GeoPackage files (EPSG:25832, a WKT file, ...)");
  suite::say("    --allow-missing        a work folder's realizations without a result");
  suite::say("                           count as not computed (as ensemble collect");
  suite::say("                           --allow-missing writes them)");
}

bool is_work_folder(const std::string& name) {
  struct stat st {};
  // stat follows symbolic links, so a link to a folder counts; a name that cannot be stat'ed
  // counts as no folder.
  return stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int read_command_line(int argc, char** argv, Options& o, std::string& AMESSAGE) {
  if (argc < 4) return 2;
  for (int i = 1; i < argc; ++i) {
    if (!suite::argument_fits(argv[i], suite::FILE_NAME_CAPACITY)) return 2;
  }
  // Only trailing blanks are cut. A name that is then empty, or that starts with --, means an
  // option stood where a file belongs.
  o.casefile = suite::trim_right(argv[1]);
  o.csvfile = suite::trim_right(argv[2]);
  o.outbase = suite::trim_right(argv[3]);
  for (const std::string* f : {&o.casefile, &o.csvfile, &o.outbase}) {
    if (f->empty() || f->starts_with("--")) return 2;
  }
  struct Option {
    std::string_view name;
    bool takes_value = true;
    std::string value;
    bool seen = false;
  };
  // The code below reads these entries by position (0 thresholds … 5 allow-missing), so their
  // order must not change.
  Option options[] = {{"--thresholds", true, "", false}, {"--levels", true, "", false},
                      {"--confidence", true, "", false}, {"--accept-flow", true, "", false},
                      {"--crs", true, "", false},        {"--allow-missing", false, "", false}};
  std::string repeated;
  for (int i = 4; i < argc; ++i) {
    Option* found = nullptr;
    for (Option& op : options) {
      if (op.name == argv[i]) found = &op;
    }
    // A value-taking option in last place has no value. The value is the next argument as typed,
    // even one starting with --.
    if (found == nullptr || (found->takes_value && i + 1 >= argc)) return 2;
    // Only the first repeated option is remembered and the later value replaces the earlier one.
    // The repetition is reported after the loop, so a shape error further on still returns 2.
    if (found->seen && repeated.empty()) repeated = found->name;
    found->seen = true;
    if (found->takes_value) found->value = argv[++i];
  }
  if (!options[0].seen) return 2;
  if (!repeated.empty()) {
    AMESSAGE = "The option " + repeated + " is given more than once.";
    return 1;
  }
  // Values are checked in this order and || stops at the first failure, whose message stays in
  // AMESSAGE. Without --levels the text 0.5,0.9 is parsed as if it had been typed.
  if (read_thresholds(options[0].value, o, AMESSAGE) != 0 ||
      read_levels(options[1].seen ? options[1].value : "0.5,0.9", o, AMESSAGE) != 0 ||
      (options[2].seen && read_confidence(options[2].value, o, AMESSAGE) != 0) ||
      (options[3].seen && read_window(options[3].value, o, AMESSAGE) != 0)) {
    return 1;
  }
  // An absent --crs has an empty value, so crs stays empty; a --crs that is given but blank is
  // refused.
  o.crs = std::string(trimmed(options[4].value));
  if (options[4].seen && o.crs.empty()) {
    AMESSAGE = "The coordinate reference system supplied on the command line is empty.";
    return 1;
  }
  o.allow_missing = options[5].seen;
  if (o.allow_missing && !is_work_folder(o.csvfile)) {
    AMESSAGE = "--allow-missing is for a work folder: " + o.csvfile +
               " is not one, and a completed CSV file holds every realization it has.";
    return 1;
  }
  return 0;
}

}  // namespace zonestats
