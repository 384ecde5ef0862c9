#include "tests/e2e/small_disk.h"

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace e2e {

namespace fs = std::filesystem;

SmallDisk::SmallDisk(fs::path where, std::uintmax_t size) : path_(std::move(where)) {
  std::error_code ec;
  fs::create_directories(path_, ec);
  if (ec) {
    why_not_ = "cannot make the folder " + path_.string() + ": " + ec.message();
    return;
  }
  const std::string options = "size=" + std::to_string(size) + ",mode=0755";
  if (mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    why_not_ = "cannot mount a small tmpfs to fill up (" + std::string(std::strerror(errno)) +
               "); that needs root or CAP_SYS_ADMIN";
    return;
  }
  mounted_ = true;
}

SmallDisk::~SmallDisk() {
  // Detached, so a program that still holds a file there cannot keep it.
  if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  std::error_code ec;
  fs::remove(path_, ec);
}

std::vector<std::string> SmallDisk::files() const {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(path_, ec)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::uintmax_t SmallDisk::free_bytes() const {
  struct statvfs s {};
  if (statvfs(path_.c_str(), &s) != 0) return 0;
  return static_cast<std::uintmax_t>(s.f_bavail) * s.f_frsize;
}

bool SmallDisk::leave_free(std::uintmax_t bytes) const {
  const std::uintmax_t keep = bytes / kPage * kPage;
  const std::uintmax_t free = free_bytes();
  if (!mounted_ || free < keep) return false;
  std::FILE* f = std::fopen((path_ / "filler").c_str(), "ab");
  if (f == nullptr) return false;
  const std::vector<char> page(kPage, 'x');
  bool ok = true;
  for (std::uintmax_t n = free - keep; n > 0 && ok; n -= kPage) {
    ok = std::fwrite(page.data(), 1, page.size(), f) == page.size();
  }
  ok = std::fclose(f) == 0 && ok;
  return ok && free_bytes() == keep;
}

}  // namespace e2e
