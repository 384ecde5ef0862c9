// A file system of a few kilobytes, to see what a writer does when the disk
// fills up under it: a tmpfs mounted on a fresh temporary folder. Mounting
// needs the right to (root, in CI); where it is refused, mounted() is false
// and the test skips.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace e2e {

class SmallDisk {
 public:
  explicit SmallDisk(std::size_t bytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  // Why it could not be mounted, for the skip message.
  const std::string& reason() const { return reason_; }
  std::filesystem::path file(const std::string& name) const { return dir_ / name; }

 private:
  std::filesystem::path dir_;
  bool mounted_ = false;
  std::string reason_;
};

}  // namespace e2e
