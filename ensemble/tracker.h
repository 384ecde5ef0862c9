// The built-in particle tracker: the fate and travel time of the particle
// released at the centre of every active cell, from the face flows of a
// solved steady flow model, by the semi-analytical method for rectangular
// cells (within a cell each velocity component varies linearly between
// opposite faces, so exit face and exit time follow in closed form).
//
// It reproduces MODFLOW 6's particle tracking for the models QUORLAN writes
// (one confined layer, square cells, EXTEND_TRACKING, STOP_AT_WEAK_SINK, one
// release at time 0), with MODFLOW's own rules, in this order, each time a
// particle is in a cell (on release and on entering a cell):
//
//  1. A cell none of whose faces carries an outflow is a cell with no exit:
//     the particle ends there (MODFLOW's status 5). The well cell, which
//     draws water from all sides, is the usual case; so is a cell without any
//     flow at all.
//  2. Otherwise a cell with any outflow to a boundary package (the well's
//     drain, a constant-head boundary cell or the spring taking water out of
//     the aquifer) is a weak sink and the particle ends there (status 3),
//     even if water also leaves it through a face.
//  3. Otherwise the exit face and time follow from the linear velocity in x
//     and in y; the earlier exit wins, x before y on a tie. A particle that
//     cannot leave by either (at a stagnation point) ends where it stands
//     (MODFLOW stops with an internal error there; see track_particles).
//  4. A particle whose exit time lies beyond the stop time ends at the stop
//     time where it stands.
//
// Particles cannot cycle: a face is crossed only along its flow, and a flow
// between two cells runs from the higher head to the lower, so the heads of
// the cells on a path fall strictly. A path longer than the number of active
// cells therefore means the flows are not those of a head field, and the
// tracker refuses them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/casefile.h"
#include "common/mf6_budget.h"
#include "common/track_file.h"

namespace ensemble {

// Everything a realization's tracking needs, in the values MODFLOW 6 reads
// (lengths as written in the model files, not as computed before writing).
struct FlowField {
  int32_t NROW = 0;
  int32_t NCOL = 0;
  std::vector<int32_t> IDOMAIN;  // grid order, row by row
  double width = 0.0;            // DELR = DELC
  double top = 0.0;              // TOP and BOTM: a confined cell is always
  double botm = 0.0;             // saturated over its whole thickness
  std::vector<double> porosity;  // per grid cell
  suite::FaceFlows faces;        // into each cell across W, N, E, S
  std::vector<double> sink;      // per grid cell, the sum of outflows to packages
};

// A release point in the grid's coordinates (from its south-west corner).
struct ReleasePoint {
  int32_t cell = 0;  // grid index, row by row from 0
  double x = 0.0;
  double y = 0.0;
};

// How a particle ended, by MODFLOW's status codes (common/track_file.h),
// which the capture rule there reads.
enum EndStatus : int32_t {
  END_WEAK_SINK = suite::TRACK_STATUS_WEAK_SINK,
  END_NO_EXIT = suite::TRACK_STATUS_NO_EXIT,
  END_STOP_TIME = suite::TRACK_STATUS_STOP_TIME,  // still moving at the stop time
  END_BOUNDARY = suite::TRACK_STATUS_BOUNDARY,
  // No exit from its place in a cell that has an outflow face: MODFLOW 6
  // stops the whole simulation there and writes no status, so the tracker
  // has its own, which no capture counts (the particle never reaches the
  // sink of its cell).
  END_STAGNANT = -1,
};

struct ParticleEnd {
  int32_t cell = 0;  // grid index of the cell it ended in
  int32_t status = 0;
  double t = 0.0;  // time it ended (released at 0)
};

struct TrackOptions {
  // Stop time of the particles; not positive means none.
  double stop_time = 0.0;
};

// Tracks every release point. Returns 0, or 1 with the reason in AMESSAGE
// when the field is inconsistent (sizes, a path that cycles). Holds about
// 100 bytes per grid cell while it runs.
int track_particles(const FlowField& field, std::span<const ReleasePoint> releases,
                    const TrackOptions& options, std::vector<ParticleEnd>& ends,
                    std::string& AMESSAGE);

// The same, one particle at a time and every visit by the general method:
// the plain form of the rules above, about half as fast, kept as the
// reference that track_particles must equal to the bit.
int track_particles_reference(const FlowField& field, std::span<const ReleasePoint> releases,
                              const TrackOptions& options, std::vector<ParticleEnd>& ends,
                              std::string& AMESSAGE);

// The travel times the stochastic CSV gets: the time of a particle captured
// by the well or spring cell (grid index feature) under the capture rule of
// common/track_file.h, suite::kNotCaptured for any other.
std::vector<double> travel_times(std::span<const ParticleEnd> ends, int32_t feature);

// A value as MODFLOW 6 reads it back from the general number layout (9
// significant digits) in which the suite writes lengths, porosities and the
// stop travel time.
double as_written(double v);

// The release points QUORLAN writes: one at the centre of every active cell,
// with the coordinates rounded as the release file carries them.
std::vector<ReleasePoint> release_points(const suite::CaseData& cd);

// Builds the field from the case data, a realization's porosity per grid
// cell and the records of the flow model's budget file: FLOW-JA-FACE and the
// list records of its boundary packages (CHD, DRN). Returns 0, or 1 with the
// reason in AMESSAGE.
int build_flow_field(const suite::CaseData& cd, std::span<const double> porosity,
                     const std::vector<suite::BudgetRecord>& budget, FlowField& field,
                     std::string& AMESSAGE);

}  // namespace ensemble
