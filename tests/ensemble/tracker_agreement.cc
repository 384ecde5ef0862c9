// Compares the built-in tracker with MODFLOW 6's tracking on run folders:
//   tracker_agreement casefile [--stop T] folder...
// Each folder holds a flow run with its budget in {model}.cbc and the
// particle run's track file {model}_part.bin. One line per folder.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/casefile.h"
#include "tests/ensemble/track_oracle.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::puts("usage: tracker_agreement casefile [--stop T] folder...");
    return 0;
  }
  suite::CaseData cd;
  std::string msg;
  if (suite::read_case_file(argv[1], cd, msg) != 0) {
    std::printf("%s\n", msg.c_str());
    return 1;
  }
  double stop = 0.0;
  int bad = 0;
  for (int i = 2; i < argc; ++i) {
    if (std::string(argv[i]) == "--stop" && i + 1 < argc) {
      stop = std::strtod(argv[++i], nullptr);
      continue;
    }
    const auto a = tracker_oracle::compare_folder(cd, argv[i], stop);
    if (!a.message.empty()) {
      std::printf("%s: %s\n", argv[i], a.message.c_str());
      ++bad;
      continue;
    }
    std::printf(
        "%s particles %zu captured ours %zu mf6 %zu mismatches %zu other-end %zu worst-rel %.3e "
        "(particle %zu)\n",
        argv[i], a.particles, a.captured_ours, a.captured_mf6, a.captured_mismatch, a.end_mismatch,
        a.worst_rel, a.worst_particle);
    bad += a.captured_mismatch != 0 || a.end_mismatch != 0 || a.worst_rel > 1e-6;
  }
  return bad == 0 ? 0 : 1;
}
