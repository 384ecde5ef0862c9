// Writing one MODFLOW 6 input file: created (replacing any file of that name),
// filled through a buffer so that array files of a million lines cost no
// allocation per line, closed and announced on the screen.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"

namespace quorlan {

class ModelFile {
 public:
  // Creates the file. Returns 0, or 1 with "Cannot write to file {name}." in
  // AMESSAGE.
  int open(const std::string& name, std::string& AMESSAGE);

  // Appends text and a line end.
  void line(std::string_view text);
  // Room for at least n more characters: format into the pointer returned,
  // then hand the end of what was written to advance().
  char* room(std::size_t n);
  void advance(char* end) { used_ = static_cast<std::size_t>(end - buf_.data()); }

  // Flushes and closes the file and prints " - file {name} written ok.".
  // Returns 0, or 1 with "Cannot write to file {name}." in AMESSAGE when any
  // write or the close failed: a model file cut short must not pass as written.
  int close(std::string& AMESSAGE);

 private:
  void flush();
  int cannot_write(std::string& AMESSAGE) const;

  std::string name_;
  suite::FilePtr f_;
  std::vector<char> buf_;
  std::size_t used_ = 0;
  bool failed_ = false;
};

// A whole file of fixed lines.
int write_lines(const std::string& name, std::initializer_list<std::string_view> lines,
                std::string& AMESSAGE);

// A package whose only content is one layered array read from an array
// file: the initial conditions and the particle model input.
int write_array_package(const std::string& name, std::string_view array,
                        const std::string& array_file, std::string& AMESSAGE);

// An array file: one value per grid cell in the general nine-digit layout,
// one to a line, in grid order.
int write_array_file(const std::string& name, const std::vector<double>& values,
                     std::string& AMESSAGE);

// An integer right-aligned in width columns that directly follows another
// number on its line. A value filling the whole field would run into its
// neighbour, so it gets one blank in front; values that leave a blank of
// their own are laid out exactly as int w.
char* fmt_int_after_number(char* out, long long value, int width);

}  // namespace quorlan
