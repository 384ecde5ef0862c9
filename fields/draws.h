// The draws of one realization, the pieces of the generator's one order:
// shared by the draw of all realizations of a run (generate.h) and the draw
// of one realization alone (drawer.h), so that both give the same numbers.
//
// The stream of a study seeded with ISEED is consumed in this order:
//   1. the vertex heads of realization 1, 2, ..., NREAL (draw_heads);
//   2. the spring flow or the well drawdown of realization 1, ..., NREAL
//      (draw_feature);
//   3. realization by realization, its background values and correlation
//      parameters, then its conductivity noise field and its porosity noise
//      field, two uniform deviates per grid cell each (plan_realization skips
//      the fields and notes where they start);
// and the fields of a realization are then integrated from those starts
// (draw_fields), in any order and on any thread.
#pragma once

#include <string>
#include <vector>

#include "common/casefile.h"
#include "fields/field.h"
#include "fields/random.h"

namespace fields {

struct Heterogeneity {
  bool k = false;  // conductivity varies from cell to cell
  bool p = false;  // porosity varies from cell to cell
  bool any() const { return k || p; }
};

Heterogeneity heterogeneity_of(const suite::CaseData& cd);

// The heads of the NVERT vertices of one realization, the last (which closes
// the polygon) equal to the first.
void draw_heads(RandomState& g, const suite::CaseData& cd, double* heads);

// The spring flow of one realization, or for a well its pumping rate (not
// drawn) and its drawdown; drawdown is 0 for a spring.
void draw_feature(RandomState& g, const suite::CaseData& cd, double& flow, double& drawdown);

// What the one sequential pass leaves for the integration of a realization's
// fields: its scalar draws and where its noise fields start.
struct RealizationPlan {
  double KBACK = 0.0;
  double PORBACK = 0.0;
  Correlation correlation;
  RandomState k_noise;
  RandomState p_noise;
};

// The move over one noise field of the grid of cd: two uniform deviates per
// grid cell.
Jump noise_field_jump(const suite::CaseData& cd);

// The scalar draws of one realization; its noise fields are skipped with
// field_jump (noise_field_jump) and only their starts noted.
void plan_realization(RandomState& g, const suite::CaseData& cd, Heterogeneity h,
                      const Jump& field_jump, RealizationPlan& p);

// Scratch of one thread for draw_fields.
struct FieldScratch {
  FieldWorkPtr work;
  std::vector<double> noise;  // NROW x NCOL
  std::vector<double> s1;     // NACTIVE
  std::vector<double> s2;     // NACTIVE
};

// Returns 0, or 1 with "Memory allocation error.".
int make_field_scratch(const suite::CaseData& cd, Heterogeneity h, const FieldEngine& engine,
                       FieldScratch& s, std::string& AMESSAGE);

// The conductivity k and porosity por of every active cell of the realization
// planned in p. Returns 0, or 1 with the integration message.
int draw_fields(const suite::CaseData& cd, Heterogeneity h, const RealizationPlan& p,
                const FieldEngine& engine, FieldScratch& s, double* k, double* por,
                std::string& AMESSAGE);

}  // namespace fields
