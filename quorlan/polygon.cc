#include "quorlan/polygon.h"

#include <algorithm>
#include <cmath>

namespace quorlan {

namespace {

// Ten machine epsilons: equal coordinates read from text differ by far less,
// distinct surveyed vertices by far more.
constexpr double kEqualTol = 2.220446049250313e-15;
// Orientation and bounding-box slack, a hundred machine epsilons: wide enough
// that rounding in a cross product never decides between "collinear" and
// "to one side".
constexpr double kOrientTol = 2.220446049250313e-14;
// The angle test of LOCPT needs the full double-precision pi: for a point
// exactly on an edge the two atan2 values differ by exactly this pi, and the
// single-precision value would miss the 4e-10 pi window by 9e-8.
constexpr double kPi = 3.141592653589793;
constexpr double kStraightTol = 4.0 * 1.0e-10 * kPi;
constexpr double kWindingOffset = 0.2;

constexpr const char* kBoundaryBlock = "MODEL_BOUNDARY_HEADS";

// The polygon under test, vertices numbered from 1; vertex NE + 1 is the
// closing vertex.
struct Ring {
  const double* x;
  const double* y;
  int NE;
  double X(int k) const { return x[k - 1]; }
  double Y(int k) const { return y[k - 1]; }
};

double CROSS3(double x1, double y1, double x2, double y2, double x3, double y3) {
  return (x2 - x1) * (y3 - y1) - (y2 - y1) * (x3 - x1);
}

int ORIENT_SIGN(double x1, double y1, double x2, double y2, double x3, double y3) {
  const double c = CROSS3(x1, y1, x2, y2, x3, y3);
  const double scale =
      (std::fabs(x2 - x1) + std::fabs(y2 - y1)) * (std::fabs(x3 - x1) + std::fabs(y3 - y1));
  if (std::fabs(c) <= kOrientTol * scale) return 0;
  return c > 0 ? 1 : -1;
}

// Only asked for a point already found collinear with the segment, so "inside
// the widened bounding box" means "on the segment".
bool ON_SEG(double x1, double y1, double x2, double y2, double px, double py) {
  const double tol =
      kOrientTol * std::max({std::fabs(x1), std::fabs(x2), std::fabs(y1), std::fabs(y2), 1.0});
  return px >= std::min(x1, x2) - tol && px <= std::max(x1, x2) + tol &&
         py >= std::min(y1, y2) - tol && py <= std::max(y1, y2) + tol;
}

// Called with i < j: the closing edge NE and the first edge share vertex 1.
bool EDGES_ADJACENT(int i, int j, int NE) { return j == i + 1 || (i == 1 && j == NE); }

bool SEGMENTS_INTERSECT(const Ring& r, int i, int j) {
  const double ax = r.X(i), ay = r.Y(i), bx = r.X(i + 1), by = r.Y(i + 1);
  const double cx = r.X(j), cy = r.Y(j), dx = r.X(j + 1), dy = r.Y(j + 1);
  const int d1 = ORIENT_SIGN(cx, cy, dx, dy, ax, ay);
  const int d2 = ORIENT_SIGN(cx, cy, dx, dy, bx, by);
  const int d3 = ORIENT_SIGN(ax, ay, bx, by, cx, cy);
  const int d4 = ORIENT_SIGN(ax, ay, bx, by, dx, dy);
  if (d1 != 0 && d2 != 0 && d1 != d2 && d3 != 0 && d4 != 0 && d3 != d4) return true;
  if (d1 == 0 && ON_SEG(cx, cy, dx, dy, ax, ay)) return true;
  if (d2 == 0 && ON_SEG(cx, cy, dx, dy, bx, by)) return true;
  if (d3 == 0 && ON_SEG(ax, ay, bx, by, cx, cy)) return true;
  if (d4 == 0 && ON_SEG(ax, ay, bx, by, dx, dy)) return true;
  return false;
}

// Two adjacent edges that leave their shared vertex along the same line in
// the same direction lie over one another. Going straight on is allowed.
bool SPIKE_OVERLAP(const Ring& r, int i, int j, int NE) {
  int IS = 1, IA = 2, IB = NE;
  if (j == i + 1) {
    IS = i + 1;
    IA = i;
    IB = i + 2;
  }
  const double sx = r.X(IS), sy = r.Y(IS);
  const double ax = r.X(IA), ay = r.Y(IA);
  const double bx = r.X(IB), by = r.Y(IB);
  const double dot = (ax - sx) * (bx - sx) + (ay - sy) * (by - sy);
  return ORIENT_SIGN(ax, ay, sx, sy, bx, by) == 0 && dot > 0;
}

// Signed turn from direction theta to direction theta_i, or false when the
// point lies on the straight line between the two vertices (a turn of pi).
bool turn(double theta, double theta_i, double& angle) {
  angle = std::fabs(theta_i - theta);
  if (std::fabs(angle - kPi) < kStraightTol) return false;
  if (angle > kPi) angle = angle - 2.0 * kPi;
  if (theta > theta_i) angle = -angle;
  return true;
}

}  // namespace

bool DEQUALS(double a, double b) {
  const double d = std::fabs(a - b);
  const double s = std::max(std::fabs(a), std::fabs(b));
  if (s > kEqualTol) return d <= kEqualTol * s;
  return d <= kEqualTol;
}

double DIST_TO_LINE(double x, double y, double x1, double y1, double x2, double y2) {
  const double dx = x2 - x1;
  const double dy = y2 - y1;
  const double len2 = dx * dx + dy * dy;
  double PX = x1;
  double PY = y1;
  if (len2 > 0) {
    double t = ((x - x1) * dx + (y - y1) * dy) / len2;
    if (t < 0) t = 0;
    if (t > 1) t = 1;
    PX = x1 + t * dx;
    PY = y1 + t * dy;
  }
  return std::sqrt((x - PX) * (x - PX) + (y - PY) * (y - PY));
}

void CHECKPOLYLINECROSS(int& IFAIL, int NVERT, const double* XVERT, const double* YVERT) {
  IFAIL = 0;
  const int NE = NVERT - 1;
  if (NE < 3) return;
  const Ring r{XVERT, YVERT, NE};

  // Every pair is checked for a repeat before any edge is, so a polygon with
  // both faults is reported for the repeated vertex.
  for (int I = 1; I <= NE - 1; ++I) {
    for (int J = I + 1; J <= NE; ++J) {
      if (DEQUALS(r.X(I), r.X(J)) && DEQUALS(r.Y(I), r.Y(J))) {
        IFAIL = 2;
        return;
      }
    }
  }
  for (int I = 1; I <= NE - 1; ++I) {
    for (int J = I + 1; J <= NE; ++J) {
      const bool bad =
          EDGES_ADJACENT(I, J, NE) ? SPIKE_OVERLAP(r, I, J, NE) : SEGMENTS_INTERSECT(r, I, J);
      if (bad) {
        IFAIL = 1;
        return;
      }
    }
  }
}

void LOCPT(double x0, double y0, const double* X, const double* Y, int N, int& L, int& M) {
  // The repeated closing point is not visited twice.
  int K = N;
  if (N > 0 && X[0] == X[N - 1] && Y[0] == Y[N - 1]) K = N - 1;
  L = -1;
  M = 0;
  if (N < 1) return;

  double u = X[0] - x0;
  double v = Y[0] - y0;
  if (u == 0.0 && v == 0.0) {
    L = 0;
    return;
  }
  if (K < 2) return;

  const double theta1 = std::atan2(v, u);
  double sum = 0.0;
  double theta = theta1;
  double angle = 0.0;
  for (int i = 2; i <= K; ++i) {
    u = X[i - 1] - x0;
    v = Y[i - 1] - y0;
    if (u == 0.0 && v == 0.0) {
      L = 0;
      return;
    }
    const double theta_i = std::atan2(v, u);
    if (!turn(theta, theta_i, angle)) {
      L = 0;
      return;
    }
    sum = sum + angle;
    theta = theta_i;
  }
  if (!turn(theta, theta1, angle)) {
    L = 0;
    return;
  }
  sum = sum + angle;

  M = static_cast<int>(std::fabs(sum) / (2.0 * kPi) + kWindingOffset);
  if (M == 0) return;
  L = 1;
  if (sum < 0) M = -M;
}

int check_polygon(const QuorlanState& st, std::string& AMESSAGE) {
  const suite::CaseData& cd = st.cd;
  int IFAIL = 0;
  CHECKPOLYLINECROSS(IFAIL, cd.NVERT, cd.XVERT.data(), cd.YVERT.data());
  if (IFAIL == 1) {
    AMESSAGE = std::string("The boundary polygon defined in the ") + kBoundaryBlock +
               " block is not a simple polygon. Two edges cross or an edge folds back over an "
               "adjacent edge.";
    return 1;
  }
  if (IFAIL == 2) {
    AMESSAGE = std::string(
                   "Vertices (other than the first and the last) are duplicated in the "
                   "boundary polygon defined in the ") +
               kBoundaryBlock + " block.";
    return 1;
  }
  return 0;
}

int check_feature_inside(const QuorlanState& st, std::string& AMESSAGE) {
  const suite::CaseData& cd = st.cd;
  const bool spring = cd.MODEL_TYPE == 's';
  const double x = spring ? cd.SPRING_X : cd.WELL_X;
  const double y = spring ? cd.SPRING_Y : cd.WELL_Y;
  int L = 0;
  int M = 0;
  LOCPT(x, y, cd.XVERT.data(), cd.YVERT.data(), cd.NVERT, L, M);
  if (L == 1) return 0;
  // On the boundary is as bad as outside: the feature must be in a cell with
  // active neighbours all round.
  AMESSAGE = std::string("The ") + (spring ? "spring" : "well") + " defined in the " +
             (spring ? "SPRING" : "WELL") +
             " block is not located within the head boundary polygon defined in the " +
             kBoundaryBlock + " block.";
  return 1;
}

}  // namespace quorlan
