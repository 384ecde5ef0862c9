#include "common/output_file.h"

#include <cstdio>
#include <cstring>

namespace suite {

namespace {

constexpr std::size_t kBufferSize = std::size_t{1} << 16;

}  // namespace

bool close_checked(FilePtr& f) {
  if (!f) return false;
  const bool written = std::fflush(f.get()) == 0 && std::ferror(f.get()) == 0;
  const bool closed = std::fclose(f.release()) == 0;
  return written && closed;
}

int OutputFile::open(const std::string& name, std::string& AMESSAGE) {
  name_ = name;
  used_ = 0;
  failed_ = false;
  f_ = open_file(name, "wb");
  if (!f_) return cannot_write(AMESSAGE);
  buf_.resize(kBufferSize);
  return 0;
}

void OutputFile::flush() {
  if (used_ == 0) return;
  if (std::fwrite(buf_.data(), 1, used_, f_.get()) != used_) failed_ = true;
  used_ = 0;
}

char* OutputFile::room(std::size_t n) {
  if (buf_.size() - used_ < n) {
    flush();
    if (buf_.size() < n) buf_.resize(n);
  }
  return buf_.data() + used_;
}

OutputFile& OutputFile::bytes(const void* data, std::size_t n) {
  char* p = room(n);
  std::memcpy(p, data, n);
  advance(p + n);
  return *this;
}

OutputFile& OutputFile::text(std::string_view s) { return bytes(s.data(), s.size()); }

OutputFile& OutputFile::line(std::string_view s) { return text(s).put('\n'); }

OutputFile& OutputFile::put(char c) {
  char* p = room(1);
  *p = c;
  advance(p + 1);
  return *this;
}

OutputFile& OutputFile::gen(double value, int digits) {
  advance(fmt_gen(room(kGenBufferSize), value, digits));
  return *this;
}

OutputFile& OutputFile::int_w(long long value, int width) {
  advance(fmt_int(room(int_room(width)), value, width));
  return *this;
}

OutputFile& OutputFile::int_after_number(long long value, int width) {
  advance(fmt_int_after_number(room(int_room(width) + 1), value, width));
  return *this;
}

OutputFile& OutputFile::fix_w(double value, int width, int decimals, Overflow overflow) {
  advance(fmt_fix(room(fix_room(width)), value, width, decimals, overflow));
  return *this;
}

int OutputFile::close(std::string& AMESSAGE) {
  if (!f_) return cannot_write(AMESSAGE);
  flush();
  const bool closed = close_checked(f_);
  if (failed_ || !closed) return cannot_write(AMESSAGE);
  return 0;
}

int OutputFile::cannot_write(std::string& AMESSAGE) const {
  AMESSAGE = "Cannot write to file " + name_ + ".";
  return 1;
}

int write_text_lines(const std::string& name, std::initializer_list<std::string_view> lines,
                     std::string& AMESSAGE) {
  OutputFile f;
  if (f.open(name, AMESSAGE) != 0) return 1;
  for (std::string_view l : lines) f.line(l);
  return f.close(AMESSAGE);
}

}  // namespace suite
