#include "ensemble/tracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/casefile.h"
#include "common/stochastic_csv.h"
#include "tests/e2e/harness.h"
#include "tests/ensemble/track_oracle.h"

namespace {

namespace fs = std::filesystem;

// A small grid of 10 m cells, 10 m thick, porosity 0.25, all active, with
// face flows set one connection at a time.
struct Grid {
  ensemble::FlowField f;
  Grid(int nrow, int ncol) {
    f.NROW = nrow;
    f.NCOL = ncol;
    const std::size_t n = static_cast<std::size_t>(nrow * ncol);
    f.IDOMAIN.assign(n, 1);
    f.width = 10.0;
    f.top = 10.0;
    f.botm = 0.0;
    f.porosity.assign(n, 0.25);
    f.faces.q.assign(4 * n, 0.0);
    f.sink.assign(n, 0.0);
  }
  // Flow q from cell a to its neighbour b.
  Grid& flow(int a, int b, double q) {
    int fa = 0, fb = 0;
    if (b == a + 1) fa = suite::FACE_EAST, fb = suite::FACE_WEST;
    if (b == a - 1) fa = suite::FACE_WEST, fb = suite::FACE_EAST;
    if (b == a + f.NCOL) fa = suite::FACE_SOUTH, fb = suite::FACE_NORTH;
    if (b == a - f.NCOL) fa = suite::FACE_NORTH, fb = suite::FACE_SOUTH;
    f.faces.q[4 * a + fa] -= q;
    f.faces.q[4 * b + fb] += q;
    return *this;
  }
  Grid& sink(int cell, double q) {
    f.sink[cell] = -q;
    return *this;
  }
  ensemble::ReleasePoint centre(int cell) const {
    const int row = cell / f.NCOL, col = cell % f.NCOL;
    return {cell, (col + 0.5) * f.width, (f.NROW - row - 0.5) * f.width};
  }
};

// Through a row of cells at 5 m3/d: velocity 0.2 m/d at a face with that
// flow. From the centre of the first cell, whose west face is closed, the
// exit takes ln 2 / 0.02 days; each further cell 50 days.
const double kFirstCell = std::log(2.0) / 0.02;

TEST(Tracker, RulesOfTheEnd) {
  struct Row {
    const char* name;
    Grid grid;
    int release;
    double stop_time;
    int end_cell;
    int status;
    double t;
  };
  const Row rows[] = {
      // The last cell takes all the water: no face lets it out.
      {"cell with no exit", Grid(1, 3).flow(0, 1, 5).flow(1, 2, 5).sink(2, 5), 0, 0, 2,
       ensemble::END_NO_EXIT, kFirstCell + 50},
      // The third cell passes some water on but has a sink: it stops the
      // particle all the same.
      {"weak sink", Grid(1, 4).flow(0, 1, 5).flow(1, 2, 5).flow(2, 3, 1).sink(2, 4).sink(3, 1), 0,
       0, 2, ensemble::END_WEAK_SINK, kFirstCell + 50},
      {"released in a weak sink", Grid(1, 2).flow(0, 1, 1).sink(0, 1).sink(1, 1), 0, 0, 0,
       ensemble::END_WEAK_SINK, 0},
      {"released in a cell without flow", Grid(1, 2), 1, 0, 1, ensemble::END_NO_EXIT, 0},
      {"stop time", Grid(1, 3).flow(0, 1, 5).flow(1, 2, 5).sink(2, 5), 0, 60, 1,
       ensemble::END_STOP_TIME, 60},
      {"exit exactly at the stop time counts", Grid(1, 3).flow(0, 1, 5).flow(1, 2, 5).sink(2, 5), 1,
       25, 2, ensemble::END_NO_EXIT, 25},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<ensemble::ParticleEnd> ends;
    std::string msg;
    ensemble::TrackOptions opt;
    opt.stop_time = row.stop_time;
    const ensemble::ReleasePoint r = row.grid.centre(row.release);
    ASSERT_EQ(ensemble::track_particles(row.grid.f, {&r, 1}, opt, ends, msg), 0) << msg;
    EXPECT_EQ(ends[0].cell, row.end_cell);
    EXPECT_EQ(ends[0].status, row.status);
    EXPECT_NEAR(ends[0].t, row.t, 1e-9 * (1 + row.t));
  }
}

TEST(Tracker, ParticleThatCannotLeaveItsPlaceEndsThere) {
  // A cell with an outflow face, but the particle at its centre is carried
  // towards a stagnation line in x and the outflow in y is a trickle.
  Grid g(3, 3);
  // The tracker reads face flows only, so the cell needs no balance here.
  g.flow(3, 4, 1e3).flow(5, 4, 1e3).flow(7, 4, 1e3).flow(4, 1, 1e-9);
  const ensemble::ReleasePoint r = g.centre(4);
  std::vector<ensemble::ParticleEnd> ends;
  std::string msg;
  ASSERT_EQ(ensemble::track_particles(g.f, {&r, 1}, {}, ends, msg), 0) << msg;
  EXPECT_EQ(ends[0].status, ensemble::END_STAGNANT);
  EXPECT_EQ(ends[0].cell, 4);
  EXPECT_EQ(ensemble::travel_times(ends, 4)[0], suite::kNotCaptured);
}

TEST(Tracker, FlowsThatCirculateAreRefused) {
  // Four cells passing water round in a ring: impossible in a head field.
  Grid g(2, 2);
  g.flow(0, 1, 1).flow(1, 3, 1).flow(3, 2, 1).flow(2, 0, 1);
  const ensemble::ReleasePoint r = g.centre(0);
  std::vector<ensemble::ParticleEnd> ends;
  std::string msg;
  EXPECT_EQ(ensemble::track_particles(g.f, {&r, 1}, {}, ends, msg), 1);
  EXPECT_EQ(msg,
            "Particle 1 passes more cells than the grid holds: the face flows are not those "
            "of a solved head field.");
}

// A field from a pseudo-random head surface, so that no path cycles: a
// regional slope, a well drawing from all sides, bumps that make local
// highs (flow divides inside cells) and lows (cells with no exit), inactive
// holes, an east border where water leaves (to fixed heads or across the
// edge), a strip of equal flows (uniform motion, no motion across) and some
// nearly closed connections (exits too slow to reach). Porosity from 0.1 to
// 0.4.
struct HeadField {
  Grid g;
  std::vector<ensemble::ReleasePoint> releases;
  uint32_t s;
  double next() {
    s = s * 1664525u + 1013904223u;
    return (s >> 8) / 16777216.0;
  }
  HeadField(int nrow, int ncol, uint32_t seed, double width) : g(nrow, ncol), s(seed) {
    g.f.width = width;
    const int n = nrow * ncol, well = (nrow / 2) * ncol + ncol / 3;
    std::vector<double> h(static_cast<std::size_t>(n));
    std::vector<bool> nearly_closed(static_cast<std::size_t>(n));
    for (int c = 0; c < n; ++c) {
      const int i = c / ncol, j = c % ncol;
      const double r = std::hypot(i - well / ncol, j - well % ncol);
      h[c] = 0.05 * (ncol - j) + 0.01 * i - 2.0 / (1.0 + r) + 0.4 * next();
      if (i < 2) h[c] = 0.1 * (ncol - j);  // the strip of equal flows
      if (c != well && i >= 2 && next() < 0.04) g.f.IDOMAIN[c] = 0;
      g.f.porosity[c] = 0.1 + 0.3 * next();
    }
    h[well] = -100.0;
    auto connect = [&](int a, int b) {
      if (g.f.IDOMAIN[a] <= 0 || g.f.IDOMAIN[b] <= 0) return;
      const bool strip = a / ncol < 2 && b / ncol < 2;
      double k = strip ? 1.0 : std::exp(4.0 * next() - 2.0);
      if (!strip && next() < 0.02) {
        k *= 1e-13;
        nearly_closed[a] = nearly_closed[b] = true;
      }
      g.flow(a, b, k * (h[a] - h[b]));
    };
    for (int c = 0; c < n; ++c) {
      if (c % ncol + 1 < ncol) connect(c, c + 1);
      if (c + ncol < n) connect(c, c + ncol);
    }
    for (int c = 0; c < n; ++c) {
      double in = 0.0;
      for (int f = 0; f < 4; ++f) in += g.f.faces.q[4 * c + f];
      if (g.f.IDOMAIN[c] <= 0 || (c != well && c % ncol != ncol - 1)) continue;
      // On the east border half the cells are fixed heads, and water leaves
      // the others across the grid's edge.
      if (c == well || next() < 0.5)
        g.f.sink[c] = -std::fabs(in) - 1.0;
      else
        g.f.faces.q[4 * c + suite::FACE_EAST] = -0.1 - 0.1 * next();
    }
    // Every cell centre, and places that take the rarer branches: on faces,
    // by corners, anywhere.
    for (int c = 0; c < n; ++c) {
      if (g.f.IDOMAIN[c] <= 0) continue;
      ensemble::ReleasePoint r = g.centre(c);
      releases.push_back(r);
      const double x0 = r.x - 0.5 * g.f.width, y0 = r.y - 0.5 * g.f.width;
      const double a = next(), b = next();
      const double u = a < 0.3 ? 0.0 : a < 0.6 ? 1.0 : a;
      releases.push_back({c, x0 + u * g.f.width, y0 + b * g.f.width});
      releases.push_back({c, x0 + b * g.f.width, y0 + u * g.f.width});
      // A hair outside the cell, as rounding leaves particles on its faces,
      // by each corner; not where a nearly closed face would let the hair
      // reverse the velocity and send the particle back where it came from.
      if (nearly_closed[c]) continue;
      const double in = 1e-12 * a * g.f.width, out = 1e-9 * b * g.f.width;
      for (const double cx : {x0 + in, x0 + g.f.width - in})
        for (const double cy : {y0 - out, y0 + g.f.width + out}) {
          releases.push_back({c, cx, cy});
          releases.push_back({c, cy - y0 + x0, cx - x0 + y0});
        }
    }
  }
};

// The lanes of track_particles against the plain reference: every end the
// same to the bit, with and without a stop time, on fields that end
// particles in every way.
TEST(Tracker, LanesEndEveryParticleAsTheReference) {
  std::map<int32_t, int> seen;
  // Places on faces are exact on the grid of 10 m cells (so exits tie
  // now and then) and carry rounding on that of 3.7 m, as on most real grids.
  for (const double width : {10.0, 3.7})
    for (const uint32_t seed : {1u, 2u, 3u}) {
      const HeadField hf(37, 53, seed, width);
      for (const double stop : {0.0, 150.0}) {
        SCOPED_TRACE("width " + std::to_string(width) + " seed " + std::to_string(seed) + " stop " +
                     std::to_string(stop));
        ensemble::TrackOptions opt;
        opt.stop_time = stop;
        std::vector<ensemble::ParticleEnd> ends, reference;
        std::string msg;
        ASSERT_EQ(ensemble::track_particles(hf.g.f, hf.releases, opt, ends, msg), 0) << msg;
        ASSERT_EQ(ensemble::track_particles_reference(hf.g.f, hf.releases, opt, reference, msg), 0)
            << msg;
        EXPECT_EQ(tracker_oracle::count_different_ends(ends, reference), 0u);
        for (const auto& e : ends) ++seen[e.status];
      }
    }
  for (const int32_t status : {ensemble::END_WEAK_SINK, ensemble::END_NO_EXIT,
                               ensemble::END_STOP_TIME, ensemble::END_BOUNDARY})
    EXPECT_GT(seen[status], 100) << "status " << status;
}

// A refused field is reported as one particle at a time would: the first
// release point in the grid's order that fails, whichever lane meets it.
TEST(Tracker, FirstFaultInReleaseOrder) {
  // Water passing round a ring of four cells in the north-west corner of a
  // grid whose other cells drain east.
  Grid g(4, 6);
  g.flow(0, 1, 1).flow(1, 7, 1).flow(7, 6, 1).flow(6, 0, 1);
  for (int i = 2; i < 4; ++i)
    for (int j = 0; j < 5; ++j) g.flow(i * 6 + j, i * 6 + j + 1, 1);
  const auto in_ring = g.centre(7), out_of_ring = g.centre(14);
  const ensemble::ReleasePoint outside{-1, 0.0, 0.0};
  struct Row {
    const char* name;
    std::vector<ensemble::ReleasePoint> releases;
    std::string message;
  };
  std::vector<ensemble::ReleasePoint> many(40, out_of_ring);
  many[13] = many[31] = in_ring;
  auto bad_late = many;
  bad_late[35] = outside;
  auto bad_early = many;
  bad_early[9] = outside;
  const std::string cycles =
      " passes more cells than the grid holds: the face flows are not those of a solved "
      "head field.";
  const Row rows[] = {
      {"first of two in the ring", many, "Particle 14" + cycles},
      {"release point outside after it", bad_late, "Particle 14" + cycles},
      {"release point outside before it", bad_early, "Release point 10 is not in an active cell."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<ensemble::ParticleEnd> ends;
    std::string msg, reference;
    EXPECT_EQ(ensemble::track_particles(g.f, row.releases, {}, ends, msg), 1);
    EXPECT_EQ(msg, row.message);
    EXPECT_EQ(ensemble::track_particles_reference(g.f, row.releases, {}, ends, reference), 1);
    EXPECT_EQ(reference, row.message);
  }
}

TEST(Tracker, TravelTimesOnlyForTheFeatureCell) {
  const std::vector<ensemble::ParticleEnd> ends{{7, ensemble::END_NO_EXIT, 12.5},
                                                {7, ensemble::END_WEAK_SINK, 3.0},
                                                {3, ensemble::END_WEAK_SINK, 1.0},
                                                {7, ensemble::END_STOP_TIME, 99.0},
                                                {7, ensemble::END_STAGNANT, 4.0}};
  EXPECT_EQ(ensemble::travel_times(ends, 7),
            (std::vector<double>{12.5, 3.0, suite::kNotCaptured, suite::kNotCaptured,
                                 suite::kNotCaptured}));
}

// The committed sample: MODFLOW 6's budget and termination records of the
// well sample run. Every particle must end in the same cell, and the well's
// particles at the same time.
TEST(Tracker, AgreesWithModflowOnTheCommittedWellRun) {
  const std::string dir = std::string(SUITE_SOURCE_DIR) + "/tests/ensemble/data/well";
  suite::CaseData cd;
  std::string msg;
  ASSERT_EQ(suite::read_case_file(dir + "/case.bin", cd, msg), 0) << msg;
  const auto a = tracker_oracle::compare_folder(cd, dir);
  ASSERT_EQ(a.message, "");
  EXPECT_EQ(a.particles, 1284u);
  EXPECT_EQ(a.captured_mf6, 383u);
  EXPECT_EQ(a.captured_ours, 383u);
  EXPECT_EQ(a.captured_mismatch, 0u);
  EXPECT_EQ(a.end_mismatch, 0u);
  EXPECT_LE(a.worst_rel, 1e-6);
}

// Both shared sample models run by real MODFLOW 6 with flow and tracking
// together, as given and with a heterogeneous conductivity and porosity.
TEST(Tracker, AgreesWithModflowOnTheSampleModels) {
  const std::string mf6 = e2e::mf6_path();
  const fs::path fixtures = e2e::mf6_fixtures();
  if (mf6.empty()) GTEST_SKIP() << "no MODFLOW 6 (mf6) on PATH or beside the project";
  if (fixtures.empty()) GTEST_SKIP() << "no MODFLOW 6 sample runs beside the project";
  for (const std::string name : {"well", "spring"}) {
    for (const bool varied : {false, true}) {
      SCOPED_TRACE(name + (varied ? " heterogeneous" : ""));
      e2e::Workdir dir;
      const std::string model = name + "model";
      for (const auto& e : fs::directory_iterator(fixtures / name)) {
        const std::string f = e.path().filename().string();
        if (f.ends_with("_part.bin") || f.ends_with(".hds") || f.ends_with(".lst")) continue;
        dir.copy_in(e.path());
        fs::permissions(dir.file(f), fs::perms::owner_write, fs::perm_options::add);
      }
      dir.write("mfsim.nam", dir.read("mfsim.nam.part"));
      std::string nam = dir.read(model + ".nam");
      nam.replace(nam.find("  NEWTON\n"), 9, "  NEWTON\n  SAVE_FLOWS\n");
      dir.write(model + ".nam", nam);
      dir.write(model + ".oc",
                "BEGIN OPTIONS\n  BUDGET FILEOUT " + model +
                    ".cbc\nEND OPTIONS\n\nBEGIN PERIOD 1\n  SAVE BUDGET ALL\nEND PERIOD\n");
      if (varied) {
        // A fixed pseudo-random field: conductivity over two orders of
        // magnitude, porosity from 0.1 to 0.4, in the active cells.
        std::vector<double> k, por;
        ASSERT_TRUE(tracker_oracle::read_array_file(dir.file(model + "_k.ref"), k));
        ASSERT_TRUE(tracker_oracle::read_array_file(dir.file(model + "_por.ref"), por));
        uint32_t s = 12345;
        auto next = [&] {
          s = s * 1664525u + 1013904223u;
          return (s >> 8) / 16777216.0;
        };
        std::ostringstream ko, po;
        ko.precision(9);
        po.precision(9);
        for (std::size_t i = 0; i < k.size(); ++i) {
          ko << k[i] * std::pow(10.0, 2 * next() - 1) << "\n";
          po << (por[i] > 0 ? 0.1 + 0.3 * next() : 0.0) << "\n";
        }
        dir.write(model + "_k.ref", ko.str());
        dir.write(model + "_por.ref", po.str());
      }
      const auto r = dir.run_tool(mf6, {});
      ASSERT_EQ(r.status, 0) << r.out;
      ASSERT_NE(dir.read("mfsim.lst").find("Normal termination"), std::string::npos);
      suite::CaseData cd;
      std::string msg;
      ASSERT_EQ(suite::read_case_file(dir.file("case.bin"), cd, msg), 0) << msg;
      const auto a = tracker_oracle::compare_folder(cd, dir.path().string());
      ASSERT_EQ(a.message, "");
      EXPECT_GT(a.captured_mf6, 100u);
      EXPECT_EQ(a.captured_ours, a.captured_mf6);
      EXPECT_EQ(a.captured_mismatch, 0u);
      EXPECT_EQ(a.end_mismatch, 0u);
      EXPECT_LE(a.worst_rel, 1e-6);
    }
  }
}

}  // namespace
