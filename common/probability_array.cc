/*
 * Writes and reads a plain text file of probabilities, one number per line, for the cells of a
 * case's grid. The writer sends each value through an OutputFile in the nine-digit general layout
 * and ends its line. The reader takes the whole file into memory, splits it into lines and parses
 * each line as one number. It then checks the count against NROW x NCOL. Both functions report
 * faults only through AMESSAGE and a return of 1.
 */
#include "common/probability_array.h"

#include <cstdio>
#include <new>
#include <string_view>

#include "common/console.h"
#include "common/numfmt.h"
#include "common/output_file.h"

namespace suite {

int write_probability_array(const std::string& name, const std::vector<double>& values,
                            std::string& AMESSAGE) {
  OutputFile f;
  // The open step fills AMESSAGE itself, so a failure only needs to be passed on.
  if (f.open(name, AMESSAGE) != 0) return 1;
  for (double p : values) f.gen9(p).end_line();
  // The status of close is returned, so a write that fails only when the file is flushed still
  // gives 1.
  return f.close(AMESSAGE);
}

int read_probability_array(const std::string& name, const suite::CaseData& cd,
                           std::vector<double>& values, std::string& AMESSAGE) {
  std::size_t cells = 0;
  // A grid with a zero or negative dimension expects no values, so only an empty file passes the
  // count check.
  if (cd.NROW > 0 && cd.NCOL > 0) {
    cells = static_cast<std::size_t>(cd.NROW) * static_cast<std::size_t>(cd.NCOL);
  }
  FilePtr f = open_file(name, "rb");
  if (!f) {
    AMESSAGE = "Cannot open file " + name + ".";
    return 1;
  }
  std::string text;
  try {
    // Both the zeroed values and the growing text can throw bad_alloc, so both stay inside the
    // try.
    values.assign(cells, 0.0);
    char chunk[1 << 16];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, f.get())) > 0) text.append(chunk, n);
  } catch (const std::bad_alloc&) {
    AMESSAGE = "Memory allocation error.";
    return 1;
  }
  if (std::ferror(f.get()) != 0) {
    AMESSAGE = "Cannot read file " + name + ".";
    return 1;
  }

  // One value to a line; a last line without its line end still counts.
  std::size_t count = 0;
  std::size_t line = 0;
  std::string_view rest(text);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view item = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    ++line;
    if (!item.empty() && item.back() == '\r') item.remove_suffix(1);
    double v = 0.0;
    if (DREALREAD(item, v) != 0) {
      AMESSAGE =
          "Error reading line " + int_text(static_cast<long long>(line)) + " of file " + name + ".";
      return 1;
    }
    // Values past the grid are parsed but not stored, so the message can give the true count (a 3
    // x 4 grid read from 13 lines reports 13 values against 12 cells).
    if (count < cells) values[count] = v;
    ++count;
  }
  if (count != cells) {
    AMESSAGE = "File " + name + " holds " + int_text(static_cast<long long>(count)) +
               " values, but the grid of the case has " + int_text(static_cast<long long>(cells)) +
               " cells.";
    return 1;
  }
  return 0;
}

}  // namespace suite
