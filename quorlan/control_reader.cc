#include "quorlan/control_reader.h"

#include <array>
#include <string>

#include "common/console.h"
#include "quorlan/boundary_blocks.h"
#include "quorlan/property_blocks.h"

namespace quorlan {

namespace {

// The block table, in its fixed order; START lines name the blocks in any case.
constexpr std::array<std::string_view, kBlockCount> kBlockNames = {
    "MODEL_BOUNDARY_HEADS",
    "WELL",
    "SPRING",
    "BACKGROUND_HYDRAULIC_PROPERTIES",
    "SPATIAL_HETEROGENEITY",
    "SPATIAL_CORRELATION",
    "CONTROL",
};

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

int read_block(ControlReader& rd, std::string& AMESSAGE) {
  switch (rd.block) {
    case MODEL_BOUNDARY_HEADS:
      return read_boundary_heads_block(rd, AMESSAGE);
    case WELL:
      return read_well_block(rd, AMESSAGE);
    case SPRING:
      return read_spring_block(rd, AMESSAGE);
    case BACKGROUND_HYDRAULIC_PROPERTIES:
      return read_background_block(rd, AMESSAGE);
    case SPATIAL_HETEROGENEITY:
      return read_heterogeneity_block(rd, AMESSAGE);
    case SPATIAL_CORRELATION:
      return read_correlation_block(rd, AMESSAGE);
    case CONTROL:
      return read_control_block(rd, AMESSAGE);
    case kBlockCount:
      break;
  }
  return 0;
}

// One START line between blocks: names a block that may be read now.
int start_block(ControlReader& rd, std::string& AMESSAGE) {
  if (suite::LINESPLIT(2, rd.LW, rd.RW, rd.CLINE) != 0) {
    AMESSAGE = insufficient_entries(rd);
    return 1;
  }
  suite::LOWCASE(rd.CLINE);
  if (held_word(rd, 1) != "start") {
    AMESSAGE = "START expected as first entry on line " + line_of_file(rd) + ".";
    return 1;
  }
  const std::string_view name = held_word(rd, 2);
  int found = -1;
  for (int b = 0; b < kBlockCount && found < 0; ++b) {
    if (matches(name, kBlockNames[b])) found = b;
  }
  if (found < 0) {
    AMESSAGE =
        "Unrecognized block name \"" + std::string(name) + "\" at line " + line_of_file(rd) + ".";
    return 1;
  }
  const Block block = static_cast<Block>(found);
  auto& present = rd.st.present;
  if (present[block]) {
    AMESSAGE = "Duplicated \"" + std::string(kBlockNames[block]) + "\" block at line " +
               line_of_file(rd) + ".";
    return 1;
  }
  present[block] = true;
  rd.block = block;
  if ((block == WELL && present[SPRING]) || (block == SPRING && present[WELL])) {
    AMESSAGE = "An input file must possess either a WELL block or a SPRING block, but not both.";
    return 1;
  }
  return 0;
}

// Rules that only the whole file can settle, in the order the user is told
// about them; the solver defaults come last, when nothing can fail any more.
int end_of_file_rules(QuorlanState& st, std::string& AMESSAGE) {
  const std::string& file = st.infile;
  if (suite::supplied(st.cd.K_MUL_LOGSTDEV) && !suite::supplied(st.cd.AHMAX_MEAN)) {
    AMESSAGE = "If a SPATIAL_HETEROGENEITY block is supplied in file " + file +
               ", then a SPATIAL_CORRELATION block must also be supplied.";
    return 1;
  }
  if (!st.present[MODEL_BOUNDARY_HEADS]) {
    AMESSAGE = "MODEL_BOUNDARY_HEADS block is missing from file " + file + ".";
    return 1;
  }
  if (!st.present[WELL] && !st.present[SPRING]) {
    AMESSAGE = "File " + file + " must possess either a \"WELL\" block or a \"SPRING\" block.";
    return 1;
  }
  if (!st.present[BACKGROUND_HYDRAULIC_PROPERTIES]) {
    AMESSAGE = "BACKGROUND_HYDRAULIC_PROPERTIES block is missing from file " + file + ".";
    return 1;
  }
  if (!st.present[CONTROL]) apply_solver_defaults(st);
  return 0;
}

const Keyword* find_keyword(const KeywordBlock& kb, std::string_view word) {
  for (const Keyword& kw : kb.keywords) {
    if (matches(word, kw.pattern)) return &kw;
  }
  return nullptr;
}

// A keyword line whose first word has matched: the repeat test comes before
// the value is read, so a second line is refused whatever it holds.
int read_keyword_value(ControlReader& rd, const Keyword& kw, std::string& AMESSAGE) {
  suite::CaseData& cd = rd.st.cd;
  const std::string key(kw.name);
  const bool already =
      kw.real != nullptr ? suite::supplied(cd.*kw.real) : suite::supplied(cd.*kw.integer);
  if (already) {
    AMESSAGE = keyword_repeated(rd, key);
    return 1;
  }
  double value = 0.0;
  int failed = 0;
  if (kw.real != nullptr) {
    failed = suite::DREALREAD(full_word(rd, 2), cd.*kw.real);
    value = cd.*kw.real;
  } else {
    failed = suite::INTREAD(full_word(rd, 2), cd.*kw.integer);
    value = cd.*kw.integer;
  }
  if (failed != 0) {
    AMESSAGE = "Cannot read value for " + key + " at line " + line_of_file(rd) + ".";
    return 1;
  }
  // An integer above zero is at least 1, so one comparison serves both types.
  const bool positive = kw.rule == Rule::kPositive || kw.rule == Rule::kPositiveBelowOne;
  const bool not_negative = kw.rule == Rule::kNotNegative || kw.rule == Rule::kNotNegativeBelowOne;
  const bool below_one =
      kw.rule == Rule::kPositiveBelowOne || kw.rule == Rule::kNotNegativeBelowOne;
  if (positive && !(value > 0.0)) {
    AMESSAGE = "Variable " + key + " must be positive at line " + line_of_file(rd) + ".";
    return 1;
  }
  if (not_negative && !(value >= 0.0)) {
    AMESSAGE = "Variable " + key + " must not be negative at line " + line_of_file(rd) + ".";
    return 1;
  }
  if (below_one && !(value < 1.0)) {
    AMESSAGE = "Variable \"" + key + "\" must less than 1.0 at line " + line_of_file(rd) + ".";
    return 1;
  }
  return 0;
}

// At END: the required keywords by their required_rank (the first missing
// one is reported), then the order relations.
int check_keyword_block(const ControlReader& rd, const KeywordBlock& kb, std::string& AMESSAGE) {
  const suite::CaseData& cd = rd.st.cd;
  for (int rank = 1;; ++rank) {
    const Keyword* kw = nullptr;
    for (const Keyword& k : kb.keywords) {
      if (k.required_rank == rank) kw = &k;
    }
    if (kw == nullptr) break;
    const bool given =
        kw->real != nullptr ? suite::supplied(cd.*kw->real) : suite::supplied(cd.*kw->integer);
    if (!given) {
      AMESSAGE = no_keyword_supplied(rd, kw->name);
      return 1;
    }
  }
  for (const Relation& r : kb.relations) {
    if (cd.*r.lower > cd.*r.upper) {
      AMESSAGE = std::string(r.lower_name) + std::string(kb.relation_words) +
                 std::string(r.upper_name) + " in " + std::string(block_name(kb.block)) +
                 " block of file " + rd.st.infile + ".";
      return 1;
    }
  }
  return 0;
}

}  // namespace

int read_control_file(std::FILE* ctl, QuorlanState& st, std::string& AMESSAGE) {
  ControlReader rd(ctl, st);
  while (next_significant_line(rd)) {
    if (start_block(rd, AMESSAGE) != 0) return 1;
    if (read_block(rd, AMESSAGE) != 0) return 1;
  }
  return end_of_file_rules(st, AMESSAGE);
}

bool read_physical_line(ControlReader& rd) {
  rd.CLINE.clear();
  // One thread owns the file: the unlocked form spares a lock per character,
  // which is most of the cost of reading past a very long line.
  int c = getc_unlocked(rd.ctl);
  if (c == EOF) return false;
  ++rd.line_number;
  // Keep one character beyond the capacity, so that a line which just fits
  // can still shed the carriage return of a CR LF line end. Everything after
  // it is read past without being stored: a line of any length costs nothing.
  int last = c;
  for (; c != EOF && c != '\n'; c = getc_unlocked(rd.ctl)) {
    if (rd.CLINE.size() <= kLineCapacity) rd.CLINE.push_back(static_cast<char>(c));
    last = c;
  }
  if (rd.CLINE.size() > kLineCapacity) {
    rd.CLINE.resize(kLineCapacity);
  } else if (last == '\r') {
    // Also at the very end of a file without a final line feed: a file saved
    // with CR LF line ends and its last line end cut off reads the same.
    rd.CLINE.pop_back();
  }
  // Editors on Windows may put a UTF-8 byte order mark in front of the first
  // line; it is invisible to the user and no part of the first word.
  if (rd.line_number == 1 && rd.CLINE.starts_with("\xEF\xBB\xBF")) rd.CLINE.erase(0, 3);
  return true;
}

bool next_significant_line(ControlReader& rd) {
  while (read_physical_line(rd)) {
    suite::TABREM(rd.CLINE);
    const std::size_t first = rd.CLINE.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    rd.CLINE.erase(0, first);
    if (rd.CLINE[0] == '!' || rd.CLINE[0] == '#') continue;
    return true;
  }
  return false;
}

std::string_view full_word(const ControlReader& rd, int k) {
  return suite::word_at(rd.CLINE, rd.LW[k - 1], rd.RW[k - 1]);
}

std::string_view held_word(const ControlReader& rd, int k) {
  return full_word(rd, k).substr(0, kWordCapacity);
}

bool matches(std::string_view word, std::string_view pattern) {
  const bool prefix = !pattern.empty() && pattern.back() == '*';
  if (prefix) pattern.remove_suffix(1);
  if (prefix ? word.size() < pattern.size() : word.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (word[i] != lower(pattern[i])) return false;
  }
  return true;
}

std::string_view block_name(Block block) { return kBlockNames[block]; }

std::string line_of_file(const ControlReader& rd) {
  return std::to_string(rd.line_number) + " of file " + rd.st.infile;
}

int next_keyword_line(ControlReader& rd, Equals equals, std::string& AMESSAGE) {
  if (!next_significant_line(rd)) {
    AMESSAGE = end_of_file_in_block(rd);
    return 1;
  }
  suite::LOWCASE(rd.CLINE);
  if (equals == Equals::kBlank) suite::REPCHAR(rd.CLINE, '=', ' ');
  if (suite::LINESPLIT(2, rd.LW, rd.RW, rd.CLINE) != 0) {
    AMESSAGE = insufficient_entries(rd);
    return 1;
  }
  return 0;
}

std::string insufficient_entries(const ControlReader& rd) {
  return "Insufficient entries on line " + line_of_file(rd) + ".";
}

std::string unknown_keyword(const ControlReader& rd) {
  return "Unknown keyword \"" + std::string(held_word(rd, 1)) + "\" of " +
         std::string(block_name(rd.block)) + " block encountered on line " + line_of_file(rd) + ".";
}

std::string expected_following(const ControlReader& rd, std::string_view name,
                               std::string_view after) {
  return std::string(name) + " expected following " + std::string(after) + " at line " +
         line_of_file(rd) + ".";
}

std::string keyword_repeated(const ControlReader& rd, std::string_view key) {
  return std::string(key) + " keyword repeated at line " + line_of_file(rd) + ".";
}

std::string no_keyword_supplied(const ControlReader& rd, std::string_view key) {
  return "No " + std::string(key) + " keyword supplied in " + std::string(block_name(rd.block)) +
         " block of file " + rd.st.infile + ".";
}

std::string end_of_file_in_block(const ControlReader& rd) {
  return "End of file " + rd.st.infile + " encountered before end of " +
         std::string(block_name(rd.block)) + " block.";
}

int read_keyword_block(ControlReader& rd, const KeywordBlock& kb, std::string& AMESSAGE) {
  for (;;) {
    if (next_keyword_line(rd, Equals::kBlank, AMESSAGE) != 0) return 1;
    const std::string_view word = held_word(rd, 1);
    if (const Keyword* kw = find_keyword(kb, word)) {
      if (read_keyword_value(rd, *kw, AMESSAGE) != 0) return 1;
    } else if (word == "end") {
      if (!matches(held_word(rd, 2), kb.end_pattern)) {
        AMESSAGE = expected_following(rd, block_name(kb.block), "END");
        return 1;
      }
      return check_keyword_block(rd, kb, AMESSAGE);
    } else {
      AMESSAGE = unknown_keyword(rd);
      return 1;
    }
  }
}

}  // namespace quorlan
