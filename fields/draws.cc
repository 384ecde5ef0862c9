/*
 * Draws one realization's random quantities from a RandomState stream. The order is the vertex
 * heads, then the well's or spring's closing value, then the background conductivity and porosity
 * with the correlation parameters. After these come the start states of the noise fields, which
 * are then integrated into per-cell conductivity and porosity. The order of the calls to
 * draw_heads, draw_feature and plan_realization decides where each value falls in the stream.
 * plan_realization records where each noise field starts and jumps past it. draw_fields later
 * regenerates the field from that recorded state. make_field_scratch must size the scratch first.
 */
#include "fields/draws.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace fields {

namespace {

// A correlation parameter: distribution 1 is normal, 0 uniform.
double draw_parameter(RandomState& g, int distribution, double mean, double dmin, double dmax,
                      double stdev) {
  // Any distribution code other than 1 is treated as uniform.
  if (distribution == 1) return TNORMDEV(g, mean, stdev, dmin, dmax);
  return UNIFDEV(g, mean, dmin, dmax);
}

// Generates a noise field from its start in the stream and leaves the
// correlated deviate sqrt(sigma^2 / S2) * S1 of every active cell in s1.
int correlated_deviates(const FieldEngine& engine, FieldScratch& s, RandomState start, double sigma,
                        std::string& AMESSAGE) {
  // start is a copy, so generating the NROW*NCOL noise values leaves the caller's stream where it
  // was.
  for (double& n : s.noise) n = GAUSSDEV(start);
  if (integrate(engine, *s.work, s.noise.data(), s.s1.data(), s.s2.data(), AMESSAGE) != 0) {
    return 1;
  }
  for (std::size_t m = 0; m < s.s1.size(); ++m) {
    // For example, sigma = 0.5 and s2 = 0.25 give a factor of sqrt(0.25 / 0.25) = 1, so the
    // deviate equals s1.
    s.s1[m] = std::sqrt(sigma * sigma / s.s2[m]) * s.s1[m];
  }
  return 0;
}

// Above the upper limit gives the upper limit, otherwise below the lower
// limit gives the lower one.
double limited(double value, double lower, double upper) {
  // The upper limit is tested first, so when lower > upper the result is upper.
  if (value > upper) return upper;
  if (value < lower) return lower;
  return value;
}

}  // namespace

Heterogeneity heterogeneity_of(const suite::CaseData& cd) {
  Heterogeneity h;
  // A standard deviation that is supplied but zero still counts as homogeneous.
  h.k = suite::supplied(cd.K_MUL_LOGSTDEV) && cd.K_MUL_LOGSTDEV != 0.0;
  h.p = suite::supplied(cd.POR_ADD_STDEV) && cd.POR_ADD_STDEV != 0.0;
  return h;
}

void draw_heads(RandomState& g, const suite::CaseData& cd, double* heads) {
  const std::size_t nvert = static_cast<std::size_t>(cd.NVERT > 0 ? cd.NVERT : 0);
  // Only NVERT - 1 heads are drawn. With one vertex nothing is drawn and the head is 0; with none
  // nothing is touched.
  for (std::size_t v = 0; v + 1 < nvert; ++v) {
    heads[v] = TNORMDEV(g, cd.HEADMEAN[v], cd.HEADSTDEV[v], cd.HEADMIN[v], cd.HEADMAX[v]);
  }
  // The polygon is closed: its last vertex is its first.
  if (nvert >= 2) heads[nvert - 1] = heads[0];
  if (nvert == 1) heads[0] = 0.0;
}

void draw_feature(RandomState& g, const suite::CaseData& cd, double& flow, double& drawdown) {
  flow = 0.0;
  drawdown = 0.0;
  // Any other model type draws nothing and leaves both values at zero.
  if (cd.MODEL_TYPE == 's') {
    flow = TNORMDEV(g, cd.FLOW_MEAN, cd.FLOW_STDEV, cd.FLOW_MIN, cd.FLOW_MAX);
  } else if (cd.MODEL_TYPE == 'w') {
    flow = cd.WELL_RATE;
    // The drawdown is uniform about the midpoint of its range.
    drawdown =
        UNIFDEV(g, (cd.DRAWDOWN_MIN + cd.DRAWDOWN_MAX) * 0.5, cd.DRAWDOWN_MIN, cd.DRAWDOWN_MAX);
  }
}

Jump noise_field_jump(const suite::CaseData& cd) {
  const unsigned long long cells = static_cast<unsigned long long>(cd.NROW > 0 ? cd.NROW : 0) *
                                   static_cast<unsigned long long>(cd.NCOL > 0 ? cd.NCOL : 0);
  // The jump is 2 * NROW * NCOL states, the span set aside for one noise field. For example, a 10
  // by 20 grid gives 400. The unsigned 64-bit product avoids overflow.
  return jump_of(2 * cells);
}

void plan_realization(RandomState& g, const suite::CaseData& cd, Heterogeneity h,
                      const Jump& field_jump, RealizationPlan& p) {
  const double LKMEAN = std::log10(cd.K_BACK_MEAN);
  const double LKMIN = std::log10(cd.K_BACK_MIN);
  const double LKMAX = std::log10(cd.K_BACK_MAX);
  // Conductivity is drawn in log10 space and turned back into a value with pow, so the K_BACK
  // values must be positive.
  p.KBACK = std::pow(10.0, TNORMDEV(g, LKMEAN, cd.K_BACK_LOGSTDEV, LKMIN, LKMAX));
  p.PORBACK = TNORMDEV(g, cd.POR_BACK_MEAN, cd.POR_BACK_STDEV, cd.POR_BACK_MIN, cd.POR_BACK_MAX);
  // A homogeneous case draws no correlation parameters. draw_fields returns early in the same
  // case.
  if (!h.any()) return;
  p.correlation.AHMAX_R =
      draw_parameter(g, cd.AHMAX_DIST, cd.AHMAX_MEAN, cd.AHMAX_MIN, cd.AHMAX_MAX, cd.AHMAX_STDEV);
  p.correlation.HANIS_R =
      draw_parameter(g, cd.HANIS_DIST, cd.HANIS_MEAN, cd.HANIS_MIN, cd.HANIS_MAX, cd.HANIS_STDEV);
  p.correlation.BEARING_R = draw_parameter(g, cd.BEARING_DIST, cd.BEARING_MEAN, cd.BEARING_MIN,
                                           cd.BEARING_MAX, cd.BEARING_STDEV);
  if (h.k) {
    // This keeps the field's start and skips its span without generating it, so later draws land
    // where a full generation would put them.
    p.k_noise = g;
    g = advanced(g, field_jump);
  }
  if (h.p) {
    p.p_noise = g;
    g = advanced(g, field_jump);
  }
}

int make_field_scratch(const suite::CaseData& cd, Heterogeneity h, const FieldEngine& engine,
                       FieldScratch& s, std::string& AMESSAGE) {
  // The field work is made even for a homogeneous case.
  if (make_field_work(engine, s.work, AMESSAGE) != 0) return 1;
  if (!h.any()) return 0;
  try {
    s.noise.resize(static_cast<std::size_t>(cd.NROW > 0 ? cd.NROW : 0) *
                   static_cast<std::size_t>(cd.NCOL > 0 ? cd.NCOL : 0));
    s.s1.resize(static_cast<std::size_t>(cd.NACTIVE > 0 ? cd.NACTIVE : 0));
    s.s2.resize(s.s1.size());
  } catch (const std::bad_alloc&) {
    AMESSAGE = "Memory allocation error.";
    return 1;
  }
  return 0;
}

int draw_fields(const suite::CaseData& cd, Heterogeneity h, const RealizationPlan& p,
                const FieldEngine& engine, FieldScratch& s, double* k, double* por,
                std::string& AMESSAGE) {
  const std::size_t n = static_cast<std::size_t>(cd.NACTIVE > 0 ? cd.NACTIVE : 0);
  if (!h.k) std::fill(k, k + n, p.KBACK);
  if (!h.p) std::fill(por, por + n, p.PORBACK);
  if (!h.any()) return 0;

  set_correlation(engine, *s.work, p.correlation);
  // This aliases s1. The conductivity loop must therefore finish before the porosity call
  // overwrites s1.
  const std::vector<double>& deviate = s.s1;
  if (h.k) {
    if (correlated_deviates(engine, s, p.k_noise, cd.K_MUL_LOGSTDEV, AMESSAGE) != 0) return 1;
    for (std::size_t m = 0; m < n; ++m) {
      // For example, KBACK = 1e-4 and a deviate of 0.5 give 3.16e-4, which is then held within
      // K_MIN..K_MAX.
      k[m] = limited(p.KBACK * std::pow(10.0, deviate[m]), cd.K_MIN, cd.K_MAX);
    }
  }
  if (h.p) {
    if (correlated_deviates(engine, s, p.p_noise, cd.POR_ADD_STDEV, AMESSAGE) != 0) return 1;
    for (std::size_t m = 0; m < n; ++m)
      por[m] = limited(p.PORBACK + deviate[m], cd.POR_MIN, cd.POR_MAX);
  }
  return 0;
}

}  // namespace fields
