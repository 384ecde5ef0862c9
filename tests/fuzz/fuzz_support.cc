#include "tests/fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

suite::FilePtr memory_stream(const uint8_t* data, std::size_t size) {
  // Read-only, so the C library never writes into the bytes (a stream open
  // for writing may put a zero byte at their end). A stream of no bytes is a
  // temporary file: fmemopen wants a buffer of at least one byte.
  std::FILE* f = size == 0 ? std::tmpfile() : fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (f == nullptr) std::abort();
  return suite::FilePtr(f);
}

suite::FilePtr memory_stream(const std::string& bytes) {
  return memory_stream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void write_file(const std::string& name, const uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  if (f == nullptr || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) std::abort();
}

void require(bool holds) {
  if (!holds) std::abort();
}

void enter_scratch_folder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/fuzz.XXXXXX";
  if (mkdtemp(dir.data()) == nullptr || chdir(dir.c_str()) != 0) std::abort();
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
}

}  // namespace fuzz
