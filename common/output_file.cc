#include "common/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace suite {

namespace {

constexpr std::size_t kBufferSize = std::size_t{1} << 16;
// Longest name of one folder entry on the file systems we write to.
constexpr std::size_t kEntryMax = 255;
// Temporary names tried beside one file before giving up.
constexpr int kTemporaryTries = 100;

// errno after a failed call; one that failed without saying why counts as
// an input/output error, so that a failure always has a reason to show.
int last_error() { return errno != 0 ? errno : EIO; }

// The file written for a name: a symbolic link is followed, so the file it
// points to is replaced and the link stays; a link that leads nowhere is
// replaced itself.
std::string resolve_link(const std::string& name) {
  struct stat st {};
  if (lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
  char* real = realpath(name.c_str(), nullptr);
  if (real == nullptr) return name;
  std::string resolved(real);
  std::free(real);
  return resolved;
}

// Creates a new, empty file beside target, named after it and this process
// so that two runs writing into one folder never share one. Returns the
// descriptor, or -1 with errno set.
int create_temporary(const std::string& target, std::string& temp) {
  const std::size_t slash = target.rfind('/');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  const std::string folder = target.substr(0, start);
  const std::string entry = target.substr(start);
  const std::string process = std::to_string(static_cast<long>(getpid()));
  for (int n = 0; n < kTemporaryTries; ++n) {
    std::string suffix = ".tmp";
    suffix += process;
    if (n > 0) suffix.append(1, '-').append(std::to_string(n));
    // A name near the longest allowed keeps its start, which says whose it is.
    temp = folder + entry.substr(0, kEntryMax - suffix.size()) + suffix;
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

std::string system_reason(int error) {
  char buf[256];
  // The GNU strerror_r, safe in threads: it returns the text, in buf or not.
  return strerror_r(error, buf, sizeof buf);
}

bool close_checked(FilePtr& f) {
  if (!f) return false;
  const bool written = std::fflush(f.get()) == 0 && std::ferror(f.get()) == 0;
  const bool closed = std::fclose(f.release()) == 0;
  return written && closed;
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::start(const std::string& name) {
  discard();
  name_ = name;
  target_.clear();
  committed_ = false;
  used_ = 0;
  failed_ = false;
  error_ = 0;
}

int OutputFile::open(const std::string& name, std::string& AMESSAGE) {
  start(name);
  f_ = open_file(name, "wb");
  if (!f_) {
    failure(last_error());
    return cannot_write(AMESSAGE);
  }
  buf_.resize(kBufferSize);
  return 0;
}

int OutputFile::open_staged(const std::string& name, std::string& AMESSAGE) {
  start(name);
  struct stat st {};
  const bool exists = stat(name.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    failure(EISDIR);
    return cannot_write(AMESSAGE);
  }
  if (exists && !S_ISREG(st.st_mode)) return open(name, AMESSAGE);
  target_ = resolve_link(name);
  if (exists) {
    // A file that could not be written in place is not replaced either: the
    // user may have made it read-only to keep it.
    const int fd = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
      failure(last_error());
      return cannot_write(AMESSAGE);
    }
    ::close(fd);
  }
  const int fd = create_temporary(target_, temp_);
  if (fd < 0) {
    const int error = last_error();
    temp_.clear();
    // A folder the user may not add files to can still hold files they may
    // write: those are written in place, as they always could be.
    if (exists && (error == EACCES || error == EPERM)) return open(name, AMESSAGE);
    failure(error);
    return cannot_write(AMESSAGE);
  }
  if (exists) {
    // The new file keeps the owner and permissions of the one it replaces,
    // as a file written in place would. Only root may give a file to another
    // owner, so a refusal is no fault: the user then owns the new file.
    [[maybe_unused]] const int owner = fchown(fd, st.st_uid, st.st_gid);
    fchmod(fd, st.st_mode & 07777);
  }
  f_.reset(fdopen(fd, "wb"));
  if (!f_) {
    failure(last_error());
    ::close(fd);
    discard();
    return cannot_write(AMESSAGE);
  }
  buf_.resize(kBufferSize);
  return 0;
}

void OutputFile::failure(int error) {
  if (!failed_) error_ = error;
  failed_ = true;
}

void OutputFile::discard() {
  f_.reset();
  if (!temp_.empty()) std::remove(temp_.c_str());
  temp_.clear();
}

void OutputFile::flush() {
  if (used_ == 0) return;
  if (std::fwrite(buf_.data(), 1, used_, f_.get()) != used_) failure(last_error());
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
  std::FILE* f = f_.release();
  // Each step is taken even after a failure, so the file is always closed;
  // the first failure gives the reason.
  if (std::fflush(f) != 0 || std::ferror(f) != 0) failure(last_error());
  if (!temp_.empty() && fsync(fileno(f)) != 0) failure(last_error());
  if (std::fclose(f) != 0) failure(last_error());
  if (failed_) {
    discard();
    return cannot_write(AMESSAGE);
  }
  return 0;
}

int OutputFile::commit(std::string& AMESSAGE) {
  if (f_ || failed_) {
    discard();
    return cannot_write(AMESSAGE);
  }
  if (temp_.empty()) return 0;
  if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
    failure(last_error());
    discard();
    return cannot_write(AMESSAGE);
  }
  temp_.clear();
  committed_ = true;
  return 0;
}

void OutputFile::withdraw() {
  if (committed_) std::remove(target_.c_str());
  committed_ = false;
}

std::string OutputFile::reason() const { return failed_ ? system_reason(error_) : std::string(); }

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
