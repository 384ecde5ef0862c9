// Every value of the stochastic CSV file: vertex heads, well drawdowns or
// spring flows, and realization by realization the conductivity and porosity
// of every active cell.
//
// Random numbers are consumed in one fixed order whatever the number of
// threads: one pass over the realizations makes every scalar draw and notes
// where in the stream each noise field starts; the fields themselves are then
// generated and integrated by several threads, each realization whole by one.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/casefile.h"
#include "fields/field.h"

namespace fields {

// The work arrays. A two-dimensional array (n, NREAL) holds realization r
// (from 1) at [(r - 1) * n, r * n).
struct Realizations {
  int NREAL = 0;
  int NVERT = 0;                       // rows of HEADVAL (0 when the case has no vertices)
  int NACTIVE = 0;                     // rows of KCELLVAL and PCELLVAL
  std::vector<double> HEADVAL;         // (NVERT, NREAL)
  std::vector<double> FLOWVAL;         // (NREAL): spring flow, or the well's pumping rate
  std::vector<double> DRAWDOWNVAL;     // (NREAL): well drawdown (well model only)
  std::unique_ptr<double[]> KCELLVAL;  // (NACTIVE, NREAL)
  std::unique_ptr<double[]> PCELLVAL;  // (NACTIVE, NREAL)
};

struct GenerateOptions {
  int threads = 1;               // worker threads, 1 or more; results do not depend on it
  Method method = Method::fast;  // the integration; direct serves as the reference
  bool progress = true;          // print the progress lines
};

// Seeds the generator with ISEED (not negative) and fills out. Prints
// " - working on K and porosity fields #{r}" for r = 1, 5 and every tenth r.
// Returns 0, or 1 with "Memory allocation error." or the integration message.
int generate_realizations(const suite::CaseData& cd, int NREAL, long long ISEED,
                          const GenerateOptions& options, Realizations& out, std::string& AMESSAGE);

// The number of threads a run uses: one per core.
int default_thread_count();

}  // namespace fields
