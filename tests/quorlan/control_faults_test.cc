// Faulty control files: each row changes, adds or removes a line or two of a
// sound file and gives the message QUORLAN must show, as lines of the screen.
// Every fault ends the run with status 1 before any file is written. Rows run
// the stages in process and compare the message itself; the first rows whose
// message takes more than one line also run the program, to see the whole
// screen with the message wrapped at 78 columns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/quorlan/control_files.h"

namespace {

using ctltest::Base;
using ctltest::erase;
using ctltest::insert;
using ctltest::keep;
using ctltest::replace;

struct FaultCase {
  // Passed to SCOPED_TRACE, so a failed expectation names the row it came from.
  const char* name;
  // Which sound file the edits start from: kWell, kSpring or kEmpty; the block layout and line
  // numbers differ between the well and spring files.
  Base base;
  // Changes applied by ctltest::build to the base file; an empty list leaves it as it is, which
  // for kEmpty gives an empty control file.
  std::vector<ctltest::Edit> edits;
  // Screen lines as the program prints them: the first starts with one blank, each continuation
  // with three, wrapped so no line passes 78 columns. A row gives the message once; expect_faults
  // joins it back for the in-process check and uses it as-is for the whole-screen check.
  std::vector<std::string> message;  // the lines after the empty line
  // Line end used when building the file; the CR LF row expects the same message and line number
  // as with "\n", so CR never adds a line or an entry.
  const char* eol = "\n";
};

// Runs each row twice over at most: first through the stages in process, checking status, message
// and that nothing was printed or written, then, for a few rows, as the whole program, checking
// the full screen.
void expect_faults(const std::vector<FaultCase>& cases) {
  // Counts whole-program runs in this call; each TEST calls expect_faults once, so each TEST runs
  // the program for at most two rows, keeping the slow runs few.
  int whole_screens = 0;
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = ctltest::build(c.base, c.edits, c.eol);
    // A fresh working directory per row, so the file listing below sees only what this row's run
    // left behind.
    e2e::Workdir dir;
    // In-process run of the reading stages on ctl.txt; its result holds the exit status, the fault
    // message in AMESSAGE and anything put on the screen.
    const auto r = ctltest::run_stages(dir, text);
    EXPECT_EQ(r.status, 1);
    // The expected lines pass through ctltest::unwrapped before the comparison, so the stage
    // result is checked against the message itself and not against its wrapped screen layout.
    EXPECT_EQ(r.AMESSAGE, ctltest::unwrapped(c.message));
    // The stages print nothing themselves on a fault; the message travels only in AMESSAGE and is
    // put on the screen by the program around them.
    EXPECT_EQ(r.screen, "");
    // Only the input remains, which shows the fault ended the run before any output file was
    // opened.
    EXPECT_EQ(dir.files(), std::vector<std::string>{"ctl.txt"});
    // Only messages of more than one line test the wrapping, and only the first two such rows run.
    // In BlocksAndLines these are "block name shown cut to 40 characters" and "WELL after SPRING";
    // the later "SPRING after WELL" is checked in process only.
    if (c.message.size() > 1 && whole_screens < 2) {
      ++whole_screens;
      // A second directory, so the program reads its own copy of ctl.txt and its file listing is
      // not mixed with the in-process run.
      e2e::Workdir run_dir;
      // Runs the whole program on the same text; the result has the signal, the exit status and
      // everything written to the screen.
      const auto p = ctltest::run_quorlan(run_dir, text);
      // Zero means the program exited by itself and was not killed, so a crash on the fault shows
      // here and not only as a wrong status.
      EXPECT_EQ(p.signal, 0);
      EXPECT_EQ(p.status, 1);
      // Compares the whole screen, so the wrapping at 78 columns and the lines printed before the
      // message are checked too, not just the message text.
      EXPECT_EQ(p.out, ctltest::fault_screen(c.message));
      EXPECT_EQ(run_dir.files(), std::vector<std::string>{"ctl.txt"});
    }
  }
}

// Block structure and line handling. Block names are shown in lower case, as "wells", and cut to
// 40 characters. "=" counts as no entry on keyword lines and means nothing on START lines. Blank
// and comment lines still count for line numbers. Only 500 columns are read: "  WELL_RATE" takes
// 11 columns, and 489 blanks bring it to 500, so "800" starts at column 501, is never seen, and
// the line has too few entries.
TEST(ControlFileFaults, BlocksAndLines) {
  expect_faults({
      {"empty file", Base::kEmpty, {}, {" MODEL_BOUNDARY_HEADS block is missing from file ctl.txt."}},
      {"comments and blank lines only",
       Base::kEmpty,
       {insert(1, "# a"), insert(2, "   ! b"), insert(3, "\t# c"), insert(4, " \t ")},
       {" MODEL_BOUNDARY_HEADS block is missing from file ctl.txt."}},
      {"START alone on line 1", Base::kWell, {replace(1, "START")}, {" Insufficient entries on line 1 of file ctl.txt."}},
      {"unknown block name", Base::kWell, {replace(13, "START WELLS")},
       {" Unrecognized block name \"wells\" at line 13 of file ctl.txt."}},
      {"block name shown cut to 40 characters",
       Base::kWell,
       {replace(13, "START ABCDEFGHIJabcdefghijabcdefghijabcdefghijabcdefghij")},
       {" Unrecognized block name \"abcdefghijabcdefghijabcdefghijabcdefghij\" at line ",
        "   13 of file ctl.txt."}},
      {"keyword line between blocks", Base::kWell, {insert(12, "WELL_X 500")},
       {" START expected as first entry on line 12 of file ctl.txt."}},
      {"\"=\" means nothing on a START line", Base::kWell, {replace(13, "START=WELL x")},
       {" START expected as first entry on line 13 of file ctl.txt."}},
      {"second SPRING block is a duplicate", Base::kSpring, {insert(23, "START SPRING")},
       {" Duplicated \"SPRING\" block at line 23 of file ctl.txt."}},
      {"WELL after SPRING", Base::kSpring, {insert(23, "start well")},
       {" An input file must possess either a WELL block or a SPRING block, but not ", "   both."}},
      {"SPRING after WELL", Base::kWell, {insert(22, "START SPRING")},
       {" An input file must possess either a WELL block or a SPRING block, but not ", "   both."}},
      {"WELL block left open before the next START", Base::kWell, {erase(21)},
       {" Unknown keyword \"start\" of WELL block encountered on line 22 of file ctl.txt."}},
      {"MODEL_BOUNDARY_HEADS left open before the next START", Base::kWell, {erase(11)},
       {" VERTICES expected following START at line 12 of file ctl.txt."}},
      {"file ends inside a block", Base::kWell, {erase(57)},
       {" End of file ctl.txt encountered before end of CONTROL block."}},
      {"file ends inside VERTICES", Base::kWell, {keep(8)},
       {" End of file ctl.txt encountered before end of MODEL_BOUNDARY_HEADS block."}},
      {"keyword without value", Base::kWell, {replace(14, "  WELL_X")},
       {" Insufficient entries on line 14 of file ctl.txt."}},
      {"\"=\" is no value", Base::kWell, {replace(14, "  WELL_X =")},
       {" Insufficient entries on line 14 of file ctl.txt."}},
      {"END without a name", Base::kWell, {replace(21, "END")}, {" Insufficient entries on line 21 of file ctl.txt."}},
      {"unknown keyword", Base::kWell, {insert(14, "  Well_Z 3")},
       {" Unknown keyword \"well_z\" of WELL block encountered on line 14 of file ", "   ctl.txt."}},
      {"line numbers count blank and comment lines",
       Base::kWell,
       {insert(14, ""), insert(15, "\t# tab, then a comment"), insert(16, "   ! another"), insert(17, "  WELL_Z 3")},
       {" Unknown keyword \"well_z\" of WELL block encountered on line 17 of file ", "   ctl.txt."}},
      {"CR LF line ends", Base::kWell, {replace(21, "END WELLS")},
       {" WELL expected following END at line 21 of file ctl.txt."}, "\r\n"},
      {"a value beyond column 500 is not read",
       Base::kWell,
       {replace(20, "  WELL_RATE" + std::string(489, ' ') + "800")},
       {" Insufficient entries on line 20 of file ctl.txt."}},
  });
}

// Keyword values. A repeated keyword is reported before its value is read, so "WELL_X abc" on a
// second line gives the repeat message. Some keywords may be cut to a prefix (WELL_DIAM,
// OUTER_MAX, GRID_CELL) and are reported under their full name; GRID_CEL is too short and
// K_BACK_MEANS too long. Zero porosity fails the sign test before the below-one test runs.
TEST(ControlFileFaults, KeywordValues) {
  expect_faults({
      {"repeated keyword with the same value", Base::kWell, {insert(15, "  WELL_X 500")},
       {" WELL_X keyword repeated at line 15 of file ctl.txt."}},
      {"repeat test comes before the value is read", Base::kWell, {insert(15, "  WELL_X abc")},
       {" WELL_X keyword repeated at line 15 of file ctl.txt."}},
      {"prefix keyword repeated under its other spelling", Base::kWell, {insert(20, "  WELL_DIAM 0.4")},
       {" WELL_DIAMETER keyword repeated at line 20 of file ctl.txt."}},
      {"unreadable real", Base::kWell, {replace(14, "  WELL_X 5OO")},
       {" Cannot read value for WELL_X at line 14 of file ctl.txt."}},
      {"integer with a point", Base::kWell, {replace(55, "  OUTER_MAXIMUM 2.5")},
       {" Cannot read value for OUTER_MAXIMUM at line 55 of file ctl.txt."}},
      {"integer zero", Base::kWell, {replace(55, "  OUTER_MAX 0")},
       {" Variable OUTER_MAXIMUM must be positive at line 55 of file ctl.txt."}},
      {"negative integer", Base::kWell, {replace(56, "  INNER_MAXIMUM -3")},
       {" Variable INNER_MAXIMUM must be positive at line 56 of file ctl.txt."}},
      {"prefix keyword named in full", Base::kWell, {replace(19, "  well_diam = 0")},
       {" Variable WELL_DIAMETER must be positive at line 19 of file ctl.txt."}},
      {"negative drawdown", Base::kWell, {replace(17, "  DRAWDOWN_MIN -0.5")},
       {" Variable DRAWDOWN_MIN must not be negative at line 17 of file ctl.txt."}},
      {"zero pumping rate", Base::kWell, {replace(20, "  WELL_RATE 0")},
       {" Variable WELL_RATE must be positive at line 20 of file ctl.txt."}},
      {"porosity of one", Base::kWell, {replace(28, "  POR_BACK_MEAN 1.0")},
       {" Variable \"POR_BACK_MEAN\" must less than 1.0 at line 28 of file ctl.txt."}},
      {"porosity of zero fails the sign test first", Base::kWell, {replace(28, "  POR_BACK_MEAN 0")},
       {" Variable POR_BACK_MEAN must be positive at line 28 of file ctl.txt."}},
      {"porosity spread of one", Base::kWell, {replace(29, "  POR_BACK_STDEV 1")},
       {" Variable \"POR_BACK_STDEV\" must less than 1.0 at line 29 of file ctl.txt."}},
      {"negative porosity spread", Base::kWell, {replace(29, "  POR_BACK_STDEV -0.01")},
       {" Variable POR_BACK_STDEV must not be negative at line 29 of file ctl.txt."}},
      {"negative log spread", Base::kWell, {replace(25, "  K_BACK_LOGSTDEV -0.1")},
       {" Variable K_BACK_LOGSTDEV must not be negative at line 25 of file ctl.txt."}},
      {"K_BACK_MINIMUM is K_BACK_MIN", Base::kWell, {replace(26, "  K_BACK_MINIMUM 0")},
       {" Variable K_BACK_MIN must be positive at line 26 of file ctl.txt."}},
      {"K_BACK_MEAN must be spelled in full", Base::kWell, {replace(24, "  K_BACK_MEANS 15")},
       {" Unknown keyword \"k_back_means\" of BACKGROUND_HYDRAULIC_PROPERTIES block ",
        "   encountered on line 24 of file ctl.txt."}},
      {"zero thickness", Base::kWell, {replace(32, "  THICKNESS 0")},
       {" Variable THICKNESS must be positive at line 32 of file ctl.txt."}},
      {"zero heterogeneity", Base::kWell, {replace(36, "  K_MUL_LOGSTDEV 0")},
       {" Variable K_MUL_LOGSTDEV must be positive at line 36 of file ctl.txt."}},
      {"additive porosity spread above one", Base::kWell, {replace(39, "  POR_ADD_STDEV 1.5")},
       {" Variable \"POR_ADD_STDEV\" must less than 1.0 at line 39 of file ctl.txt."}},
      {"zero cell width", Base::kWell, {replace(51, "  GRID_CELL 0")},
       {" Variable GRID_CELL_WIDTH must be positive at line 51 of file ctl.txt."}},
      {"negative closure", Base::kWell, {replace(54, "  INNER_RCLOSE -1e-4")},
       {" Variable INNER_RCLOSE must be positive at line 54 of file ctl.txt."}},
      {"prefix too short", Base::kWell, {replace(51, "  GRID_CEL 20")},
       {" Unknown keyword \"grid_cel\" of CONTROL block encountered on line 51 of file ",
        "   ctl.txt."}},
  });
}

TEST(ControlFileFaults, EndLinesAndCompleteness) {
  expect_faults({
      {"END WELLS", Base::kWell, {replace(21, "END WELLS")}, {" WELL expected following END at line 21 of file ctl.txt."}},
      {"END SPRINGS", Base::kSpring, {replace(22, "END SPRINGS")},
       {" SPRING expected following END at line 22 of file ctl.txt."}},
      {"END BAC", Base::kWell, {replace(33, "END BAC")},
       {" BACKGROUND_HYDRAULIC_PROPERTIES expected following END at line 33 of file ",
        "   ctl.txt."}},
      {"END SPATIA after heterogeneity", Base::kWell, {replace(42, "END SPATIA")},
       {" SPATIAL_HETEROGENEITY expected following END at line 42 of file ctl.txt."}},
      {"END SPATIA after correlation", Base::kWell, {replace(48, "END SPATIA")},
       {" SPATIAL_CORRELATION expected following END at line 48 of file ctl.txt."}},
      {"\"=\" is kept on the END line of SPATIAL_CORRELATION", Base::kWell, {replace(48, "END = SPATIAL")},
       {" SPATIAL_CORRELATION expected following END at line 48 of file ctl.txt."}},
      {"END CONTROLS", Base::kWell, {replace(57, "END CONTROLS")},
       {" CONTROL expected following END at line 57 of file ctl.txt."}},
      {"END MODEL_B", Base::kWell, {replace(11, "END MODEL_B")},
       {" MODEL_BOUNDARY_HEADS expected following END at line 11 of file ctl.txt."}},
      {"missing WELL_X", Base::kWell, {erase(14)}, {" No WELL_X keyword supplied in WELL block of file ctl.txt."}},
      {"missing keywords reported in their END order", Base::kWell, {erase(20), erase(17)},
       {" No WELL_RATE keyword supplied in WELL block of file ctl.txt."}},
      {"drawdowns in the wrong order", Base::kWell, {replace(17, "  DRAWDOWN_MIN 6")},
       {" DRAWDOWN_MIN exceeds DRAWDOWN_MAX in WELL block of file ctl.txt."}},
      {"missing FLOW_STDEV", Base::kSpring, {erase(21)},
       {" No FLOW_STDEV keyword supplied in SPRING block of file ctl.txt."}},
      {"flow minimum above maximum", Base::kSpring, {replace(19, "  FLOW_MIN 2000")},
       {" FLOW_MIN exceeds FLOW_MAX in SPRING block of file ctl.txt."}},
      {"flow minimum above mean", Base::kSpring,
       {replace(18, "  FLOW_MEAN 1"), replace(19, "  FLOW_MIN 2"), replace(20, "  FLOW_MAX 3")},
       {" FLOW_MIN exceeds FLOW_MEAN in SPRING block of file ctl.txt."}},
      {"flow mean above maximum", Base::kSpring, {replace(18, "  FLOW_MEAN 2000")},
       {" FLOW_MEAN exceeds FLOW_MAX in SPRING block of file ctl.txt."}},
      {"zero flow", Base::kSpring, {replace(18, "  FLOW_MEAN 0")},
       {" Variable FLOW_MEAN must be positive at line 18 of file ctl.txt."}},
      {"negative flow spread", Base::kSpring, {replace(21, "  FLOW_STDEV -1")},
       {" Variable FLOW_STDEV must not be negative at line 21 of file ctl.txt."}},
      {"missing background keywords reported in their END order", Base::kWell, {erase(32), erase(24)},
       {" No K_BACK_MEAN keyword supplied in BACKGROUND_HYDRAULIC_PROPERTIES block of ",
        "   file ctl.txt."}},
      {"conductivity minimum above maximum", Base::kWell, {replace(26, "  K_BACK_MIN 100")},
       {" K_BACK_MIN exceeds K_BACK_MAX in BACKGROUND_HYDRAULIC_PROPERTIES block of ",
        "   file ctl.txt."}},
      {"porosity bounds come before the conductivity mean", Base::kWell,
       {replace(26, "  K_BACK_MIN 20"), replace(30, "  POR_BACK_MIN 0.4")},
       {" POR_BACK_MIN exceeds POR_BACK_MAX in BACKGROUND_HYDRAULIC_PROPERTIES block ",
        "   of file ctl.txt."}},
      {"conductivity minimum above mean", Base::kWell, {replace(26, "  K_BACK_MIN 20")},
       {" K_BACK_MIN exceeds K_BACK_MEAN in BACKGROUND_HYDRAULIC_PROPERTIES block of ",
        "   file ctl.txt."}},
      {"conductivity mean above maximum", Base::kWell, {replace(24, "  K_BACK_MEAN 90")},
       {" K_BACK_MEAN exceeds K_BACK_MAX in BACKGROUND_HYDRAULIC_PROPERTIES block of ",
        "   file ctl.txt."}},
      {"porosity minimum above mean", Base::kWell, {replace(30, "  POR_BACK_MIN 0.3")},
       {" POR_BACK_MIN exceeds POR_BACK_MEAN in BACKGROUND_HYDRAULIC_PROPERTIES block ",
        "   of file ctl.txt."}},
      {"porosity mean above maximum", Base::kWell, {replace(28, "  POR_BACK_MEAN 0.36")},
       {" POR_BACK_MEAN exceeds POR_BACK_MAX in BACKGROUND_HYDRAULIC_PROPERTIES block ",
        "   of file ctl.txt."}},
      {"porosity limits checked before conductivity limits", Base::kWell,
       {replace(37, "  K_MIN 200"), replace(40, "  POR_MIN 0.5")},
       {" POR_MIN is suppled as greater than POR_MAX in SPATIAL_HETEROGENEITY block of ",
        "   file ctl.txt."}},
      {"conductivity limits", Base::kWell, {replace(37, "  K_MIN 200")},
       {" K_MIN is suppled as greater than K_MAX in SPATIAL_HETEROGENEITY block of ",
        "   file ctl.txt."}},
      {"missing K_MAX", Base::kWell, {erase(38)},
       {" No K_MAX keyword supplied in SPATIAL_HETEROGENEITY block of file ctl.txt."}},
      {"missing HANIS", Base::kWell, {erase(46)},
       {" No HANIS keyword supplied in SPATIAL_CORRELATION block of file ctl.txt."}},
      {"missing AHMAX reported before BEARING", Base::kWell, {erase(47), erase(45)},
       {" No AHMAX keyword supplied in SPATIAL_CORRELATION block of file ctl.txt."}},
  });
}

// Boundary heads and vertices. HEAD_REL_SPRING and HEAD_REL_WELL share one slot, so the second
// name is a repeat even with a bad value. Vertex lines are read in two passes: the counting pass
// rejects a single word, and the second pass demands six entries. The head checks run spread, min
// over max, mean over max, then min over mean: "58 61 60 -1" has min 61 above max 60 but reports
// the spread.
TEST(ControlFileFaults, BoundaryAndVertices) {
  expect_faults({
      {"HEAD_REL repeated under the other name, before its value is read", Base::kSpring,
       {insert(4, "  HEAD_REL_WELL maybe")},
       {" HEAD_REL_SPRING or HEAD_REL_WELL keyword repeated at line 4 of file ctl.txt."}},
      {"HEAD_REL neither yes nor no", Base::kSpring, {replace(3, "  HEAD_REL_SPRING true")},
       {" Variable HEAD_REL_SPRING or HEAD_REL_WELL must be \"yes\" or \"no\" at line 3 of ",
        "   file ctl.txt."}},
      {"unknown keyword in MODEL_BOUNDARY_HEADS", Base::kWell, {replace(3, "  HEADREL no")},
       {" Unknown keyword \"headrel\" of MODEL_BOUNDARY_HEADS block encountered on line ",
        "   3 of file ctl.txt."}},
      {"START VERTEX", Base::kWell, {replace(4, "  START VERTEX")},
       {" VERTICES expected following START at line 4 of file ctl.txt."}},
      {"second VERTICES section", Base::kWell,
       {insert(11, "  START VERTICES"), insert(12, "  1 1 1 1 1 0"), insert(13, "  END VERTICES")},
       {" VERTICES section repeated in MODEL_BOUNDARY_HEADS block at line 11 of file ",
        "   ctl.txt."}},
      {"no vertex before END VERTICES", Base::kWell, {erase(6, 9)},
       {" END encountered at line 6 of file ctl.txt before any vertices found."}},
      {"END VER", Base::kWell, {replace(10, "  END VER")},
       {" VERTICES expected following END at line 10 of file ctl.txt."}},
      {"no VERTICES section", Base::kWell, {erase(4, 10)},
       {" No VERTICES keyword supplied in MODEL_BOUNDARY_HEADS block of file ctl.txt."}},
      {"vertex line of one word fails the counting pass", Base::kWell, {replace(7, "    1000")},
       {" Insufficient entries on line 7 of file ctl.txt."}},
      {"vertex line of five numbers fails the second pass", Base::kWell, {replace(7, "    1000 0 58 56 60")},
       {" Six entries are expected on line 7 of file ctl.txt."}},
      {"comment inside VERTICES is skipped in both passes", Base::kWell,
       {insert(8, "\t  ! not a vertex"), replace(9, "    1000 800 55 53 57")},
       {" Six entries are expected on line 9 of file ctl.txt."}},
      {"vertex value not a number", Base::kWell, {replace(7, "    1000 0 58 56 60 one")},
       {" Error reading data from line 7 of file ctl.txt."}},
      {"\"=\" is kept in vertex lines", Base::kWell, {replace(7, "    1000 = 0 58 56 60 1")},
       {" Error reading data from line 7 of file ctl.txt."}},
      {"negative head spread is checked first", Base::kWell, {replace(7, "    1000 0 58 61 60 -1")},
       {" Head standard deviation must not be negative at line 7 of file ctl.txt."}},
      {"minimum head above maximum", Base::kWell, {replace(7, "    1000 0 58 61 60 1")},
       {" Minimum head is greater than maximum head at line 7 of file ctl.txt."}},
      {"mean head above maximum", Base::kWell, {replace(7, "    1000 0 61 56 60 1")},
       {" Mean head is greater than maximum head at line 7 of file ctl.txt."}},
      {"minimum head above mean", Base::kWell, {replace(7, "    1000 0 55 56 60 1")},
       {" Minimum head is greater than mean head at line 7 of file ctl.txt."}},
      {"closing vertex with another mean head", Base::kSpring,
       {replace(11, "    0 0 6.000000000001 5 7 0.5")},
       {" Vertices close the polygon in the MODEL_BOUNDARY_HEADS block of file ",
        "   ctl.txt. However information provided for the first vertex is not the same ",
        "   as that provided for the last vertex."}},
      {"closing vertex with another head spread", Base::kSpring, {replace(11, "    0 0 6 5 7 0.6")},
       {" Vertices close the polygon in the MODEL_BOUNDARY_HEADS block of file ",
        "   ctl.txt. However information provided for the first vertex is not the same ",
        "   as that provided for the last vertex."}},
      {"two distinct vertices", Base::kWell, {erase(8, 9)},
       {" The number of vertices provided in the MODEL_BOUNDARY_HEADS block of file ",
        "   ctl.txt is insufficient to form a polygon."}},
      {"three vertices, the last closing", Base::kSpring, {erase(7, 10)},
       {" The number of vertices provided in the MODEL_BOUNDARY_HEADS block of file ",
        "   ctl.txt is insufficient to form a polygon."}},
  });
}

// Correlation lines read a name, mean, minimum, maximum and distribution, plus a deviation for
// normal, so "AHMAX 500 600 550" has mean 500, minimum 600 and maximum 550. Zero values are
// reported before the HANIS limit, and maximum-below-minimum before the checks against the mean.
// Unlike keyword blocks, a repeated AHMAX line has its values checked before the repeat test, so a
// faulty second line reports its value.
TEST(ControlFileFaults, CorrelationLines) {
  expect_faults({
      {"\"=\" is no separator here", Base::kWell, {replace(45, "  AHMAX = 500 100 1000 uniform")},
       {" Error reading data from line 45 of file ctl.txt."}},
      {"one word", Base::kWell, {replace(45, "  AHMAX")}, {" Insufficient entries on line 45 of file ctl.txt."}},
      {"four words", Base::kWell, {replace(45, "  AHMAX 300 100 600")},
       {" Insufficient entries on line 45 of file ctl.txt."}},
      {"unknown parameter", Base::kWell, {replace(45, "  AHMIN 300 100 600 uniform")},
       {" First item on line 45 of file ctl.txt must be AHMAX, HANIS or BEARING."}},
      {"unreadable minimum", Base::kWell, {replace(45, "  AHMAX 300 1OO 600 uniform")},
       {" Error reading data from line 45 of file ctl.txt."}},
      {"normal without deviation", Base::kWell, {replace(45, "  AHMAX 500 100 1000 normal")},
       {" If distribution type is normal then line 45 of file ctl.txt must have 6 ", "   entries."}},
      {"unreadable deviation", Base::kWell, {replace(45, "  AHMAX 500 100 1000 normal x")},
       {" Error reading data from line 45 of file ctl.txt."}},
      {"negative deviation", Base::kWell, {replace(45, "  AHMAX 500 100 1000 normal -1")},
       {" Standard deviation must not be negative at line 45 of file ctl.txt."}},
      {"unknown distribution", Base::kWell, {replace(45, "  AHMAX 500 100 1000 lognormal 5")},
       {" Fifth item on line 45 of file ctl.txt must be \"uniform\" or \"normal\"."}},
      {"anisotropy below one", Base::kWell, {replace(46, "  HANIS 0.5 0.5 2 uniform")},
       {" Value for HANIS must be 1.0 or greater on line 46 of file ctl.txt."}},
      {"zero anisotropy is reported as zero first", Base::kWell, {replace(46, "  HANIS 0 1 2 uniform")},
       {" Erroneous zero or negative value on line 46 of file ctl.txt."}},
      {"zero correlation length", Base::kWell, {replace(45, "  AHMAX 300 0 600 uniform")},
       {" Erroneous zero or negative value on line 45 of file ctl.txt."}},
      {"bearing beyond one turn", Base::kWell, {replace(47, "  BEARING -30 -400 30 uniform")},
       {" Illegal BEARING value on line 47 of file ctl.txt."}},
      {"maximum below minimum is tested first", Base::kWell, {replace(45, "  AHMAX 500 600 550 uniform")},
       {" Maximum must not be less than minimum on line 45 of file ctl.txt."}},
      {"minimum above mean", Base::kWell, {replace(45, "  AHMAX 500 600 1000 uniform")},
       {" Minimum must not be greater than mean at line 45 of file ctl.txt."}},
      {"maximum below mean", Base::kWell, {replace(45, "  AHMAX 500 100 400 uniform")},
       {" Maximum must not be less than mean on line 45 of file ctl.txt."}},
      {"second valid AHMAX line", Base::kWell, {insert(46, "  ahmax 300 100 600 uniform")},
       {" AHMAX keyword repeated at line 46 of file ctl.txt."}},
      {"second AHMAX line with a faulty value reports the value", Base::kWell,
       {insert(46, "  AHMAX 500 600 1000 uniform")},
       {" Minimum must not be greater than mean at line 46 of file ctl.txt."}},
  });
}

// Rules checked at end of file, in order: heterogeneity without correlation, then missing
// boundary, then missing well or spring, then missing background. Each row removes two blocks so
// that the earlier rule shows it wins; erase(44, 48) removes the SPATIAL_CORRELATION block of the
// well file.
TEST(ControlFileFaults, EndOfFileRules) {
  expect_faults({
      {"heterogeneity without correlation", Base::kWell, {erase(44, 48)},
       {" If a SPATIAL_HETEROGENEITY block is supplied in file ctl.txt, then a ",
        "   SPATIAL_CORRELATION block must also be supplied."}},
      {"heterogeneity rule comes before the missing boundary", Base::kWell, {erase(44, 48), erase(2, 11)},
       {" If a SPATIAL_HETEROGENEITY block is supplied in file ctl.txt, then a ",
        "   SPATIAL_CORRELATION block must also be supplied."}},
      {"no boundary, reported before no well", Base::kWell, {erase(13, 21), erase(2, 11)},
       {" MODEL_BOUNDARY_HEADS block is missing from file ctl.txt."}},
      {"no well or spring, reported before no background", Base::kWell, {erase(23, 33), erase(13, 21)},
       {" File ctl.txt must possess either a \"WELL\" block or a \"SPRING\" block."}},
      {"no background", Base::kSpring, {erase(23, 33)},
       {" BACKGROUND_HYDRAULIC_PROPERTIES block is missing from file ctl.txt."}},
  });
}

}  // namespace
