/*
 * Compares MODFLOW 6's particle tracking with the built-in tracker for one run folder.
 * compare_folder reads the saved budget and porosity, builds the flow field, and tracks the
 * release points with both the tracker and its reference, which must agree to the bit. It then
 * decodes the track file's termination records. For each particle it counts disagreements on
 * capture by the feature cell and on end cell, and keeps the worst relative difference in capture
 * time.
 */
#include "tests/ensemble/track_oracle.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "common/mf6_budget.h"
#include "common/stochastic_csv.h"

namespace tracker_oracle {
namespace {

// Assembles a little-endian value from its highest byte down, so the result does not depend on the
// host's byte order.
int32_t i32(const unsigned char* p) {
  uint32_t u = 0;
  for (int k = 3; k >= 0; --k) u = (u << 8) | p[k];
  return static_cast<int32_t>(u);
}

double f64(const unsigned char* p) {
  uint64_t u = 0;
  for (int k = 7; k >= 0; --k) u = (u << 8) | p[k];
  double v;
  std::memcpy(&v, &u, sizeof v);
  return v;
}

std::string model_name(const suite::CaseData& cd) {
  std::string s(cd.MODEL_NAME.begin(), cd.MODEL_NAME.end());
  // Strips the fixed-width name's trailing spaces; an all-space name becomes empty, as npos + 1
  // wraps to 0.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

}  // namespace

std::size_t count_different_ends(std::span<const ensemble::ParticleEnd> a,
                                 std::span<const ensemble::ParticleEnd> b) {
  // Lists of different length count as the longer length, e.g. 5 against 3 gives 5.
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  std::size_t n = 0;
  // Times are compared by bit pattern, so 0.0 and -0.0 differ.
  for (std::size_t p = 0; p < a.size(); ++p)
    n += a[p].cell != b[p].cell || a[p].status != b[p].status ||
         std::bit_cast<uint64_t>(a[p].t) != std::bit_cast<uint64_t>(b[p].t);
  return n;
}

bool read_terminations(const std::string& path, std::size_t nrelease,
                       std::vector<Termination>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
  if (b.size() % 120 != 0) return false;
  // Release points without a termination record keep found false; a later record for the same irpt
  // overwrites an earlier one.
  out.assign(nrelease, Termination{});
  for (std::size_t off = 0; off < b.size(); off += 120) {
    const unsigned char* r = b.data() + off;
    if (i32(r + 36) != 3) continue;  // ireason 3: termination
    const int32_t irpt = i32(r + 16);
    // A point number outside 1..nrelease fails the whole read, leaving out partly filled.
    if (irpt < 1 || static_cast<std::size_t>(irpt) > nrelease) return false;
    Termination& t = out[static_cast<std::size_t>(irpt - 1)];
    t.found = true;
    t.icell = i32(r + 24);
    t.istatus = i32(r + 32);
    // Travel time is the time at offset 48 minus that at offset 40.
    t.t = f64(r + 48) - f64(r + 40);
  }
  return true;
}

bool read_array_file(const std::string& path, std::vector<double>& values) {
  std::ifstream in(path);
  if (!in) return false;
  values.clear();
  std::string line;
  while (std::getline(in, line)) values.push_back(std::strtod(line.c_str(), nullptr));
  return true;
}

Agreement compare_folder(const suite::CaseData& cd, const std::string& folder, double stop_time) {
  Agreement a;
  const std::string model = model_name(cd);
  std::vector<suite::BudgetRecord> budget;
  std::vector<double> por;
  if (suite::read_budget_file(folder + "/" + model + ".cbc", budget, a.message) != 0) return a;
  if (!read_array_file(folder + "/" + model + "_por.ref", por)) {
    a.message = "cannot read the porosity file";
    return a;
  }
  ensemble::FlowField field;
  if (ensemble::build_flow_field(cd, por, budget, field, a.message) != 0) return a;
  const auto releases = ensemble::release_points(cd);
  std::vector<ensemble::ParticleEnd> ends;
  ensemble::TrackOptions options;
  options.stop_time = stop_time;
  if (ensemble::track_particles(field, releases, options, ends, a.message) != 0) return a;
  std::vector<ensemble::ParticleEnd> reference;
  if (ensemble::track_particles_reference(field, releases, options, reference, a.message) != 0)
    return a;
  // Any difference from the reference stops the comparison before the track file is read.
  if (const std::size_t n = count_different_ends(ends, reference); n != 0) {
    a.message = std::to_string(n) + " particles end otherwise than by the reference tracking";
    return a;
  }
  std::vector<Termination> mf6;
  if (!read_terminations(folder + "/" + model + "_part.bin", releases.size(), mf6)) {
    a.message = "cannot read the track file";
    return a;
  }
  // Zero-based row-major index, e.g. row 2, column 3 with NCOL 10 gives 12.
  const int32_t feature = (cd.FEATURE_ROW - 1) * cd.NCOL + (cd.FEATURE_COL - 1);
  const auto ours = ensemble::travel_times(ends, feature);
  a.particles = releases.size();
  for (std::size_t p = 0; p < releases.size(); ++p) {
    const Termination& m = mf6[p];
    // icell counts from 1; the tracker's cells count from 0.
    const bool theirs = m.found && m.icell - 1 == feature;
    const bool mine = ours[p] != suite::kNotCaptured;
    a.captured_ours += mine;
    a.captured_mf6 += theirs;
    // Particles captured by only one side are left out of the end-cell and time checks.
    if (mine != theirs) {
      ++a.captured_mismatch;
      continue;
    }
    if (!m.found || m.icell - 1 != ends[p].cell) ++a.end_mismatch;
    if (mine) {
      // A zero MODFLOW time falls back to an absolute difference; otherwise ours 100.0001 against
      // 100 gives 1e-6.
      const double scale = std::fabs(m.t) > 0.0 ? std::fabs(m.t) : 1.0;
      const double rel = std::fabs(ours[p] - m.t) / scale;
      if (rel > a.worst_rel) {
        a.worst_rel = rel;
        // Stored from 1, as release point numbers are.
        a.worst_particle = p + 1;
      }
    }
  }
  return a;
}

}  // namespace tracker_oracle
