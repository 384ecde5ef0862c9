// How ENSEMBLE judges a finished MODFLOW 6 run from the files it left: the
// simulation listing (mfsim.lst) after a run that exited with 0, or the
// screen output (mf6.screen) whose first error it quotes after a run that
// did not. The first byte of the input picks which; the rest is the file.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "ensemble/outcome.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_scratch_folder();
  mkdir("run", 0755);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool failed = (data[0] & 1) != 0;
  std::remove("run/mfsim.lst");
  std::remove("run/mf6.screen");
  fuzz::write_file(failed ? "run/mf6.screen" : "run/mfsim.lst", data + 1, size - 1);
  // Exit status 1 as the wait status reports it, or a clean exit.
  const int wait_status = failed ? 1 << 8 : 0;
  std::string reason;
  const bool good = ensemble::judge_run("run", wait_status, reason) == 0;
  fuzz::require(good == reason.empty() && !(good && failed));
  fuzz::require(reason.size() < 400);  // one line, and MODFLOW 6's error cut short
  return 0;
}
