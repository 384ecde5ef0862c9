// Console forms shared by the five programs and the small text routines the
// control-file reader is built on.
//
// Every program talks to its user only through standard output: a banner,
// progress lines, and at most one error message, word-wrapped by WRITMESS.
// Routines here never stop the program; they return failure codes and leave
// the decision to the caller.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace suite {

// Version text of every program of the suite, printed in the banner and
// stored (blank-padded to 12 characters) at the head of the case file.
inline constexpr std::string_view VERSION_TEXT = "2.00";

// Longest file name a command line may carry; a longer argument is treated as
// a malformed command line and leads to the usage text.
inline constexpr std::size_t FILE_NAME_CAPACITY = 256;

// Writes the message word-wrapped to at most 78 columns, preceded by one empty
// line. Continuation lines are indented two blanks beyond the message's own
// leading blanks, so a message handed over with one leading blank shows its
// continuation lines with three.
void WRITMESS(std::FILE* out, std::string_view AMESSAGE);

// A to Z become a to z; every other byte is left alone.
void LOWCASE(std::string& ASTRNG);
// Every tab becomes a blank.
void TABREM(std::string& CLINE);
// Every occurrence of AA becomes REPLACEMENT.
void REPCHAR(std::string& ASTRING, char AA, char REPLACEMENT);

// Locates the first NUM words of CLINE (separators: blank, comma, tab; runs of
// separators count as one). Positions are 1-based and inclusive: word k spans
// LW[k-1] .. RW[k-1]. Returns 0 on success, -1 for a blank line, 1 when fewer
// than NUM words are present. Tabs in CLINE are turned into blanks.
int LINESPLIT(int NUM, int* LW, int* RW, std::string& CLINE);

// The characters of a word located by LINESPLIT.
std::string_view word_at(std::string_view CLINE, int lw, int rw);

// Reads the whole text as a signed 32-bit integer. Returns 0 on success and 1
// when the text is not an integer (a point, an exponent, any other character,
// or a value outside the 32-bit range).
int INTREAD(std::string_view text, int& value);

// Reads the whole text as a real: optional sign, digits with at most one
// decimal point, optional exponent written E or D (either case) or as a bare
// signed exponent (1.5-3 is 1.5e-3). Returns 0 on success, 1 otherwise.
int DREALREAD(std::string_view text, double& value);

// How a text reads as a real.
enum class RealRead {
  ok,            // a real within the range of a double
  out_of_range,  // a real beyond it; the value is an infinity or 0, as strtod gives
  invalid,       // not a real in any spelling below
};

// The one reader of real numbers in the suite's free-format spellings, for
// DREALREAD and the stochastic CSV reader: the whole text, without blanks,
// as an optional sign, digits with at most one decimal point, and an
// optional exponent written E or D (either case) or as a bare signed
// exponent. The value is set unless the text is invalid.
RealRead read_real(std::string_view text, double& value);

// ---- screen forms -------------------------------------------------------

// Where the screen forms go: standard output unless a caller sets another
// stream (a test reading the screen, a runner keeping a program's stages
// quiet); nullptr stands for standard output. Returns the stream used before.
std::FILE* set_screen(std::FILE* out);
// Pushes what has been said out to the screen stream.
void flush_screen();

// One line of screen text followed by a line end.
void say(std::string_view line = {});
// Ascending numbers (realizations, say) as ranges for a message: "3, 7-9,
// 12", cut after `most` ranges with ", ...".
std::string number_ranges(const std::vector<int32_t>& numbers, std::size_t most = 40);
// " {program} version 2.00. Zantiver." and an empty line.
void print_banner(std::string_view program);
void print_reading(std::string_view file);     // " - reading file {file}..."
void print_read_ok(std::string_view file);     // " - file {file} read ok."
void print_written_ok(std::string_view file);  // " - file {file} written ok."

// The one error route of every program: the message goes out with one leading
// blank through WRITMESS. Returns the exit status of a failed run, 1, so that a
// caller can write `return report_error(AMESSAGE);` and let the objects that own
// files and arrays release them on the way out.
int report_error(std::string_view AMESSAGE);

// The first item of a command-line argument read in free format: leading
// blanks (and tabs) skipped, the item ending at a blank, tab, comma or slash.
// Empty when the argument holds no item before its first separator.
std::string_view first_free_item(std::string_view arg);

// True when a command-line argument fits a text field of the given capacity.
bool argument_fits(const char* arg, std::size_t capacity);

// ---- files --------------------------------------------------------------

struct FileCloser {
  void operator()(std::FILE* f) const noexcept {
    if (f != nullptr) std::fclose(f);  // a failure to close is ignored by design
  }
};
// An open file that is closed however the run ends.
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

FilePtr open_file(const std::string& name, const char* mode);

// Fixed-capacity texts are blank-padded; "the text" of one is everything up
// to its last non-blank character.
std::string_view trim_right(std::string_view s);

}  // namespace suite
