/*
 * Implements the shared file-writing helpers: each writer resolves its name inside the run's
 * output folder, writes through suite::OutputFile or suite::write_text_lines, and prints the
 * written-ok notice only when the status is 0, passing that status back unchanged.
 */
#include "quorlan/model_file.h"

#include <algorithm>

#include "common/console.h"
#include "common/model_names.h"

namespace quorlan {

std::string out_path(const QuorlanState& st, std::string_view name) {
  return suite::path_in(st.folder, name);
}

int announce(int status, const std::string& path) {
  if (status == 0) suite::print_written_ok(path);
  return status;
}

int open_model_file(const QuorlanState& st, std::string_view name, suite::OutputFile& f,
                    std::string& AMESSAGE) {
  return f.open(out_path(st, name), AMESSAGE);
}

int close_model_file(suite::OutputFile& f, std::string& AMESSAGE) {
  return announce(f.close(AMESSAGE), f.name());
}

// Counts nonzero IDOMAIN entries as active; an empty IDOMAIN yields an empty vector.
std::vector<double> mean_cell_values(const suite::CaseData& cd, double mean) {
  const auto active =
      std::count_if(cd.IDOMAIN.begin(), cd.IDOMAIN.end(), [](int32_t d) { return d != 0; });
  return std::vector<double>(static_cast<std::size_t>(active), mean);
}

int write_lines(const QuorlanState& st, std::string_view name,
                std::initializer_list<std::string_view> lines, std::string& AMESSAGE) {
  const std::string path = out_path(st, name);
  return announce(suite::write_text_lines(path, lines, AMESSAGE), path);
}

int write_text(const QuorlanState& st, std::string_view name, std::string_view text,
               std::string& AMESSAGE) {
  suite::OutputFile f;
  if (open_model_file(st, name, f, AMESSAGE) != 0) return 1;
  f.text(text);
  // The close status decides the result, so a failed close is reported even after the text went
  // out, and then no notice is printed.
  return close_model_file(f, AMESSAGE);
}

int write_array_package(const QuorlanState& st, std::string_view name, std::string_view array,
                        const std::string& array_file, std::string& AMESSAGE) {
  // The array line is indented two spaces and its OPEN/CLOSE line four, after an empty OPTIONS
  // block.
  return write_lines(
      st, name,
      {"BEGIN OPTIONS", "END OPTIONS", "", "BEGIN GRIDDATA", "  " + std::string(array) + " LAYERED",
       "    OPEN/CLOSE  " + array_file, "END GRIDDATA"},
      AMESSAGE);
}

}  // namespace quorlan
