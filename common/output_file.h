// Writing one output file: created (replacing any file of that name), filled
// through a buffer so that files of millions of lines cost no allocation per
// line, and closed with every write checked. A file cut short by a full disk
// must never pass as written, so only close() says whether the file is good.
//
// A file opened with open_staged() is written beside its name under a
// temporary one, flushed to the disk when closed, and put in place by
// commit(): until then a file of that name stays as it was, and a write that
// fails or is cut off never leaves a file cut short under the name a reader
// opens. Files that only make sense together (the three of a shapefile) are
// all closed first and committed after.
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
  OutputFile() = default;
  // Closes the file; a staged file that was not committed is removed.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the file. Returns 0, or 1 with "Cannot write to file {name}." in
  // AMESSAGE.
  int open(const std::string& name, std::string& AMESSAGE);
  // Creates the file that is to replace {name}, under a temporary name in the
  // same folder. An existing file of that name must be one that open() could
  // write, or the same message is returned and nothing is created. A symbolic
  // link is followed, so the file it points to is replaced and the link stays.
  // A device or pipe cannot be replaced, nor a file in a folder the user may
  // not add to: those are written in place, as open() does. Returns 0, or 1
  // with "Cannot write to file {name}." in AMESSAGE.
  int open_staged(const std::string& name, std::string& AMESSAGE);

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

  // Flushes and closes the file; a staged file is also flushed to the disk
  // (fsync), since a network file system may report a full disk or quota
  // only then. Returns 0, or 1 with "Cannot write to file {name}." in
  // AMESSAGE when any write or the close failed; a staged file is then
  // removed. Prints nothing.
  int close(std::string& AMESSAGE);
  // Puts a staged file, closed without fault, in place of {name}, replacing
  // any file of that name. Returns 0 (also for a file written in place), or 1
  // with "Cannot write to file {name}." in AMESSAGE, the staged file removed.
  int commit(std::string& AMESSAGE);
  // Removes again a file that commit() put in place, for a caller whose set
  // of files failed after this one was committed: no mix of new and old files
  // is left. Does nothing for a file written in place.
  void withdraw();

  const std::string& name() const { return name_; }
  // The system's reason for the first failure of open, write, flush or close,
  // such as "No space left on device"; empty while nothing has failed.
  std::string reason() const;

 private:
  char* room(std::size_t n);
  void advance(char* end) { used_ = static_cast<std::size_t>(end - buf_.data()); }
  void flush();
  void failure(int error);
  void discard();
  void start(const std::string& name);
  int cannot_write(std::string& AMESSAGE) const;

  std::string name_;
  // Where a staged file goes (name_, or the file a link of that name points
  // to), and its temporary name until commit(); both empty in place.
  std::string target_;
  std::string temp_;
  bool committed_ = false;
  FilePtr f_;
  std::vector<char> buf_;
  std::size_t used_ = 0;
  bool failed_ = false;
  int error_ = 0;  // errno of the first failure
};

// The system's text for an errno value, such as "No space left on device".
std::string system_reason(int error);

// A whole file of fixed lines. Returns 0, or 1 with the message in AMESSAGE.
int write_text_lines(const std::string& name, std::initializer_list<std::string_view> lines,
                     std::string& AMESSAGE);

}  // namespace suite
