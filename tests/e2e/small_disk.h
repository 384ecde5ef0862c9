// A disk that fills up, for tests of what a program does when it runs out of
// space: a tmpfs of a few pages mounted on a new folder, usually inside a
// Workdir's run directory, with a filler file to leave exactly as much room
// as a test wants.
//
//   e2e::Workdir dir;
//   e2e::SmallDisk disk(dir.file("disk"));        // declared after dir
//   if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
//   disk.leave_free(2 * e2e::SmallDisk::kPage);
//   auto r = dir.run("lobrade", {..., "disk/out"});
//
// A tmpfs gives each file whole pages, so a file of up to 4096 bytes takes
// one page however small it is. Mounting needs root or CAP_SYS_ADMIN; where it
// is refused, mounted() is false and why_not() says so, for the test to skip.
// The disk is unmounted and its folder removed when the object goes, so it
// must go before the Workdir that holds it (declare it after).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace e2e {

class SmallDisk {
 public:
  static constexpr std::uintmax_t kPage = 4096;

  explicit SmallDisk(std::filesystem::path where, std::uintmax_t size = 64 * kPage);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  // Why the disk could not be mounted, for GTEST_SKIP.
  const std::string& why_not() const { return why_not_; }
  const std::filesystem::path& path() const { return path_; }

  // Names of the files on the disk, sorted ("filler" among them once
  // leave_free has run).
  std::vector<std::string> files() const;
  // Bytes still free for new data.
  std::uintmax_t free_bytes() const;
  // Writes the file "filler" on the disk so that only `bytes` stay free
  // (rounded down to whole pages). False when the disk has less room left.
  bool leave_free(std::uintmax_t bytes) const;

 private:
  std::filesystem::path path_;
  bool mounted_ = false;
  std::string why_not_;
};

}  // namespace e2e
