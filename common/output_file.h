// Writing one output file: created (replacing any file of that name), filled
// through a buffer so that files of millions of lines cost no allocation per
// line, and closed with every write checked. A file cut short by a full disk
// must never pass as written, so only close() says whether the file is good.
//
// Numbers go in through the typed appenders, which take their layouts from
// common/numfmt.h and size the room they need themselves.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/numfmt.h"

namespace suite {

// Flushes and closes a file written through the C library, the one check of
// every writer: true when every write reached the file and the close
// succeeded. A full disk shows only in the error flag or when the buffers go
// out, so a file cut short must never be taken as written on less.
bool close_checked(FilePtr& f);

class OutputFile {
 public:
  // Creates the file. Returns 0, or 1 with "Cannot write to file {name}." in
  // AMESSAGE.
  int open(const std::string& name, std::string& AMESSAGE);

  // Text as it is, and text followed by a line end.
  OutputFile& text(std::string_view s);
  OutputFile& line(std::string_view s);
  OutputFile& end_line() { return put('\n'); }
  OutputFile& put(char c);
  // Raw bytes, for binary layouts.
  OutputFile& bytes(const void* data, std::size_t n);

  // The general layout with nine or seven significant digits.
  OutputFile& gen9(double value) { return gen(value, 9); }
  OutputFile& gen7(double value) { return gen(value, 7); }
  OutputFile& gen(double value, int digits);
  // An integer right-aligned in width columns (int w); 0 for no padding.
  OutputFile& int_w(long long value, int width);
  // An integer in width columns that directly follows another number on its
  // line: fmt_int_after_number.
  OutputFile& int_after_number(long long value, int width);
  // Fixed point, width columns with decimals digits after the point (fix w.d).
  OutputFile& fix_w(double value, int width, int decimals, Overflow overflow = Overflow::widen);

  // Flushes and closes the file. Returns 0, or 1 with "Cannot write to file
  // {name}." in AMESSAGE when any write or the close failed. Prints nothing.
  int close(std::string& AMESSAGE);

  const std::string& name() const { return name_; }

 private:
  char* room(std::size_t n);
  void advance(char* end) { used_ = static_cast<std::size_t>(end - buf_.data()); }
  void flush();
  int cannot_write(std::string& AMESSAGE) const;

  std::string name_;
  FilePtr f_;
  std::vector<char> buf_;
  std::size_t used_ = 0;
  bool failed_ = false;
};

// A whole file of fixed lines. Returns 0, or 1 with the message in AMESSAGE.
int write_text_lines(const std::string& name, std::initializer_list<std::string_view> lines,
                     std::string& AMESSAGE);

}  // namespace suite
