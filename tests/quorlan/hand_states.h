// QUORLAN states filled by hand, as the control-file stages would leave them,
// for testing the grid and writer stages on their own. The two sample
// problems mirror the control files of the MODFLOW 6 sample runs.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "quorlan/state.h"
#include "tests/e2e/harness.h"

namespace quorlan_test {

struct Vertex {
  double x, y, mean, min, max, stdev;
};

// Vertices as read, closed by a copy of the first.
void set_polygon(quorlan::QuorlanState& st, const std::vector<Vertex>& vertices);

// A well model with solver defaults, no heterogeneity and no grid width; the
// vertices are still to be set.
quorlan::QuorlanState well_state(double x, double y, double top, double dd_min, double dd_max,
                                 double diameter);
quorlan::QuorlanState spring_state(double x, double y, double elev);

// The sample problems: a six-sided polygon with a well, GRID_CELL_WIDTH 32;
// an L-shaped polygon with a spring and relative heads (already converted),
// GRID_CELL_WIDTH 28.
quorlan::QuorlanState sample_well();
quorlan::QuorlanState sample_spring();

// The stages from the grid on, writing into a temporary directory: the grid
// alone, or the grid, every model file, the case file and the closing lines
// as the driver runs them.
struct StageRun {
  e2e::Workdir dir;
  int status = 0;
  std::string AMESSAGE;
  std::string screen;
};
enum class Stages { grid, all };
void run_stages(quorlan::QuorlanState& st, Stages stages, StageRun& run);

}  // namespace quorlan_test
