#include "quorlan/boundary_blocks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

#include "common/console.h"

namespace quorlan {

namespace {

using suite::CaseData;

// Ten times the double-precision machine epsilon: a closing vertex that
// repeats the first one in other digits (1e2 for 100.0, or one digit more
// or less) still closes the polygon, a different value does not.
constexpr double kClosingTolerance = 2.220446049250313e-15;

// WELL keywords, tested in this order; the END check asks for them in the
// order of required_rank.
constexpr Keyword kWellKeywords[] = {
    {"WELL_X", "WELL_X", Rule::kAny, 1, &CaseData::WELL_X},
    {"WELL_Y", "WELL_Y", Rule::kAny, 2, &CaseData::WELL_Y},
    {"WELL_TOP_ELEV", "WELL_TOP_ELEV", Rule::kAny, 3, &CaseData::WELL_TOP_ELEV},
    {"DRAWDOWN_MIN", "DRAWDOWN_MIN", Rule::kNotNegative, 6, &CaseData::DRAWDOWN_MIN},
    {"DRAWDOWN_MAX", "DRAWDOWN_MAX", Rule::kNotNegative, 7, &CaseData::DRAWDOWN_MAX},
    {"WELL_DIAMETER", "WELL_DIAM*", Rule::kPositive, 4, &CaseData::WELL_DIAMETER},
    {"WELL_RATE", "WELL_RATE", Rule::kPositive, 5, &CaseData::WELL_RATE},
};
constexpr Relation kWellRelations[] = {
    {"DRAWDOWN_MIN", &CaseData::DRAWDOWN_MIN, "DRAWDOWN_MAX", &CaseData::DRAWDOWN_MAX},
};
constexpr KeywordBlock kWellBlock = {WELL, kWellKeywords, "WELL", kWellRelations, " exceeds "};

constexpr Keyword kSpringKeywords[] = {
    {"SPRING_X", "SPRING_X", Rule::kAny, 1, &CaseData::SPRING_X},
    {"SPRING_Y", "SPRING_Y", Rule::kAny, 2, &CaseData::SPRING_Y},
    {"SPRING_ELEV", "SPRING_ELEV", Rule::kAny, 3, &CaseData::SPRING_ELEV},
    {"FLOW_MEAN", "FLOW_MEAN", Rule::kPositive, 4, &CaseData::FLOW_MEAN},
    {"FLOW_MIN", "FLOW_MIN", Rule::kPositive, 5, &CaseData::FLOW_MIN},
    {"FLOW_MAX", "FLOW_MAX", Rule::kPositive, 6, &CaseData::FLOW_MAX},
    {"FLOW_STDEV", "FLOW_STDEV", Rule::kNotNegative, 7, &CaseData::FLOW_STDEV},
};
constexpr Relation kSpringRelations[] = {
    {"FLOW_MIN", &CaseData::FLOW_MIN, "FLOW_MAX", &CaseData::FLOW_MAX},
    {"FLOW_MIN", &CaseData::FLOW_MIN, "FLOW_MEAN", &CaseData::FLOW_MEAN},
    {"FLOW_MEAN", &CaseData::FLOW_MEAN, "FLOW_MAX", &CaseData::FLOW_MAX},
};
constexpr KeywordBlock kSpringBlock = {SPRING, kSpringKeywords, "SPRING", kSpringRelations,
                                       " exceeds "};

// The keyword name of the head-relative flag, whichever spelling was used.
constexpr std::string_view kHeadRelKey = "HEAD_REL_SPRING or HEAD_REL_WELL";

int read_head_rel(ControlReader& rd, std::string& AMESSAGE) {
  int& flag = rd.st.HEAD_REL;
  if (suite::supplied(flag)) {
    AMESSAGE = keyword_repeated(rd, kHeadRelKey);
    return 1;
  }
  const std::string_view value = held_word(rd, 2);
  if (value == "yes") {
    flag = 1;
  } else if (value == "no") {
    flag = 0;
  } else {
    AMESSAGE = "Variable " + std::string(kHeadRelKey) + " must be \"yes\" or \"no\" at line " +
               line_of_file(rd) + ".";
    return 1;
  }
  return 0;
}

// First pass over the VERTICES section: only counts the vertex lines and
// remembers where the section starts; the values are read once the whole
// file is known to be sound and the arrays can be sized.
int count_vertices(ControlReader& rd, std::string& AMESSAGE) {
  suite::CaseData& cd = rd.st.cd;
  if (!matches(held_word(rd, 2), "VERTI*")) {
    AMESSAGE = expected_following(rd, "VERTICES", "START");
    return 1;
  }
  if (suite::supplied(cd.NVERT)) {
    AMESSAGE =
        "VERTICES section repeated in MODEL_BOUNDARY_HEADS block at line " + line_of_file(rd) + ".";
    return 1;
  }
  rd.st.vertices_start_line = rd.line_number;
  long long count = 0;
  for (;;) {
    if (next_keyword_line(rd, Equals::kKept, AMESSAGE) != 0) return 1;
    if (held_word(rd, 1) == "end") break;
    ++count;
  }
  if (!matches(held_word(rd, 2), "VERT*")) {
    AMESSAGE = expected_following(rd, "VERTICES", "END");
    return 1;
  }
  if (count == 0) {
    AMESSAGE = "END encountered at line " + line_of_file(rd) + " before any vertices found.";
    return 1;
  }
  // A count beyond what a vertex number can hold is left at the largest one;
  // the arrays for it cannot be made, which read_vertices() reports.
  cd.NVERT = static_cast<int32_t>(std::min<long long>(count, std::numeric_limits<int32_t>::max()));
  return 0;
}

bool same_value(double a, double b) {
  const double m = std::max(std::fabs(a), std::fabs(b));
  const double d = std::fabs(a - b);
  return m <= kClosingTolerance ? d <= kClosingTolerance : d <= kClosingTolerance * m;
}

std::array<std::vector<double>*, 6> vertex_arrays(suite::CaseData& cd) {
  return {&cd.XVERT, &cd.YVERT, &cd.HEADMEAN, &cd.HEADMIN, &cd.HEADMAX, &cd.HEADSTDEV};
}

std::string rereading_error(const QuorlanState& st) {
  return "Error re-reading file " + st.infile + ".";
}

// One vertex line of the second pass, stored as vertex i (from 0).
int read_vertex_line(ControlReader& rd, std::size_t i, std::string& AMESSAGE) {
  if (suite::LINESPLIT(6, rd.LW, rd.RW, rd.CLINE) != 0) {
    AMESSAGE = "Six entries are expected on line " + line_of_file(rd) + ".";
    return 1;
  }
  const auto arrays = vertex_arrays(rd.st.cd);
  for (int k = 0; k < 6; ++k) {
    if (suite::DREALREAD(full_word(rd, k + 1), (*arrays[k])[i]) != 0) {
      AMESSAGE = "Error reading data from line " + line_of_file(rd) + ".";
      return 1;
    }
  }
  const suite::CaseData& cd = rd.st.cd;
  const char* fault = nullptr;
  if (cd.HEADSTDEV[i] < 0.0) {
    fault = "Head standard deviation must not be negative";
  } else if (cd.HEADMIN[i] > cd.HEADMAX[i]) {
    fault = "Minimum head is greater than maximum head";
  } else if (cd.HEADMEAN[i] > cd.HEADMAX[i]) {
    fault = "Mean head is greater than maximum head";
  } else if (cd.HEADMIN[i] > cd.HEADMEAN[i]) {
    fault = "Minimum head is greater than mean head";
  }
  if (fault != nullptr) {
    AMESSAGE = std::string(fault) + " at line " + line_of_file(rd) + ".";
    return 1;
  }
  return 0;
}

// The last vertex either repeats the first (position exactly, heads within
// the tolerance) or the first is copied to the end to close the polygon.
int close_polygon(QuorlanState& st, std::string& AMESSAGE) {
  suite::CaseData& cd = st.cd;
  const std::size_t last = static_cast<std::size_t>(cd.NVERT) - 1;
  if (cd.XVERT[last] == cd.XVERT[0] && cd.YVERT[last] == cd.YVERT[0]) {
    for (auto* a : {&cd.HEADMEAN, &cd.HEADMIN, &cd.HEADMAX, &cd.HEADSTDEV}) {
      if (!same_value((*a)[last], (*a)[0])) {
        AMESSAGE =
            "Vertices close the polygon in the MODEL_BOUNDARY_HEADS block of file " + st.infile +
            ". However information provided for the first vertex is not the same as that provided "
            "for the last vertex.";
        return 1;
      }
    }
  } else {
    for (auto* a : vertex_arrays(cd)) (*a)[last + 1] = (*a)[0];
    ++cd.NVERT;
  }
  // The case file holds exactly NVERT values per array.
  for (auto* a : vertex_arrays(cd)) a->resize(static_cast<std::size_t>(cd.NVERT));
  return 0;
}

}  // namespace

int read_boundary_heads_block(ControlReader& rd, std::string& AMESSAGE) {
  for (;;) {
    if (next_keyword_line(rd, Equals::kBlank, AMESSAGE) != 0) return 1;
    const std::string_view word = held_word(rd, 1);
    if (matches(word, "HEAD_REL*")) {
      if (read_head_rel(rd, AMESSAGE) != 0) return 1;
    } else if (word == "start") {
      if (count_vertices(rd, AMESSAGE) != 0) return 1;
    } else if (word == "end") {
      if (!matches(held_word(rd, 2), "MODEL_BO*")) {
        AMESSAGE = expected_following(rd, "MODEL_BOUNDARY_HEADS", "END");
        return 1;
      }
      if (!suite::supplied(rd.st.cd.NVERT)) {
        AMESSAGE = no_keyword_supplied(rd, "VERTICES");
        return 1;
      }
      if (!suite::supplied(rd.st.HEAD_REL)) rd.st.HEAD_REL = 0;
      return 0;
    } else {
      AMESSAGE = unknown_keyword(rd);
      return 1;
    }
  }
}

int read_well_block(ControlReader& rd, std::string& AMESSAGE) {
  rd.st.cd.MODEL_TYPE = 'w';
  return read_keyword_block(rd, kWellBlock, AMESSAGE);
}

int read_spring_block(ControlReader& rd, std::string& AMESSAGE) {
  rd.st.cd.MODEL_TYPE = 's';
  return read_keyword_block(rd, kSpringBlock, AMESSAGE);
}

int read_vertices(std::FILE* ctl, QuorlanState& st, std::string& AMESSAGE) {
  suite::CaseData& cd = st.cd;
  if (!suite::supplied(cd.NVERT) || cd.NVERT < 1) return 0;  // no section: nothing to read

  // Room for one more vertex, in case the polygon has to be closed; a count
  // with no room above it is as much a memory fault as an array not had.
  if (cd.NVERT == std::numeric_limits<int32_t>::max()) {
    AMESSAGE = "Error in allocating memory.";
    return 1;
  }
  try {
    const std::size_t n = static_cast<std::size_t>(cd.NVERT) + 1;
    for (auto* a : vertex_arrays(cd)) a->assign(n, 0.0);
  } catch (const std::bad_alloc&) {
    AMESSAGE = "Error in allocating memory.";
    return 1;
  } catch (const std::length_error&) {
    AMESSAGE = "Error in allocating memory.";
    return 1;
  }

  if (std::fseek(ctl, 0, SEEK_SET) != 0) {
    AMESSAGE = rereading_error(st);
    return 1;
  }
  std::clearerr(ctl);
  ControlReader rd(ctl, st);
  while (rd.line_number < st.vertices_start_line) {
    if (!read_physical_line(rd)) {
      AMESSAGE = rereading_error(st);
      return 1;
    }
  }
  for (std::size_t i = 0; i < static_cast<std::size_t>(cd.NVERT); ++i) {
    if (!next_significant_line(rd)) {
      AMESSAGE = rereading_error(st);
      return 1;
    }
    if (read_vertex_line(rd, i, AMESSAGE) != 0) return 1;
  }

  if (close_polygon(st, AMESSAGE) != 0) return 1;
  if (cd.NVERT < 4) {
    AMESSAGE = "The number of vertices provided in the MODEL_BOUNDARY_HEADS block of file " +
               st.infile + " is insufficient to form a polygon.";
    return 1;
  }
  return 0;
}

void adjust_heads(QuorlanState& st) {
  suite::CaseData& cd = st.cd;
  if (st.HEAD_REL != 1) return;
  const double elevation = cd.MODEL_TYPE == 'w' ? cd.WELL_TOP_ELEV : cd.SPRING_ELEV;
  for (auto* a : {&cd.HEADMEAN, &cd.HEADMIN, &cd.HEADMAX}) {
    for (double& h : *a) h += elevation;
  }
}

}  // namespace quorlan
