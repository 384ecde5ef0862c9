#include "ensemble/results.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace ensemble {

namespace {

constexpr std::string_view kRejectedDir = "rejected";

bool exists(const std::string& name) {
  struct stat st {};
  return stat(name.c_str(), &st) == 0;
}

}  // namespace

int reject_result(const std::string& workdir, int32_t r, std::string& moved_to,
                  std::string& AMESSAGE) {
  const std::string from = result_file(workdir, r);
  const std::string dir = in_workdir(in_workdir(workdir, kResultsDir), kRejectedDir);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const std::string base = from.substr(from.rfind('/') + 1);
  // link() refuses a name that is taken, so an earlier rejected file of the
  // same realization is never written over.
  for (int k = 1; k < 1000; ++k) {
    moved_to = in_workdir(dir, base);
    if (k > 1) {
      moved_to += '.';
      moved_to += std::to_string(k);
    }
    if (link(from.c_str(), moved_to.c_str()) == 0) {
      std::remove(from.c_str());
      return 0;
    }
    // Gone meanwhile: another run moved it aside first.
    if (errno == ENOENT && !exists(from)) return 0;
    if (errno != EEXIST) break;
  }
  AMESSAGE = "Cannot move file " + from + " into " + dir + ".";
  return 1;
}

}  // namespace ensemble
