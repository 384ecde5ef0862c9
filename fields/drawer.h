// One realization of a study drawn alone, where it runs: the inputs that
// column r of the stochastic CSV file `fentisk casefile csvfile delcsv NREAL
// ISEED` writes, exactly as a reader of that file gets them back, without the
// fields of any other realization.
//
// The study's random numbers are one stream in one order (draws.h): the heads
// of every realization first, then every flow or drawdown, then realization
// by realization the scalar draws and the two noise fields. Making a drawer
// walks that stream once through every scalar draw, skipping the fields, and
// keeps where each realization's draws start (24 bytes a realization); the
// transform plans are made then too. Drawing realization r then repeats its
// own scalar draws from there and integrates only its own fields, in any
// order, as often as wanted.
//
// Made once per worker and kept for all the realizations it draws:
//
//   fields::RealizationDrawer drawer;
//   if (fields::make_realization_drawer(cd, NREAL, ISEED, drawer, AMESSAGE) != 0) ...
//   std::vector<double> values(fields::realization_values(cd));
//   for (int r : mine)
//     if (fields::draw_realization(drawer, r, values.data(), AMESSAGE) != 0) ...
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/casefile.h"
#include "fields/draws.h"
#include "fields/field.h"
#include "fields/random.h"

namespace fields {

// Where one realization's draws start in the stream.
struct StreamMarks {
  RandomState heads;
  RandomState feature;  // flow of a spring, drawdown of a well
  RandomState plan;     // background values, correlation, noise fields
};

struct RealizationDrawer {
  const suite::CaseData* cd = nullptr;  // the case, which must outlive the drawer
  int NREAL = 0;
  Heterogeneity h;
  std::vector<StreamMarks> marks;  // realization r (from 1) at r - 1
  Jump field_jump;
  FieldEnginePtr engine;  // transform plans, made once
  FieldScratch scratch;   // the fields of the realization being drawn
};

// Values of one realization, in the order draw_realization gives them, which
// is the order of a column of the stochastic CSV file and of a record of
// ENSEMBLE's inputs.bin: NVERT vertex heads, NACTIVE conductivities, NACTIVE
// porosities (active cells in grid order), the drawdown of the well (0 for a
// spring), the flow (the spring's drawn flow, or the well's pumping rate).
std::size_t realization_values(const suite::CaseData& cd);

// Prepares the draw of realizations 1 to NREAL of the study seeded with ISEED
// (the seed as FENTISK takes it: the magnitude of the user's seed). Plans the
// transforms, so call it from one thread while no other thread plans;
// drawers made that way may then draw on separate threads at once. Returns
// 0, or 1 with "The number of realizations must be 1 or greater." or "Memory
// allocation error.".
int make_realization_drawer(const suite::CaseData& cd, int NREAL, long long ISEED,
                            RealizationDrawer& drawer, std::string& AMESSAGE);

// Fills values (realization_values(cd) doubles) with realization r (from 1),
// each value exactly as a reader of the CSV file gets it back: rounded to the
// nine significant digits of the general layout (suite::gen_read_back).
// Returns 0, or 1 with "Realization {r} is not one of the {NREAL}
// realizations of the study." or the integration message (the correlation
// length is too short for the grid), the message FENTISK stops with.
int draw_realization(RealizationDrawer& drawer, int r, double* values, std::string& AMESSAGE);

}  // namespace fields
