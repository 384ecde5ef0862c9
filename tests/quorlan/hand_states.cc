/*
 * Builds QuorlanState values by hand so tests can start at the grid stage without reading a
 * control file. common_state sets the background aquifer and solver values, well_state or
 * spring_state adds the feature, and set_polygon fills the boundary vertex arrays; sample_well and
 * sample_spring layer the sample polygons and extra fields on top. run_stages points the state at
 * the run's temporary directory and runs build_grid or build_model while capturing the screen. It
 * then removes that directory's path from the captured text so tests can compare fixed strings.
 */
#include "tests/quorlan/hand_states.h"

#include "quorlan/driver.h"
#include "quorlan/grid.h"

namespace quorlan_test {

// All six per-vertex arrays are cleared first, so a second call on the same state replaces the
// polygon rather than appending to it. vertices must not be empty, because front() is read to
// close the ring.
void set_polygon(quorlan::QuorlanState& st, const std::vector<Vertex>& vertices) {
  suite::CaseData& cd = st.cd;
  cd.XVERT.clear();
  cd.YVERT.clear();
  cd.HEADMEAN.clear();
  cd.HEADMIN.clear();
  cd.HEADMAX.clear();
  cd.HEADSTDEV.clear();
  auto add = [&cd](const Vertex& v) {
    cd.XVERT.push_back(v.x);
    cd.YVERT.push_back(v.y);
    cd.HEADMEAN.push_back(v.mean);
    cd.HEADMIN.push_back(v.min);
    cd.HEADMAX.push_back(v.max);
    cd.HEADSTDEV.push_back(v.stdev);
  };
  for (const Vertex& v : vertices) add(v);
  // The closing copy carries the first vertex's head values too, so every array keeps the length
  // of XVERT.
  add(vertices.front());
  // NVERT includes the closing copy: four vertices give NVERT 5.
  cd.NVERT = static_cast<int>(cd.XVERT.size());
}

namespace {

// Only values shared by both feature kinds are set here; MODEL_TYPE, the feature, the polygon and
// GRID_CELL_WIDTH are left to the callers.
quorlan::QuorlanState common_state() {
  quorlan::QuorlanState st;
  suite::CaseData& cd = st.cd;
  cd.K_BACK_MEAN = 15;
  cd.K_BACK_LOGSTDEV = 0.4;
  cd.K_BACK_MIN = 2;
  cd.K_BACK_MAX = 80;
  cd.POR_BACK_MEAN = 0.25;
  cd.POR_BACK_STDEV = 0.04;
  cd.POR_BACK_MIN = 0.15;
  cd.POR_BACK_MAX = 0.35;
  cd.THICKNESS = 25;
  cd.OUTER_DVCLOSE = 1.0e-4;
  cd.INNER_DVCLOSE = 1.0e-4;
  cd.INNER_RCLOSE = 1.0e-4;
  cd.OUTER_MAXIMUM = 200;
  cd.INNER_MAXIMUM = 100;
  st.HEAD_REL = 0;
  st.infile = "control.txt";
  st.casefile = "case.bin";
  return st;
}

}  // namespace

quorlan::QuorlanState well_state(double x, double y, double top, double dd_min, double dd_max,
                                 double diameter) {
  quorlan::QuorlanState st = common_state();
  suite::CaseData& cd = st.cd;
  cd.MODEL_TYPE = 'w';
  cd.WELL_X = x;
  cd.WELL_Y = y;
  cd.WELL_TOP_ELEV = top;
  cd.DRAWDOWN_MIN = dd_min;
  cd.DRAWDOWN_MAX = dd_max;
  cd.WELL_DIAMETER = diameter;
  // WELL_RATE is fixed at 800 for every well state rather than taken as a parameter.
  cd.WELL_RATE = 800;
  return st;
}

quorlan::QuorlanState spring_state(double x, double y, double elev) {
  quorlan::QuorlanState st = common_state();
  suite::CaseData& cd = st.cd;
  cd.MODEL_TYPE = 's';
  cd.SPRING_X = x;
  cd.SPRING_Y = y;
  cd.SPRING_ELEV = elev;
  cd.FLOW_MEAN = 900;
  cd.FLOW_MIN = 400;
  cd.FLOW_MAX = 1500;
  cd.FLOW_STDEV = 200;
  return st;
}

quorlan::QuorlanState sample_well() {
  quorlan::QuorlanState st = well_state(820, 610, 56, 1, 5, 0.3);
  set_polygon(st, {{0, 400, 62, 60, 64, 1.0},
                   {500, 10, 60, 58, 62, 1.0},
                   {1300, 100, 55, 53, 57, 0.8},
                   {1510, 700, 52, 50, 54, 0.8},
                   {1000, 1250, 56, 54, 58, 1.2},
                   {300, 1100, 60.5, 58.5, 62.5, 1.2}});
  suite::CaseData& cd = st.cd;
  // well_state leaves the heterogeneity and grid fields unset; these give the well sample's
  // values.
  cd.K_MUL_LOGSTDEV = 0.3;
  cd.K_MIN = 1;
  cd.K_MAX = 120;
  cd.POR_ADD_STDEV = 0.02;
  cd.POR_MIN = 0.1;
  cd.POR_MAX = 0.4;
  cd.AHMAX_MEAN = 300;
  cd.AHMAX_MIN = 100;
  cd.AHMAX_MAX = 600;
  cd.AHMAX_DIST = 0;
  cd.HANIS_MEAN = 2;
  cd.HANIS_MIN = 1;
  cd.HANIS_MAX = 3;
  cd.HANIS_DIST = 0;
  cd.BEARING_MEAN = 45;
  cd.BEARING_MIN = 0;
  cd.BEARING_MAX = 90;
  cd.BEARING_DIST = 1;
  cd.BEARING_STDEV = 15;
  cd.GRID_CELL_WIDTH = 32;
  return st;
}

quorlan::QuorlanState sample_spring() {
  quorlan::QuorlanState st = spring_state(505, 395, 100);
  // Heads given relative to the spring, already raised by its elevation.
  set_polygon(st, {{0, 0, 106, 105, 107, 0.5},
                   {1410, 0, 104, 103, 105, 0.5},
                   {1410, 520, 103, 102, 104, 0.4},
                   {610, 520, 102.5, 101.5, 103.5, 0.4},
                   {610, 1210, 105, 104, 106, 0.6},
                   {0, 1210, 107, 106, 108, 0.6}});
  // Set after set_polygon, whose heads above already include the spring elevation of 100, so
  // nothing here adds it again.
  st.HEAD_REL = 1;
  suite::CaseData& cd = st.cd;
  // Overrides the background values that common_state set for both kinds.
  cd.K_BACK_MEAN = 8;
  cd.K_BACK_LOGSTDEV = 0.3;
  cd.K_BACK_MIN = 1;
  cd.K_BACK_MAX = 40;
  cd.POR_BACK_MEAN = 0.2;
  cd.POR_BACK_STDEV = 0.03;
  cd.POR_BACK_MIN = 0.1;
  cd.POR_BACK_MAX = 0.3;
  cd.THICKNESS = 30;
  cd.GRID_CELL_WIDTH = 28;
  return st;
}

// Stages::all runs build_model, anything else build_grid; status and AMESSAGE are whatever that
// stage leaves. The capture must exist before the call so every line the stage prints lands in
// run.screen.
void run_stages(quorlan::QuorlanState& st, Stages stages, StageRun& run) {
  st.folder = run.dir.path().string();
  e2e::ScreenCapture capture;
  run.status = stages == Stages::all ? quorlan::build_model(st, run.AMESSAGE)
                                     : quorlan::build_grid(st, run.AMESSAGE);
  run.screen = capture.text();
  // Files are named on the screen and in messages by their paths; the
  // tests compare them as seen from within the run directory.
  const std::string prefix = st.folder + "/";
  for (std::string* text : {&run.screen, &run.AMESSAGE}) {
    for (std::size_t at = text->find(prefix); at != std::string::npos;
         at = text->find(prefix, at)) {
      text->erase(at, prefix.size());
    }
  }
}

}  // namespace quorlan_test
