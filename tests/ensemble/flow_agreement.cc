// Compares the built-in flow engine with MODFLOW 6 on one model of a case:
//   flow_agreement casefile folder [workdir realization]
// folder holds a MODFLOW 6 run of the coupled simulation (flow and particle
// tracking): the observed flow, the head file and the track file. Without
// a work folder the run is QUORLAN's mean model, with one a realization's
// run folder (ensemble run --keep all). The built-in engine computes the
// same values in memory.
// One line: the flows, the largest head difference over the active cells,
// the particles, how many change class (captured or not) and the largest
// relative difference of the captured particles' travel times. Run by
// scripts/agreement.sh; not a test.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/casefile.h"
#include "common/console.h"
#include "common/model_names.h"
#include "ensemble/flow.h"
#include "ensemble/flow_engine.h"
#include "ensemble/model_files.h"
#include "ensemble/outcome.h"
#include "ensemble/workdir.h"

namespace {

// The last heads of a one-layer MODFLOW 6 head file: records of a 52-byte
// header (kstp, kper, pertim, totim, text, ncol, nrow, ilay) and the values.
bool read_heads(const std::string& name, std::size_t ncell, std::vector<double>& h) {
  std::string bytes, msg;
  if (ensemble::read_file(name, bytes, msg) != 0) return false;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t at = 0; at + 52 <= bytes.size();) {
    const std::size_t n = static_cast<std::size_t>(suite::get_i32_le(b + at + 40)) *
                          static_cast<std::size_t>(suite::get_i32_le(b + at + 44));
    if (n != ncell || at + 52 + 8 * n > bytes.size()) return false;
    h.resize(n);
    for (std::size_t k = 0; k < n; ++k) h[k] = suite::get_f64_le(b + at + 52 + 8 * k);
    at += 52 + 8 * n;
  }
  return h.size() == ncell;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) {
    std::puts("usage: flow_agreement casefile folder [workdir realization]");
    return 0;
  }
  const std::string folder = argv[2];
  suite::CaseData cd;
  std::string msg;
  if (suite::read_case_file(argv[1], cd, msg) != 0) {
    std::printf("%s\n", msg.c_str());
    return 1;
  }
  double theirs = 0.0;
  std::vector<double> their_times, their_heads;
  int32_t missing = 0;
  const std::size_t ncell = cd.IDOMAIN.size();
  if (ensemble::read_flow(folder, cd, theirs, msg) != 0 ||
      ensemble::read_travel_times(folder, cd, their_times, missing, msg) != 0) {
    std::printf("%s: %s\n", folder.c_str(), msg.c_str());
    return 1;
  }
  if (!read_heads(folder + "/" + suite::head_file_name(suite::model_name(cd)), ncell,
                  their_heads)) {
    std::printf("%s: no head file\n", folder.c_str());
    return 1;
  }

  ensemble::Manifest m;
  m.model_type = cd.MODEL_TYPE;
  m.NVERT = cd.NVERT;
  m.NACTIVE = cd.NACTIVE;
  ensemble::InProcessEngine e;
  ensemble::RealizationResult ours;
  ensemble::RealizationInputs in = ensemble::mean_inputs(cd, m);
  const int32_t r = argc == 5 ? std::atoi(argv[4]) : 1;
  if (argc == 5) {
    if (suite::read_manifest(argv[3], m, msg) != 0) {
      std::printf("%s\n", msg.c_str());
      return 1;
    }
    ensemble::InputSource source;
    if (ensemble::open_input_source(argv[3], m, cd, source, msg) != 0 ||
        ensemble::read_inputs(source, r, in, msg) != 0) {
      std::printf("%s\n", msg.c_str());
      return 1;
    }
  }
  if (ensemble::set_up_in_process(cd, m, e, msg) != 0 ||
      ensemble::compute_in_process(e, r, in, ours, msg) != 0) {
    std::printf("%s: %s\n", folder.c_str(), msg.c_str());
    return 1;
  }
  // The heads again, for the comparison.
  ensemble::FlowValues values;
  ensemble::FlowSolution s;
  if (ensemble::flow_values(cd, e.model, {in.heads(), static_cast<std::size_t>(m.NVERT)},
                            {in.k(m), static_cast<std::size_t>(m.NACTIVE)}, in.drawdown(m), values,
                            msg) != 0 ||
      ensemble::solve_flow(e.model, values, s, msg) != 0) {
    std::printf("%s: %s\n", folder.c_str(), msg.c_str());
    return 1;
  }
  double dh = 0.0;
  for (std::size_t c = 0; c < ncell; ++c) {
    if (cd.IDOMAIN[c] != 0) dh = std::max(dh, std::fabs(s.head[c] - their_heads[c]));
  }
  std::size_t captured = 0, changed = 0;
  double worst = 0.0;
  for (std::size_t p = 0; p < their_times.size(); ++p) {
    const bool a = ours.times[p] < 1e29, b = their_times[p] < 1e29;
    captured += b ? 1 : 0;
    if (a != b) {
      ++changed;
    } else if (a && their_times[p] > 0.0) {
      worst = std::max(worst, std::fabs(ours.times[p] - their_times[p]) / their_times[p]);
    }
  }
  const double rel =
      theirs != 0.0 ? std::fabs(ours.flow - theirs) / std::fabs(theirs) : std::fabs(ours.flow);
  std::printf(
      "flow mf6 %.10g builtin %.10g rel %.1e  max dh %.1e  particles %zu captured %zu "
      "class changes %zu  worst tt rel %.1e  missing %d\n",
      theirs, ours.flow, rel, dh, their_times.size(), captured, changed, worst,
      static_cast<int>(missing));
  return rel <= 1e-6 && changed == 0 && worst <= 1e-6 && missing == 0 ? 0 : 1;
}
