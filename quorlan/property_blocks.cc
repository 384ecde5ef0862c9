/*
 * Reads the four aquifer and solver blocks of a control file into the case data. The background,
 * heterogeneity and control blocks are described by tables of keywords, value rules and ordered
 * pairs of fields, which the generic block reader walks. The spatial correlation block is parsed
 * here line by line instead. Each of its lines is split, its name and three values are read and
 * checked in a fixed order, and only then stored, so a refused line leaves the case data
 * unchanged. The control block reader fills in solver defaults once the block has been read.
 */
#include "quorlan/property_blocks.h"

#include <cstdint>
#include <string>

#include "common/console.h"

namespace quorlan {

namespace {

using suite::CaseData;

// Each entry ties a keyword, and the pattern it is matched by, to a value rule, a number and the
// CaseData field that receives the value.
constexpr Keyword kBackgroundKeywords[] = {
    {"K_BACK_MEAN", "K_BACK_MEAN", Rule::kPositive, 1, &CaseData::K_BACK_MEAN},
    {"K_BACK_LOGSTDEV", "K_BACK_LOGSTDEV", Rule::kNotNegative, 2, &CaseData::K_BACK_LOGSTDEV},
    {"K_BACK_MIN", "K_BACK_MIN*", Rule::kPositive, 3, &CaseData::K_BACK_MIN},
    {"K_BACK_MAX", "K_BACK_MAX*", Rule::kPositive, 4, &CaseData::K_BACK_MAX},
    {"POR_BACK_MEAN", "POR_BACK_MEAN", Rule::kPositiveBelowOne, 5, &CaseData::POR_BACK_MEAN},
    {"POR_BACK_STDEV", "POR_BACK_STDEV", Rule::kNotNegativeBelowOne, 6, &CaseData::POR_BACK_STDEV},
    {"POR_BACK_MIN", "POR_BACK_MIN*", Rule::kPositiveBelowOne, 7, &CaseData::POR_BACK_MIN},
    {"POR_BACK_MAX", "POR_BACK_MAX*", Rule::kPositiveBelowOne, 8, &CaseData::POR_BACK_MAX},
    {"THICKNESS", "THICKNESS", Rule::kPositive, 9, &CaseData::THICKNESS},
};
// Each pair lists the smaller field first: minimum before maximum, and each mean between its
// minimum and maximum.
constexpr Relation kBackgroundRelations[] = {
    {"K_BACK_MIN", &CaseData::K_BACK_MIN, "K_BACK_MAX", &CaseData::K_BACK_MAX},
    {"POR_BACK_MIN", &CaseData::POR_BACK_MIN, "POR_BACK_MAX", &CaseData::POR_BACK_MAX},
    {"K_BACK_MIN", &CaseData::K_BACK_MIN, "K_BACK_MEAN", &CaseData::K_BACK_MEAN},
    {"K_BACK_MEAN", &CaseData::K_BACK_MEAN, "K_BACK_MAX", &CaseData::K_BACK_MAX},
    {"POR_BACK_MIN", &CaseData::POR_BACK_MIN, "POR_BACK_MEAN", &CaseData::POR_BACK_MEAN},
    {"POR_BACK_MEAN", &CaseData::POR_BACK_MEAN, "POR_BACK_MAX", &CaseData::POR_BACK_MAX},
};
// "BACK*" is the pattern for the word after END, as read_correlation_block does with "SPATIAL*".
constexpr KeywordBlock kBackgroundBlock = {BACKGROUND_HYDRAULIC_PROPERTIES, kBackgroundKeywords,
                                           "BACK*", kBackgroundRelations, " exceeds "};

constexpr Keyword kHeterogeneityKeywords[] = {
    {"K_MUL_LOGSTDEV", "K_MUL_LOGSTDEV", Rule::kPositive, 1, &CaseData::K_MUL_LOGSTDEV},
    {"K_MIN", "K_MIN", Rule::kPositive, 2, &CaseData::K_MIN},
    {"K_MAX", "K_MAX", Rule::kPositive, 3, &CaseData::K_MAX},
    {"POR_ADD_STDEV", "POR_ADD_STDEV", Rule::kPositiveBelowOne, 4, &CaseData::POR_ADD_STDEV},
    {"POR_MIN", "POR_MIN", Rule::kPositiveBelowOne, 5, &CaseData::POR_MIN},
    {"POR_MAX", "POR_MAX", Rule::kPositiveBelowOne, 6, &CaseData::POR_MAX},
};
constexpr Relation kHeterogeneityRelations[] = {
    {"POR_MIN", &CaseData::POR_MIN, "POR_MAX", &CaseData::POR_MAX},
    {"K_MIN", &CaseData::K_MIN, "K_MAX", &CaseData::K_MAX},
};
// Both SPATIAL_ blocks end on "END SPATIAL..." alike.
constexpr KeywordBlock kHeterogeneityBlock = {SPATIAL_HETEROGENEITY, kHeterogeneityKeywords,
                                              "SPATIAL*", kHeterogeneityRelations,
                                              " is suppled as greater than "};

// These entries all carry 0 in the number column; OUTER_MAXIMUM and INNER_MAXIMUM have no double
// field and name an integer field instead.
constexpr Keyword kControlKeywords[] = {
    {"GRID_CELL_WIDTH", "GRID_CELL*", Rule::kPositive, 0, &CaseData::GRID_CELL_WIDTH},
    {"OUTER_DVCLOSE", "OUTER_DV*", Rule::kPositive, 0, &CaseData::OUTER_DVCLOSE},
    {"INNER_DVCLOSE", "INNER_DV*", Rule::kPositive, 0, &CaseData::INNER_DVCLOSE},
    {"INNER_RCLOSE", "INNER_R*", Rule::kPositive, 0, &CaseData::INNER_RCLOSE},
    {"OUTER_MAXIMUM", "OUTER_MAX*", Rule::kPositive, 0, nullptr, &CaseData::OUTER_MAXIMUM},
    {"INNER_MAXIMUM", "INNER_MAX*", Rule::kPositive, 0, nullptr, &CaseData::INNER_MAXIMUM},
};
// With no relations and no phrase, each control setting is checked on its own.
constexpr KeywordBlock kControlBlock = {CONTROL, kControlKeywords, "CONTROL", {}, {}};

// The three statistics of spatial correlation, each a line of its own.
struct CorrelationParameter {
  std::string_view name;
  double CaseData::*mean;
  double CaseData::*min;
  double CaseData::*max;
  int32_t CaseData::*dist;
  double CaseData::*stdev;
  bool positive;      // a length or a ratio: zero is meaningless
  bool at_least_one;  // an anisotropy ratio is principal over transverse length
  bool bearing;       // an angle in degrees, one turn either way
};
// The flags choose which extra tests read_correlation_line applies: AHMAX must be positive, HANIS
// positive and at least 1, and BEARING within 360 degrees either way.
constexpr CorrelationParameter kCorrelations[] = {
    {"AHMAX", &CaseData::AHMAX_MEAN, &CaseData::AHMAX_MIN, &CaseData::AHMAX_MAX,
     &CaseData::AHMAX_DIST, &CaseData::AHMAX_STDEV, true, false, false},
    {"HANIS", &CaseData::HANIS_MEAN, &CaseData::HANIS_MIN, &CaseData::HANIS_MAX,
     &CaseData::HANIS_DIST, &CaseData::HANIS_STDEV, true, true, false},
    {"BEARING", &CaseData::BEARING_MEAN, &CaseData::BEARING_MIN, &CaseData::BEARING_MAX,
     &CaseData::BEARING_DIST, &CaseData::BEARING_STDEV, false, false, true},
};

// One "name mean minimum maximum uniform|normal [stdev]" line: every value
// test comes before the repeat test, and the values are stored last.
int read_correlation_line(ControlReader& rd, std::string& AMESSAGE) {
  // The line number is taken before splitting, so every message below can name it.
  const std::string at = line_of_file(rd);
  // A line with fewer than five entries is refused before its name is looked at.
  if (suite::LINESPLIT(5, rd.LW, rd.RW, rd.CLINE) != 0) {
    AMESSAGE = insufficient_entries(rd);
    return 1;
  }
  const CorrelationParameter* param = nullptr;
  for (const CorrelationParameter& c : kCorrelations) {
    // There is no break, but the names differ, so at most one entry matches.
    if (matches(held_word(rd, 1), c.name)) param = &c;
  }
  if (param == nullptr) {
    AMESSAGE = "First item on line " + at + " must be AHMAX, HANIS or BEARING.";
    return 1;
  }
  // Words 2 to 4 hold the mean, minimum and maximum.
  double v[3] = {};  // mean, minimum, maximum
  for (int k = 0; k < 3; ++k) {
    if (suite::DREALREAD(full_word(rd, k + 2), v[k]) != 0) {
      AMESSAGE = "Error reading data from line " + at + ".";
      return 1;
    }
  }
  const double mean = v[0], min = v[1], max = v[2];
  int32_t dist = 0;
  // A uniform line keeps dist 0 and leaves stdev not supplied; only a normal line reads a sixth
  // entry.
  double stdev = suite::REAL_NOT_SUPPLIED;
  const std::string_view kind = held_word(rd, 5);
  if (kind == "uniform") {
    dist = 0;
  } else if (kind == "normal") {
    dist = 1;
    // The line is split again, this time demanding six entries.
    if (suite::LINESPLIT(6, rd.LW, rd.RW, rd.CLINE) != 0) {
      AMESSAGE = "If distribution type is normal then line " + at + " must have 6 entries.";
      return 1;
    }
    if (suite::DREALREAD(full_word(rd, 6), stdev) != 0) {
      AMESSAGE = "Error reading data from line " + at + ".";
      return 1;
    }
    if (stdev < 0.0) {
      AMESSAGE = "Standard deviation must not be negative at line " + at + ".";
      return 1;
    }
  } else {
    AMESSAGE = "Fifth item on line " + at + " must be \"uniform\" or \"normal\".";
    return 1;
  }

  // Only the first failed test is reported, in this order. "HANIS 0 0 2 uniform" fails the
  // positive test, while "HANIS 0.5 0.5 2 uniform" passes it and fails the at-least-one test.
  // "BEARING 30 -400 20 uniform" is refused because its maximum 20 is below its mean 30, before
  // the range test can reach -400.
  const char* fault = nullptr;
  if (param->positive && !(mean > 0.0 && min > 0.0 && max > 0.0)) {
    fault = "Erroneous zero or negative value on line ";
  } else if (param->at_least_one && !(mean >= 1.0 && min >= 1.0 && max >= 1.0)) {
    fault = "Value for HANIS must be 1.0 or greater on line ";
  } else if (max < min) {
    fault = "Maximum must not be less than minimum on line ";
  } else if (min > mean) {
    fault = "Minimum must not be greater than mean at line ";
  } else if (max < mean) {
    fault = "Maximum must not be less than mean on line ";
  } else if (param->bearing && !(mean >= -360.0 && mean <= 360.0 && min >= -360.0 && min <= 360.0 &&
                                 max >= -360.0 && max <= 360.0)) {
    fault = "Illegal BEARING value on line ";
  }
  if (fault != nullptr) {
    AMESSAGE = fault + at + ".";
    return 1;
  }

  CaseData& cd = rd.st.cd;
  // A supplied mean marks the parameter as already read. This test follows the value tests, so a
  // repeated line with bad values reports the bad value.
  if (suite::supplied(cd.*param->mean)) {
    AMESSAGE = keyword_repeated(rd, param->name);
    return 1;
  }
  cd.*param->mean = mean;
  cd.*param->min = min;
  cd.*param->max = max;
  cd.*param->dist = dist;
  cd.*param->stdev = stdev;
  return 0;
}

}  // namespace

int read_background_block(ControlReader& rd, std::string& AMESSAGE) {
  return read_keyword_block(rd, kBackgroundBlock, AMESSAGE);
}

int read_heterogeneity_block(ControlReader& rd, std::string& AMESSAGE) {
  return read_keyword_block(rd, kHeterogeneityBlock, AMESSAGE);
}

// Its lines carry five or six values, so "=" is no separator here: a line
// written "AHMAX = 500 ..." is refused rather than read with shifted values.
int read_correlation_block(ControlReader& rd, std::string& AMESSAGE) {
  // Each pass reads one line. END closes the block; any other first word goes to
  // read_correlation_line, which refuses names it does not know.
  for (;;) {
    if (next_keyword_line(rd, Equals::kKept, AMESSAGE) != 0) return 1;
    if (held_word(rd, 1) == "end") {
      // The word after END must match "SPATIAL*".
      if (!matches(held_word(rd, 2), "SPATIAL*")) {
        AMESSAGE = expected_following(rd, "SPATIAL_CORRELATION", "END");
        return 1;
      }
      // All three parameters are required; the first one missing, in table order, is reported at
      // END.
      for (const CorrelationParameter& c : kCorrelations) {
        if (!suite::supplied(rd.st.cd.*c.mean)) {
          AMESSAGE = no_keyword_supplied(rd, c.name);
          return 1;
        }
      }
      return 0;
    }
    if (read_correlation_line(rd, AMESSAGE) != 0) return 1;
  }
}

int read_control_block(ControlReader& rd, std::string& AMESSAGE) {
  if (read_keyword_block(rd, kControlBlock, AMESSAGE) != 0) return 1;
  // The defaults come after the block, so only settings the file left out receive them.
  apply_solver_defaults(rd.st);
  return 0;
}

// Only unsupplied values are replaced: the three tolerances get 1.0e-4, OUTER_MAXIMUM 200 and
// INNER_MAXIMUM 100. A second call therefore changes nothing.
void apply_solver_defaults(QuorlanState& st) {
  CaseData& cd = st.cd;
  for (double* v : {&cd.OUTER_DVCLOSE, &cd.INNER_DVCLOSE, &cd.INNER_RCLOSE}) {
    if (!suite::supplied(*v)) *v = 1.0e-4;
  }
  if (!suite::supplied(cd.OUTER_MAXIMUM)) cd.OUTER_MAXIMUM = 200;
  if (!suite::supplied(cd.INNER_MAXIMUM)) cd.INNER_MAXIMUM = 100;
}

}  // namespace quorlan
