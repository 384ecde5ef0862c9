#include "fields/drawer.h"

#include <new>

#include "common/numfmt.h"

namespace fields {

namespace {

const char* const kMemoryMessage = "Memory allocation error.";

// The CSV file holds every value in the general layout with nine significant
// digits.
constexpr int kCsvDigits = 9;

std::size_t count_of(int n) { return static_cast<std::size_t>(n > 0 ? n : 0); }

// The one pass over the stream: the same draws, in the same order, as the
// draw of all realizations (generate.cc), keeping where each starts.
void mark_stream(RealizationDrawer& d, long long ISEED) {
  const suite::CaseData& cd = *d.cd;
  RandomState g;
  RANDSEED(g, ISEED);
  // Heads are drawn into one scratch record: only the stream's place counts.
  std::vector<double> heads(count_of(cd.NVERT));
  for (StreamMarks& m : d.marks) {
    m.heads = g;
    draw_heads(g, cd, heads.data());
  }
  for (StreamMarks& m : d.marks) {
    m.feature = g;
    double flow = 0.0, drawdown = 0.0;
    draw_feature(g, cd, flow, drawdown);
  }
  RealizationPlan plan;
  for (StreamMarks& m : d.marks) {
    m.plan = g;
    plan_realization(g, cd, d.h, d.field_jump, plan);
  }
}

}  // namespace

std::size_t realization_values(const suite::CaseData& cd) {
  return count_of(cd.NVERT) + 2 * count_of(cd.NACTIVE) + 2;
}

int make_realization_drawer(const suite::CaseData& cd, int NREAL, long long ISEED,
                            RealizationDrawer& d, std::string& AMESSAGE) {
  if (NREAL < 1) {
    AMESSAGE = "The number of realizations must be 1 or greater.";
    return 1;
  }
  d.cd = &cd;
  d.NREAL = NREAL;
  d.h = heterogeneity_of(cd);
  d.field_jump = noise_field_jump(cd);
  try {
    d.marks.assign(static_cast<std::size_t>(NREAL), StreamMarks{});
    mark_stream(d, ISEED);
  } catch (const std::bad_alloc&) {
    AMESSAGE = kMemoryMessage;
    return 1;
  }
  if (make_field_engine(cd, Method::fast, d.engine, AMESSAGE) != 0) return 1;
  return make_field_scratch(cd, d.h, *d.engine, d.scratch, AMESSAGE);
}

int draw_realization(RealizationDrawer& d, int r, double* values, std::string& AMESSAGE) {
  if (r < 1 || r > d.NREAL) {
    AMESSAGE = "Realization " + suite::int_text(r) + " is not one of the " +
               suite::int_text(d.NREAL) + " realizations of the study.";
    return 1;
  }
  const suite::CaseData& cd = *d.cd;
  const StreamMarks& m = d.marks[static_cast<std::size_t>(r - 1)];
  const std::size_t nvert = count_of(cd.NVERT), nactive = count_of(cd.NACTIVE);
  double* heads = values;
  double* k = heads + nvert;
  double* por = k + nactive;
  double* closing = por + nactive;  // drawdown, flow

  RandomState g = m.heads;
  draw_heads(g, cd, heads);
  g = m.feature;
  draw_feature(g, cd, closing[1], closing[0]);
  g = m.plan;
  RealizationPlan plan;
  plan_realization(g, cd, d.h, d.field_jump, plan);
  if (draw_fields(cd, d.h, plan, *d.engine, d.scratch, k, por, AMESSAGE) != 0) return 1;

  const std::size_t n = realization_values(cd);
  for (std::size_t i = 0; i < n; ++i) values[i] = suite::gen_read_back(values[i], kCsvDigits);
  return 0;
}

}  // namespace fields
