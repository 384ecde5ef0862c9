// Spatial integration: the moving-average construction that turns a field of
// independent standard normal deviates into a spatially correlated one.
//
// For every active cell t the noise is weighted with an anisotropic Gaussian
// kernel g(c - t) = exp(-w) * A over every grid cell c, giving
//   S1(t) = sum over c of NOISE(c) * g(c - t)   and   S2(t) = sum of g(c - t)^2,
// and S1 / sqrt(S2) is a correlated deviate of unit variance.
//
// Two methods give the same sums up to rounding. The direct one evaluates the
// kernel for every pair of cells, NACTIVE x NROW x NCOL exponentials per field;
// it is the reference. The fast one uses that the kernel depends only on the
// offset between two cells: S1 is a correlation of the noise with the kernel,
// done with zero-padded discrete Fourier transforms (nothing wraps around), and
// S2 is read from running sums of the squared kernel. The fast method needs a
// regular grid (suite::grid_centres_regular), which every case file READCASE
// accepts has; a case built in memory whose centres are not is integrated
// directly.
#pragma once

#include <memory>
#include <string>

#include "common/casefile.h"

namespace fields {

// Correlation parameters of one realization.
struct Correlation {
  double AHMAX_R = 0.0;    // correlation length along the principal axis
  double HANIS_R = 1.0;    // principal over transverse correlation length
  double BEARING_R = 0.0;  // principal axis, degrees clockwise from north
};

enum class Method { fast, direct };

// Everything about the grid the integration needs, shared read-only by all
// threads: geometry, active cells, and for the fast method the transform plans.
struct FieldEngine;
struct FieldEngineDeleter {
  void operator()(FieldEngine* e) const noexcept;
};
using FieldEnginePtr = std::unique_ptr<FieldEngine, FieldEngineDeleter>;

// Scratch of one thread: padded fields, the kernel and its transform, and the
// squared-kernel sums of the current correlation parameters.
struct FieldWork;
struct FieldWorkDeleter {
  void operator()(FieldWork* w) const noexcept;
};
using FieldWorkPtr = std::unique_ptr<FieldWork, FieldWorkDeleter>;

// Prepares the integration over the grid of cd, which must outlive the engine.
// Plans the transforms, so call it from one thread while no other thread
// plans. Returns 0, or 1 with "Memory allocation error.".
int make_field_engine(const suite::CaseData& cd, Method method, FieldEnginePtr& engine,
                      std::string& AMESSAGE);

// The method the engine actually uses (direct when the grid is not regular).
Method method_of(const FieldEngine& engine);

// Scratch for one thread. Returns 0, or 1 with "Memory allocation error.".
int make_field_work(const FieldEngine& engine, FieldWorkPtr& work, std::string& AMESSAGE);

// Sets the correlation parameters for the fields that follow.
void set_correlation(const FieldEngine& engine, FieldWork& work, const Correlation& c);

// S1 and S2 of every active cell, in active-cell order, for the noise field
// NOISE (NCOL x NROW values, row by row from the northern row). Returns 0, or
// 1 with the integration message when S2 of some cell is zero (the square of
// the cell area underflows).
int integrate(const FieldEngine& engine, FieldWork& work, const double* NOISE, double* S1,
              double* S2, std::string& AMESSAGE);

}  // namespace fields
