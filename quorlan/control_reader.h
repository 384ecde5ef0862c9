// The control file reader: significant lines, the block loop, the keyword-line
// grammar shared by the blocks, and the rules that span blocks.
//
// The block readers (boundary_blocks, property_blocks) are built on the
// services declared below the entry point: they get their lines, words and
// shared messages from here, so every block reports a fault in the same words.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "common/casefile.h"
#include "quorlan/state.h"

namespace quorlan {

// Reads the whole control file, block by block, checks each block at its END
// line and applies the end-of-file rules and the solver defaults. Leaves the
// vertex count and the START VERTICES line number for read_vertices().
// Returns 0, or 1 with the message in AMESSAGE.
int read_control_file(std::FILE* ctl, QuorlanState& st, std::string& AMESSAGE);

// ---- services for the block readers -------------------------------------

// Characters of a physical line that are kept; the rest of the line is read
// past and ignored, so a line of any length costs no more memory than this.
inline constexpr std::size_t kLineCapacity = 500;
// Characters of a word that take part in comparisons and messages.
inline constexpr std::size_t kWordCapacity = 40;

// The reading position in the open control file and the line last read.
struct ControlReader {
  std::FILE* ctl;
  QuorlanState& st;
  long long line_number = 0;           // physical lines read, blank and comment lines included
  std::string CLINE;                   // the line last read, at most kLineCapacity characters
  Block block = MODEL_BOUNDARY_HEADS;  // the block being read, named in messages
  int LW[6] = {};                      // word positions located by LINESPLIT (1-based)
  int RW[6] = {};

  ControlReader(std::FILE* f, QuorlanState& state) : ctl(f), st(state) {
    CLINE.reserve(kLineCapacity);
  }
};

// Reads the next physical line into CLINE and counts it. Returns false at the
// end of the file (a last line without a line feed is still a line).
bool read_physical_line(ControlReader& rd);

// Reads up to the next line that is neither blank nor a comment ("!" or "#"
// after any blanks), with tabs turned into blanks and leading blanks removed.
// Returns false at the end of the file.
bool next_significant_line(ControlReader& rd);

// Word k (from 1) of CLINE as located by the last LINESPLIT: in full, as
// numbers are read, or cut to the word holder, as words are compared.
std::string_view full_word(const ControlReader& rd, int k);
std::string_view held_word(const ControlReader& rd, int k);

// True when a lower-case word matches a keyword pattern written in capitals:
// exactly, or, for a pattern ending in "*", by beginning with its letters.
bool matches(std::string_view word, std::string_view pattern);

// Capital name of a block, as messages print it.
std::string_view block_name(Block block);

// "{n} of file {file}": how the messages name the line last read.
std::string line_of_file(const ControlReader& rd);

// Whether "=" on a line reads as a blank (KEYWORD = value) or as a character
// of its own (SPATIAL_CORRELATION lines, vertex lines).
enum class Equals { kBlank, kKept };

// The keyword-line grammar: the next significant line in lower case, with "="
// treated as asked, and at least two words located. Returns 0, or 1 with the
// message (end of file inside the block, too few words) in AMESSAGE.
int next_keyword_line(ControlReader& rd, Equals equals, std::string& AMESSAGE);

// Shared messages of the block readers.
std::string insufficient_entries(const ControlReader& rd);
std::string unknown_keyword(const ControlReader& rd);
std::string expected_following(const ControlReader& rd, std::string_view name,
                               std::string_view after);
std::string keyword_repeated(const ControlReader& rd, std::string_view key);
std::string no_keyword_supplied(const ControlReader& rd, std::string_view key);
std::string end_of_file_in_block(const ControlReader& rd);

// ---- table-driven keyword blocks -----------------------------------------

// What a value must satisfy the moment it is read. The "below one" rules are
// checked after the sign rule, only when that has passed.
enum class Rule { kAny, kPositive, kNotNegative, kPositiveBelowOne, kNotNegativeBelowOne };

// One keyword of a block. Exactly one of real and integer names the setting.
struct Keyword {
  std::string_view name;     // canonical name, printed in messages
  std::string_view pattern;  // capitals; a trailing "*" makes it a prefix
  Rule rule;
  int required_rank;  // position in the END-line check of required keywords, 0 if optional
  double suite::CaseData::*real = nullptr;
  int32_t suite::CaseData::*integer = nullptr;
};

// An order relation checked at END: the value of lower must not exceed upper.
struct Relation {
  std::string_view lower_name;
  double suite::CaseData::*lower;
  std::string_view upper_name;
  double suite::CaseData::*upper;
};

struct KeywordBlock {
  Block block;
  std::span<const Keyword> keywords;  // in the order they are tested
  std::string_view end_pattern;       // accepted after END
  std::span<const Relation> relations;
  std::string_view relation_words;  // between the two names in a failed relation
};

// Reads the lines of a keyword block up to and including its END line and
// makes the END-line checks. Returns 0, or 1 with the message in AMESSAGE.
int read_keyword_block(ControlReader& rd, const KeywordBlock& kb, std::string& AMESSAGE);

}  // namespace quorlan
