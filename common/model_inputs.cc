/*
 * Writes the MODFLOW 6 input files that hold the realization-dependent values, and reads the
 * porosity array back. Each writer checks that the number of values matches the case, that is one
 * per active cell or NVERT vertex heads, before anything is written. The writers then build the
 * lines through OutputFile and return its close status. Boundary heads come from interpolating
 * along polygon edges, and starting heads come from the vertex mean. The well's drain conductance
 * uses a radial-flow formula that check_drain_fits must accept first.
 */
#include "common/model_inputs.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <string_view>

#include "common/console.h"
#include "common/model_names.h"
#include "common/output_file.h"

namespace suite {

namespace {

// The drain conductance keeps pi to single precision, as the models built so
// far were, so that a control file gives the same model as it always has.
constexpr double kPiSingle = 3.1415927410125732;

// Builds the count-mismatch message and returns 1, so that callers can return its result directly.
int wrong_count(std::string& AMESSAGE, std::string_view what, std::size_t given,
                std::size_t wanted) {
  AMESSAGE = std::string(what) + ": " + int_text(static_cast<long long>(given)) +
             " values given where the case needs " + int_text(static_cast<long long>(wanted)) + ".";
  return 1;
}

// Any IDOMAIN value other than 0 counts as active here.
std::size_t active_count(const CaseData& cd) {
  std::size_t n = 0;
  for (int32_t d : cd.IDOMAIN) n += d != 0 ? 1 : 0;
  return n;
}

// An array file: one value per grid cell in the general nine-digit layout,
// one to a line, in grid order. value(n, active) gives cell n's value.
template <class Value>
int write_grid_array(const std::string& path, const CaseData& cd, Value value,
                     std::string& AMESSAGE) {
  OutputFile f;
  if (f.open(path, AMESSAGE) != 0) return 1;
  // value is called exactly once per cell in grid order, which the counter in write_active_array
  // depends on.
  for (std::size_t n = 0; n < cd.IDOMAIN.size(); ++n) f.gen9(value(n)).end_line();
  return f.close(AMESSAGE);
}

// One active-cell value to each active cell, in grid order, and the given
// value to every inactive cell.
int write_active_array(const std::string& folder, const std::string& name, const CaseData& cd,
                       std::span<const double> cell_values, double inactive, std::string_view what,
                       std::string& AMESSAGE) {
  const std::size_t active = active_count(cd);
  // This count check keeps m below the end of cell_values in the lambda below.
  if (cell_values.size() != active) return wrong_count(AMESSAGE, what, cell_values.size(), active);
  // m advances only at active cells, so IDOMAIN {1, 0, 1} with values {a, b} writes a, the
  // inactive value, then b.
  std::size_t m = 0;
  return write_grid_array(
      path_in(folder, name), cd,
      [&](std::size_t n) { return cd.IDOMAIN[n] == 0 ? inactive : cell_values[m++]; }, AMESSAGE);
}

int check_heads(const CaseData& cd, std::span<const double> heads, std::string& AMESSAGE) {
  // A negative NVERT is treated as needing no heads.
  const std::size_t nvert = cd.NVERT > 0 ? static_cast<std::size_t>(cd.NVERT) : 0;
  if (heads.size() != nvert) return wrong_count(AMESSAGE, "Vertex heads", heads.size(), nvert);
  return 0;
}

// The well's drain or the spring's constant head in its cell, named after
// the feature so that its observation can refer to it.
int write_feature_package(const std::string& path, const CaseData& cd, std::string_view values,
                          std::string& AMESSAGE) {
  OutputFile f;
  if (f.open(path, AMESSAGE) != 0) return 1;
  f.line("BEGIN OPTIONS").line("  BOUNDNAMES");
  f.text("  OBS6 FILEIN ").line(feature_observation_input_name(model_name(cd), cd.MODEL_TYPE));
  for (std::string_view l : {"END OPTIONS", "", "BEGIN DIMENSIONS", "  MAXBOUND  1",
                             "END DIMENSIONS", "", "BEGIN PERIOD 1"}) {
    f.line(l);
  }
  // The single package entry is layer 1, then the feature's row and column, then values, whose
  // last word is the boundary name that the observation file refers to.
  f.text("    ").int_w(1, 5).put(' ').int_w(cd.FEATURE_ROW, 5).put(' ');
  f.int_w(cd.FEATURE_COL, 5).put(' ').line(values);
  f.line("END PERIOD");
  return f.close(AMESSAGE);
}

}  // namespace

int write_conductivity_array(const std::string& folder, const CaseData& cd,
                             std::span<const double> kcell, std::string& AMESSAGE) {
  return write_active_array(folder, conductivity_file_name(model_name(cd)), cd, kcell,
                            cd.K_BACK_MEAN, "Hydraulic conductivities", AMESSAGE);
}

int write_porosity_array(const std::string& folder, const CaseData& cd,
                         std::span<const double> pcell, std::string& AMESSAGE) {
  return write_active_array(folder, porosity_file_name(model_name(cd)), cd, pcell, 0.0,
                            "Porosities", AMESSAGE);
}

int read_porosity_array(const std::string& folder, const CaseData& cd, std::vector<double>& por,
                        std::string& AMESSAGE) {
  const std::string name = path_in(folder, porosity_file_name(model_name(cd)));
  FilePtr f = open_file(name, "rb");
  if (!f) {
    AMESSAGE = "Cannot open file " + name + ".";
    return 1;
  }
  por.clear();
  char line[256];
  while (std::fgets(line, sizeof line, f.get()) != nullptr) {
    std::string_view text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    double value = 0.0;
    if (DREALREAD(text, value) != 0) {
      AMESSAGE = "Error reading file " + name + ".";
      return 1;
    }
    por.push_back(value);
  }
  return 0;
}

// CHDVERT is a 1-based vertex number, so heads[v - 1] is vertex v and heads[v] is the next one.
// With CHDVERT 3 and factors 0.25 and 0.75, the result is 0.25*heads[2] + 0.75*heads[3]. This
// needs 1 <= v < NVERT.
double boundary_head(const CaseData& cd, std::span<const double> heads, int k) {
  const std::size_t b = static_cast<std::size_t>(k);
  const std::size_t v = static_cast<std::size_t>(cd.CHDVERT[b]);
  return cd.BOUNDFAC1[b] * heads[v - 1] + cd.BOUNDFAC2[b] * heads[v];
}

void starting_heads(const CaseData& cd, std::span<const double> heads, std::vector<double>& STRT) {
  double sum = 0.0;
  // Only the first NVERT-1 heads are summed, because the last repeats the first. Heads {10, 12,
  // 14, 10} give 36/3 = 12.
  for (int k = 1; k <= cd.NVERT - 1; ++k) sum += heads[static_cast<std::size_t>(k - 1)];
  const double HEAD_AVG = sum / (cd.NVERT - 1);
  STRT.resize(cd.IDOMAIN.size());
  // Only cells with IDOMAIN exactly 1 get the mean, and every other cell gets 0 before the
  // boundary pass.
  for (std::size_t n = 0; n < cd.IDOMAIN.size(); ++n) STRT[n] = cd.IDOMAIN[n] == 1 ? HEAD_AVG : 0.0;
  // This pass runs after the fill so that boundary cells end up with their own interpolated head
  // instead of the mean.
  for (int b = 0; b < cd.NCHD; ++b) {
    const std::size_t k = static_cast<std::size_t>(b);
    STRT[cell_index(cd, cd.CHDCOL[k], cd.CHDROW[k])] = boundary_head(cd, heads, b);
  }
}

int write_starting_heads_array(const std::string& folder, const CaseData& cd,
                               std::span<const double> heads, std::string& AMESSAGE) {
  // Checking the count first keeps starting_heads and boundary_head from indexing past the end of
  // heads.
  if (check_heads(cd, heads, AMESSAGE) != 0) return 1;
  std::vector<double> STRT;
  try {
    starting_heads(cd, heads, STRT);
  } catch (const std::bad_alloc&) {
    AMESSAGE = "Error in allocating memory.";
    return 1;
  }
  return write_grid_array(
      path_in(folder, starting_heads_file_name(model_name(cd))), cd,
      [&](std::size_t n) { return STRT[n]; }, AMESSAGE);
}

int write_constant_heads(const std::string& folder, const CaseData& cd,
                         std::span<const double> heads, std::string& AMESSAGE) {
  if (check_heads(cd, heads, AMESSAGE) != 0) return 1;
  OutputFile f;
  if (f.open(path_in(folder, constant_heads_file_name(model_name(cd))), AMESSAGE) != 0) return 1;
  for (std::string_view l : {"BEGIN OPTIONS", "END OPTIONS", "", "BEGIN DIMENSIONS"}) f.line(l);
  // MAXBOUND is NCHD, one entry per boundary cell written in the loop below.
  f.text("  MAXBOUND  ").int_w(cd.NCHD, 0).end_line();
  for (std::string_view l : {"END DIMENSIONS", "", "BEGIN PERIOD 1"}) f.line(l);
  for (int b = 0; b < cd.NCHD; ++b) {
    const std::size_t k = static_cast<std::size_t>(b);
    // Each entry is layer 1, then the boundary cell's row and column, then its head.
    for (int32_t v : {1, cd.CHDROW[k], cd.CHDCOL[k]}) f.text("  ").int_w(v, 5);
    f.text("  ").gen9(boundary_head(cd, heads, b)).end_line();
  }
  f.line("END PERIOD");
  return f.close(AMESSAGE);
}

int check_drain_fits(const CaseData& cd, std::string& AMESSAGE) {
  // r0 is the equivalent radius of a square cell; rw is twice the diameter,
  // as every model built so far has had it.
  const double r0 = std::exp(-kPiSingle * 0.5) * cd.GRID_CELL_WIDTH;
  const double rw = cd.WELL_DIAMETER + cd.WELL_DIAMETER;
  // rw < r0 makes log(r0/rw) positive, which is what keeps the conductance in drain_conductance
  // finite and positive.
  if (rw < r0) return 0;
  AMESSAGE =
      "WELL_DIAMETER is too large for GRID_CELL_WIDTH: twice the well diameter must be less "
      "than 0.2079 times the grid cell width, or the conductance of the well's drain is not "
      "finite and positive. Supply a smaller WELL_DIAMETER or a larger GRID_CELL_WIDTH.";
  return 1;
}

double drain_conductance(const CaseData& cd, double K) {
  const double r0 = std::exp(-kPiSingle * 0.5) * cd.GRID_CELL_WIDTH;
  const double rw = cd.WELL_DIAMETER + cd.WELL_DIAMETER;
  // The inverse of f is 2*pi*THICKNESS*K / ln(r0/rw). With THICKNESS 10, K 1, width 10 and rw 1,
  // ln(2.079) is about 0.732 and the conductance is about 62.83/0.732, roughly 85.9.
  const double f = std::log(r0 / rw) * 0.5 / kPiSingle / (cd.THICKNESS * K);
  return 1.0 / f;
}

// For example, a WELL_TOP_ELEV of 100 and a drawdown of 5 put the drain at 95.
double drain_elevation(const CaseData& cd, double drawdown) { return cd.WELL_TOP_ELEV - drawdown; }

int write_drain(const std::string& folder, const CaseData& cd, double drawdown, double K,
                std::string& AMESSAGE) {
  const double DRN_ELEV = drain_elevation(cd, drawdown);
  // The values are the elevation, then the conductance, then the boundary name well.
  return write_feature_package(path_in(folder, drain_file_name(model_name(cd))), cd,
                               gen9(DRN_ELEV) + " " + gen9(drain_conductance(cd, K)) + "   well",
                               AMESSAGE);
}

int write_spring(const std::string& folder, const CaseData& cd, std::string& AMESSAGE) {
  // A constant head needs only its head, followed by the boundary name spring.
  return write_feature_package(path_in(folder, spring_file_name(model_name(cd))), cd,
                               gen9(cd.SPRING_ELEV) + "    spring", AMESSAGE);
}

}  // namespace suite
