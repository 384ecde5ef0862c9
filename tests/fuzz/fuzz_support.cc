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
  std::FILE* f = size == 0 ? std::tmpfile()
                           : fmemopen(const_cast<uint8_t*>(data), size, "rb");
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

suite::CaseData small_case(char model_type) {
  suite::CaseData cd;
  cd.MODEL_TYPE = model_type;
  suite::set_text(cd.MODEL_NAME, model_type == 's' ? "springmodel" : "wellmodel");
  cd.NVERT = 5;
  cd.NROW = 2;
  cd.NCOL = 3;
  cd.NACTIVE = 4;
  cd.FEATURE_COL = 2;
  cd.FEATURE_ROW = 1;
  cd.GRID_CELL_WIDTH = 10.0;
  cd.GRID_XLEFT = 1000.0;
  cd.GRID_YTOP = 5000.0;
  cd.XORIGIN = 1000.0;
  cd.YORIGIN = 4980.0;
  cd.IDOMAIN = {0, 1, 1, 1, 1, 0};
  cd.IVERTARRAY.assign(6, 0);
  cd.XC = {1005.0, 1015.0, 1025.0};
  cd.YC = {4995.0, 4985.0};
  cd.XVERT = {1000, 1030, 1030, 1000, 1000};
  cd.YVERT = {4980, 4980, 5000, 5000, 4980};
  cd.HEADMEAN = {10, 11, 12, 13, 10};
  cd.HEADMIN = cd.HEADMAX = cd.HEADSTDEV = cd.HEADMEAN;
  return cd;
}

}  // namespace fuzz
