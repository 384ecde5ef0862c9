/*
 * Reads a text file of one number per line into values, counting lines so an error can name the
 * one at fault, and accepts it only when it holds exactly NCOL x NROW numbers.
 */
#include "drawmap/probability_array.h"

#include <string_view>

#include "common/console.h"

namespace suite {

int read_probability_array(const std::string& name, const CaseData& cd,
                           std::vector<double>& values, std::string& AMESSAGE) {
  FilePtr f = open_file(name, "rb");
  if (!f) {
    AMESSAGE = "Cannot open file " + name + ".";
    return 1;
  }
  const std::size_t cells = static_cast<std::size_t>(cd.NCOL) * static_cast<std::size_t>(cd.NROW);
  values.clear();
  values.reserve(cells);
  std::string line;
  long long number = 0;
  int ch = 0;
  bool more = true;
  while (more) {
    line.clear();
    while ((ch = std::fgetc(f.get())) != EOF && ch != '\n') line.push_back(static_cast<char>(ch));
    // Reaching end of file ends the loop after this line, so a last line without a newline is
    // still read.
    more = ch != EOF;
    if (!more && line.empty()) break;
    ++number;
    const std::string_view text = trim_right(line);
    std::size_t start = text.find_first_not_of(" \t\r");
    double v = 0.0;
    if (start == std::string_view::npos) {
      // A blank line is an error, except a blank last line reached at end of file.
      if (!more) break;
      AMESSAGE = "Error reading line " + std::to_string(number) + " of file " + name + ".";
      return 1;
    }
    std::string_view item = text.substr(start);
    while (!item.empty() && (item.back() == '\r' || item.back() == '\t')) item.remove_suffix(1);
    if (DREALREAD(item, v) != 0) {
      AMESSAGE = "Error reading line " + std::to_string(number) + " of file " + name + ".";
      return 1;
    }
    // Checked before the push, so a file with one value too many fails at that extra line.
    if (values.size() == cells) {
      AMESSAGE = "File " + name + " holds more values than the grid has cells (" +
                 std::to_string(cells) + ").";
      return 1;
    }
    values.push_back(v);
  }
  if (std::ferror(f.get())) {
    // The failed read came after the last line counted, hence one more.
    AMESSAGE = "Error reading line " + std::to_string(number + 1) + " of file " + name + ".";
    return 1;
  }
  if (values.size() != cells) {
    AMESSAGE = "File " + name + " holds " + std::to_string(values.size()) +
               " values, fewer than the grid has cells (" + std::to_string(cells) + ").";
    return 1;
  }
  return 0;
}

}  // namespace suite
