#include "quorlan/model_file.h"

#include <cstdio>
#include <cstring>

#include "common/numfmt.h"

namespace quorlan {

namespace {

constexpr std::size_t kBufferSize = std::size_t{1} << 16;

}  // namespace

int ModelFile::open(const std::string& name, std::string& AMESSAGE) {
  name_ = name;
  used_ = 0;
  failed_ = false;
  f_ = suite::open_file(name, "wb");
  if (!f_) return cannot_write(AMESSAGE);
  buf_.resize(kBufferSize);
  return 0;
}

void ModelFile::flush() {
  if (used_ == 0) return;
  if (std::fwrite(buf_.data(), 1, used_, f_.get()) != used_) failed_ = true;
  used_ = 0;
}

char* ModelFile::room(std::size_t n) {
  if (buf_.size() - used_ < n) {
    flush();
    if (buf_.size() < n) buf_.resize(n);
  }
  return buf_.data() + used_;
}

void ModelFile::line(std::string_view text) {
  char* p = room(text.size() + 1);
  std::memcpy(p, text.data(), text.size());
  p[text.size()] = '\n';
  advance(p + text.size() + 1);
}

int ModelFile::close(std::string& AMESSAGE) {
  flush();
  const bool closed = std::fclose(f_.release()) == 0;
  if (failed_ || !closed) return cannot_write(AMESSAGE);
  suite::print_written_ok(name_);
  return 0;
}

int ModelFile::cannot_write(std::string& AMESSAGE) const {
  AMESSAGE = "Cannot write to file " + name_ + ".";
  return 1;
}

int write_lines(const std::string& name, std::initializer_list<std::string_view> lines,
                std::string& AMESSAGE) {
  ModelFile f;
  if (f.open(name, AMESSAGE) != 0) return 1;
  for (std::string_view l : lines) f.line(l);
  return f.close(AMESSAGE);
}

int write_array_package(const std::string& name, std::string_view array,
                        const std::string& array_file, std::string& AMESSAGE) {
  return write_lines(name,
                     {"BEGIN OPTIONS", "END OPTIONS", "", "BEGIN GRIDDATA",
                      "  " + std::string(array) + " LAYERED", "    OPEN/CLOSE  " + array_file,
                      "END GRIDDATA"},
                     AMESSAGE);
}

int write_array_file(const std::string& name, const std::vector<double>& values,
                     std::string& AMESSAGE) {
  ModelFile f;
  if (f.open(name, AMESSAGE) != 0) return 1;
  for (double v : values) {
    char* p = suite::fmt_gen(f.room(suite::kGenBufferSize + 1), v, 9);
    *p++ = '\n';
    f.advance(p);
  }
  return f.close(AMESSAGE);
}

char* fmt_int_after_number(char* out, long long value, int width) {
  char* start = out;
  char* end = suite::fmt_int(out, value, width);
  if (*start != ' ') {
    std::memmove(start + 1, start, static_cast<std::size_t>(end - start));
    *start = ' ';
    ++end;
  }
  return end;
}

}  // namespace quorlan
