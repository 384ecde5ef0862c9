// Control files for the reader tests: one sound file per model type, and
// edits by line number that turn it into the case a test needs. The line
// numbers in the comments are the ones QUORLAN's messages print.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/casefile.h"
#include "common/console.h"
#include "quorlan/driver.h"
#include "quorlan/state.h"
#include "tests/e2e/harness.h"

namespace ctltest {

// A well model: absolute heads, an open polygon that QUORLAN closes itself,
// every optional block.
inline const std::vector<std::string> kWellLines = {
    "# Well model used by the reader tests",   //  1
    "START MODEL_BOUNDARY_HEADS",              //  2
    "  HEAD_REL_WELL no",                      //  3
    "  START VERTICES",                        //  4
    "  # x      y     mean  min  max  stdev",  //  5
    "    0      0     60    58   62   1.0",    //  6
    "    1000   0     58    56   60   1.0",    //  7
    "    1000   800   55    53   57   0.8",    //  8
    "    0      800   57    55   59   0.8",    //  9
    "  END VERTICES",                          // 10
    "END MODEL_BOUNDARY_HEADS",                // 11
    "",                                        // 12
    "START WELL",                              // 13
    "  WELL_X 500",                            // 14
    "  WELL_Y 400",                            // 15
    "  WELL_TOP_ELEV 56",                      // 16
    "  DRAWDOWN_MIN 1",                        // 17
    "  DRAWDOWN_MAX 5",                        // 18
    "  WELL_DIAMETER 0.3",                     // 19
    "  WELL_RATE 800",                         // 20
    "END WELL",                                // 21
    "",                                        // 22
    "START BACKGROUND_HYDRAULIC_PROPERTIES",   // 23
    "  K_BACK_MEAN 15",                        // 24
    "  K_BACK_LOGSTDEV 0.4",                   // 25
    "  K_BACK_MIN 2",                          // 26
    "  K_BACK_MAX 80",                         // 27
    "  POR_BACK_MEAN 0.25",                    // 28
    "  POR_BACK_STDEV 0.04",                   // 29
    "  POR_BACK_MIN 0.15",                     // 30
    "  POR_BACK_MAX 0.35",                     // 31
    "  THICKNESS 25",                          // 32
    "END BACKGROUND_HYDRAULIC_PROPERTIES",     // 33
    "",                                        // 34
    "START SPATIAL_HETEROGENEITY",             // 35
    "  K_MUL_LOGSTDEV 0.3",                    // 36
    "  K_MIN 1",                               // 37
    "  K_MAX 120",                             // 38
    "  POR_ADD_STDEV 0.02",                    // 39
    "  POR_MIN 0.1",                           // 40
    "  POR_MAX 0.4",                           // 41
    "END SPATIAL_HETEROGENEITY",               // 42
    "",                                        // 43
    "START SPATIAL_CORRELATION",               // 44
    "  AHMAX   300  100  600  uniform",        // 45
    "  HANIS   2    1    3    uniform",        // 46
    "  BEARING 45   0    90   normal  15",     // 47
    "END SPATIAL_CORRELATION",                 // 48
    "",                                        // 49
    "START CONTROL",                           // 50
    "  GRID_CELL_WIDTH 20",                    // 51
    "  OUTER_DVCLOSE 1e-5",                    // 52
    "  INNER_DVCLOSE 1e-6",                    // 53
    "  INNER_RCLOSE 1e-3",                     // 54
    "  OUTER_MAXIMUM 300",                     // 55
    "  INNER_MAXIMUM 150",                     // 56
    "END CONTROL",                             // 57
};

// A spring model: heads relative to the spring, an L-shaped polygon closed in
// the file by a last vertex that repeats the first in other digits, and only
// the required blocks.
inline const std::vector<std::string> kSpringLines = {
    "! Spring model used by the reader tests",  //  1
    "START MODEL_BOUNDARY_HEADS",               //  2
    "  HEAD_REL_SPRING yes",                    //  3
    "  START VERTICES",                         //  4
    "    0     0     6    5    7    0.5",       //  5
    "    1400  0     4    3    5    0.5",       //  6
    "    1400  500   3    2    4    0.4",       //  7
    "    600   500   2.5  1.5  3.5  0.4",       //  8
    "    600   1200  5    4    6    0.6",       //  9
    "    0     1200  7    6    8    0.6",       // 10
    "    0.0   0.0   6.0  5.0  7.0  5E-1",      // 11
    "  END VERTICES",                           // 12
    "END MODEL_BOUNDARY_HEADS",                 // 13
    "START SPRING",                             // 14
    "  SPRING_X 500",                           // 15
    "  SPRING_Y 400",                           // 16
    "  SPRING_ELEV 100",                        // 17
    "  FLOW_MEAN 900",                          // 18
    "  FLOW_MIN 400",                           // 19
    "  FLOW_MAX 1500",                          // 20
    "  FLOW_STDEV 200",                         // 21
    "END SPRING",                               // 22
    "START BACKGROUND_HYDRAULIC_PROPERTIES",    // 23
    "  K_BACK_MEAN 8",                          // 24
    "  K_BACK_LOGSTDEV 0.3",                    // 25
    "  K_BACK_MIN 1",                           // 26
    "  K_BACK_MAX 40",                          // 27
    "  POR_BACK_MEAN 0.2",                      // 28
    "  POR_BACK_STDEV 0.03",                    // 29
    "  POR_BACK_MIN 0.1",                       // 30
    "  POR_BACK_MAX 0.3",                       // 31
    "  THICKNESS 30",                           // 32
    "END BACKGROUND_HYDRAULIC_PROPERTIES",      // 33
};

enum class Base { kWell, kSpring, kEmpty };

// One change to a file, applied to the lines as they stand at that moment.
struct Edit {
  enum Kind { kReplace, kInsert, kErase, kKeep } kind;
  int line;          // 1-based
  std::string text;  // kReplace, kInsert
  int last = 0;      // kErase: last line removed
};
inline Edit replace(int line, std::string text) { return {Edit::kReplace, line, std::move(text)}; }
// The new line becomes line `line`; the old one moves down.
inline Edit insert(int line, std::string text) { return {Edit::kInsert, line, std::move(text)}; }
inline Edit erase(int first, int last) { return {Edit::kErase, first, {}, last}; }
inline Edit erase(int line) { return erase(line, line); }
// Only the first n lines remain.
inline Edit keep(int n) { return {Edit::kKeep, n, {}}; }

inline std::vector<std::string> base_lines(Base base) {
  switch (base) {
    case Base::kWell:
      return kWellLines;
    case Base::kSpring:
      return kSpringLines;
    case Base::kEmpty:
      break;
  }
  return {};
}

// The file text: each line followed by the line end.
inline std::string build(Base base, const std::vector<Edit>& edits, std::string_view eol = "\n") {
  std::vector<std::string> lines = base_lines(base);
  for (const Edit& e : edits) {
    const auto at = lines.begin() + (e.line - 1);
    switch (e.kind) {
      case Edit::kReplace:
        *at = e.text;
        break;
      case Edit::kInsert:
        lines.insert(at, e.text);
        break;
      case Edit::kErase:
        lines.erase(at, lines.begin() + e.last);
        break;
      case Edit::kKeep:
        lines.resize(static_cast<std::size_t>(e.line));
        break;
    }
  }
  std::string text;
  for (const auto& l : lines) {
    text += l;
    text += eol;
  }
  return text;
}

// Runs QUORLAN on the text as ctl.txt, writing case.bin.
inline e2e::RunResult run_quorlan(const e2e::Workdir& dir, std::string_view text) {
  dir.write("ctl.txt", text);
  return dir.run("quorlan", {"ctl.txt", "case.bin"});
}

// What a run stopped by the reader shows: banner, the reading line, and the
// message as WRITMESS wraps it (the lines given here, each with its blanks).
inline std::string fault_screen(const std::vector<std::string>& message_lines) {
  std::string s = e2e::banner("QUORLAN") + " - reading file ctl.txt...\n\n";
  for (const auto& l : message_lines) s += l + "\n";
  return s;
}

// A run of QUORLAN's stages in process on the text as ctl.txt, files going
// into the run directory: the status, the message the stages left (as it is
// before WRITMESS wraps it) and what they printed.
struct StageResult {
  int status = 0;
  std::string AMESSAGE;
  std::string screen;
};
inline StageResult run_stages(const e2e::Workdir& dir, std::string_view text) {
  dir.write("ctl.txt", text);
  quorlan::QuorlanState st;
  st.infile = "ctl.txt";
  st.casefile = "case.bin";
  st.folder = dir.path().string();
  suite::FilePtr ctl = suite::open_file(dir.file("ctl.txt").string(), "rb");
  EXPECT_TRUE(ctl != nullptr);
  e2e::ScreenCapture capture;
  StageResult r;
  r.status = quorlan::run_stages(st, ctl, r.AMESSAGE);
  r.screen = capture.text();
  return r;
}

// The message of a whole-screen transcript's lines, unwrapped: WRITMESS's
// leading blank and the continuation lines' indent taken off, the lines
// joined (each broken line keeps the blank it was broken at).
inline std::string unwrapped(const std::vector<std::string>& message_lines) {
  std::string s;
  for (std::size_t i = 0; i < message_lines.size(); ++i) {
    s += std::string_view(message_lines[i]).substr(i == 0 ? 1 : 3);
  }
  return s;
}

// The case file a successful run left behind.
inline suite::CaseData read_case(const e2e::Workdir& dir) {
  suite::CaseData cd;
  std::FILE* f = std::fopen(dir.file("case.bin").c_str(), "rb");
  EXPECT_NE(f, nullptr);
  if (f == nullptr) return cd;
  std::string message;
  EXPECT_EQ(suite::READCASE(f, "case.bin", cd, message), 0) << message;
  std::fclose(f);
  return cd;
}

}  // namespace ctltest
