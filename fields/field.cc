#include "fields/field.h"

#include <fftw3.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace fields {

namespace {

constexpr double kSqrt2 = 1.4142135623730951;
// Degrees to radians with pi rounded to single precision, as the fields have
// always been computed.
constexpr double kDegToRad = 0.017453293005625408;
// Kernel exponents above this contribute nothing; exp is not even called.
constexpr double kNoWeight = 1e50;
// exp(-w) is exactly zero in double precision beyond w = 745.2; skipping the
// call there changes no weight.
constexpr double kExpUnderflow = 750.0;

const char* const kNoWeightMessage =
    "AHMAX is too small and/or HANIS is too high. Spatial integration that is "
    "necessary for construction of random field cannot take place.";

const char* const kMemoryMessage = "Memory allocation error.";

struct FftwFree {
  void operator()(void* p) const noexcept { fftw_free(p); }
};
template <class T>
using FftwArray = std::unique_ptr<T[], FftwFree>;

template <class T>
FftwArray<T> fftw_array(std::size_t n) {
  return FftwArray<T>(static_cast<T*>(fftw_malloc(sizeof(T) * (n > 0 ? n : 1))));
}

// Smallest length >= n whose only prime factors are 2, 3, 5 and 7: the
// transform is fast for those.
long long transform_length(long long n) {
  for (long long m = n > 1 ? n : 1;; ++m) {
    long long r = m;
    for (long long p : {2, 3, 5, 7}) {
      while (r % p == 0) r /= p;
    }
    if (r == 1) return m;
  }
}

// Kernel constants of one set of correlation parameters.
struct Kernel {
  double P = 0.0, Q = 0.0, sin_t = 0.0, cos_t = 1.0;
};

Kernel kernel_of(const Correlation& c) {
  Kernel k;
  const double a = c.AHMAX_R / kSqrt2;
  const double theta = (90.0 - c.BEARING_R) * kDegToRad;
  k.sin_t = std::sin(theta);
  k.cos_t = std::cos(theta);
  k.P = (1.0 / a) * (1.0 / a);
  const double q = 1.0 / (a / c.HANIS_R);
  k.Q = q * q;
  return k;
}

}  // namespace

struct FieldEngine {
  Method method = Method::direct;
  int nrow = 0;
  int ncol = 0;
  const double* XC = nullptr;
  const double* YC = nullptr;
  double width = 0.0;
  double area = 0.0;
  // Active cells in grid order, as row and column counted from 0.
  std::vector<int> active_row;
  std::vector<int> active_col;
  // Padded transform lengths (rows, columns) and the two plans.
  int ly = 0;
  int lx = 0;
  fftw_plan forward = nullptr;
  fftw_plan backward = nullptr;

  std::size_t padded_size() const { return static_cast<std::size_t>(ly) * lx; }
  std::size_t spectrum_size() const { return static_cast<std::size_t>(ly) * (lx / 2 + 1); }

  ~FieldEngine() {
    if (forward != nullptr) fftw_destroy_plan(forward);
    if (backward != nullptr) fftw_destroy_plan(backward);
  }
};

struct FieldWork {
  Kernel kernel;
  bool prepared = false;  // kernel holds the parameters the tables below were made for
  // Fast method only.
  FftwArray<double> padded;
  FftwArray<fftw_complex> spectrum;
  std::vector<double> kernel_spectrum;  // real transform of the padded kernel, scaled
  std::vector<double> half;             // kernel at row offsets 0.. and all column offsets
  std::vector<double> sums;             // running sums of the squared kernel, one quadrant
  std::vector<double> s2;               // S2 of every active cell
};

void FieldEngineDeleter::operator()(FieldEngine* e) const noexcept { delete e; }
void FieldWorkDeleter::operator()(FieldWork* w) const noexcept { delete w; }

Method method_of(const FieldEngine& engine) { return engine.method; }

int make_field_engine(const suite::CaseData& cd, Method method, FieldEnginePtr& engine,
                      std::string& AMESSAGE) {
  // Arrays or plans that cannot be had, and transforms too large to ask for,
  // are all the one memory fault to the user.
  const auto no_memory = [&] {
    engine.reset();
    AMESSAGE = kMemoryMessage;
    return 1;
  };
  try {
    engine.reset(new FieldEngine);
    FieldEngine& e = *engine;
    e.nrow = cd.NROW > 0 ? cd.NROW : 0;
    e.ncol = cd.NCOL > 0 ? cd.NCOL : 0;
    e.XC = cd.XC.data();
    e.YC = cd.YC.data();
    e.width = cd.GRID_CELL_WIDTH;
    e.area = cd.GRID_CELL_WIDTH * cd.GRID_CELL_WIDTH;
    for (int i = 0; i < e.nrow; ++i) {
      for (int j = 0; j < e.ncol; ++j) {
        if (cd.IDOMAIN[suite::cell_index(cd, j + 1, i + 1)] != 0) {
          e.active_row.push_back(i);
          e.active_col.push_back(j);
        }
      }
    }
    // The offset kernel of the fast method assumes centres one width apart.
    // READCASE refuses files whose centres are off the grid, so only a case
    // built in memory can fall back to direct sums here.
    const bool is_regular = std::isfinite(e.width) && suite::grid_centres_regular(cd);
    e.method = (method == Method::fast && is_regular) ? Method::fast : Method::direct;
    if (e.method == Method::direct || e.active_row.empty()) return 0;

    // Offsets between two cells run from -(n-1) to n-1: a length of 2n-1 or
    // more keeps the circular correlation from wrapping around.
    const long long ly = transform_length(2LL * e.nrow - 1);
    const long long lx = transform_length(2LL * e.ncol - 1);
    if (ly > std::numeric_limits<int>::max() || lx > std::numeric_limits<int>::max() ||
        ly * lx > (1LL << 40)) {
      return no_memory();
    }
    e.ly = static_cast<int>(ly);
    e.lx = static_cast<int>(lx);
    // Plans are made once, by estimate only: a measured plan could pick
    // another algorithm, and so other rounding, from one run to the next. The
    // arrays come from fftw_malloc like every array they are later run on, so
    // the alignment the plan assumes always holds.
    auto real_buf = fftw_array<double>(e.padded_size());
    auto complex_buf = fftw_array<fftw_complex>(e.spectrum_size());
    if (!real_buf || !complex_buf) return no_memory();
    e.forward = fftw_plan_dft_r2c_2d(e.ly, e.lx, real_buf.get(), complex_buf.get(), FFTW_ESTIMATE);
    e.backward = fftw_plan_dft_c2r_2d(e.ly, e.lx, complex_buf.get(), real_buf.get(), FFTW_ESTIMATE);
    if (e.forward == nullptr || e.backward == nullptr) return no_memory();
  } catch (const std::bad_alloc&) {
    return no_memory();
  }
  return 0;
}

int make_field_work(const FieldEngine& e, FieldWorkPtr& work, std::string& AMESSAGE) {
  const auto no_memory = [&] {
    work.reset();
    AMESSAGE = kMemoryMessage;
    return 1;
  };
  try {
    work.reset(new FieldWork);
    if (e.method == Method::fast && !e.active_row.empty()) {
      FieldWork& w = *work;
      w.padded = fftw_array<double>(e.padded_size());
      w.spectrum = fftw_array<fftw_complex>(e.spectrum_size());
      if (!w.padded || !w.spectrum) return no_memory();
      w.kernel_spectrum.resize(e.spectrum_size());
      w.half.resize(static_cast<std::size_t>(e.nrow) * (2 * static_cast<std::size_t>(e.ncol) - 1));
      w.sums.resize(static_cast<std::size_t>(e.nrow) * e.ncol);
      w.s2.resize(e.active_row.size());
    }
  } catch (const std::bad_alloc&) {
    return no_memory();
  }
  return 0;
}

namespace {

// Weight of a cell dx east and dy north of another; the kernel's own formula.
inline double weight(const Kernel& k, double area, double dx, double dy) {
  const double u = k.cos_t * dx + k.sin_t * dy;
  const double v = k.cos_t * dy - k.sin_t * dx;
  const double w = k.P * u * u + k.Q * v * v;
  if (w > kNoWeight) return 0.0;
  const double e = w > kExpUnderflow ? 0.0 : std::exp(-w);
  return e * area;
}

// Running sums, over one quadrant of offsets, of the squared kernel:
// out(a, b) = sum over p = p0..a, q = q0..b of g(p, side * q)^2, where the
// kernel is read from the half table (row offsets 0 and up). Every term is
// non-negative, so no sum of a cell is ever a difference of larger sums.
void quadrant_sums(const FieldEngine& e, const std::vector<double>& half, int p0, int q0, int side,
                   double* out) {
  const std::size_t width = 2 * static_cast<std::size_t>(e.ncol) - 1;
  for (int a = 0; a < e.nrow; ++a) {
    const double* kernel_row = half.data() + static_cast<std::size_t>(a) * width + (e.ncol - 1);
    double* row = out + static_cast<std::size_t>(a) * e.ncol;
    const double* above = a > 0 ? row - e.ncol : nullptr;
    double running = 0.0;
    for (int b = 0; b < e.ncol; ++b) {
      if (a >= p0 && b >= q0) {
        const double g = kernel_row[side * b];
        running += g * g;
      }
      row[b] = above != nullptr ? above[b] + running : running;
    }
  }
}

void prepare_fast(const FieldEngine& e, FieldWork& w) {
  const Kernel& k = w.kernel;
  const int nrow = e.nrow, ncol = e.ncol;
  const std::size_t width = 2 * static_cast<std::size_t>(ncol) - 1;

  // The kernel is even, g(-d) = g(d) exactly (negating both offsets negates u
  // and v without rounding), so row offsets 0 and up hold all of it.
  for (int p = 0; p < nrow; ++p) {
    double* row = w.half.data() + static_cast<std::size_t>(p) * width + (ncol - 1);
    const double dy = -static_cast<double>(p) * e.width;
    for (int q = -(ncol - 1); q <= ncol - 1; ++q) {
      row[q] = weight(k, e.area, static_cast<double>(q) * e.width, dy);
    }
  }

  // Kernel on the padded grid, offset d at d modulo the lengths.
  double* padded = w.padded.get();
  std::memset(padded, 0, sizeof(double) * e.padded_size());
  for (int p = 0; p < nrow; ++p) {
    const double* row = w.half.data() + static_cast<std::size_t>(p) * width + (ncol - 1);
    double* plus = padded + static_cast<std::size_t>(p) * e.lx;
    double* minus = padded + static_cast<std::size_t>((e.ly - p) % e.ly) * e.lx;
    for (int q = -(ncol - 1); q <= ncol - 1; ++q) {
      const double g = row[q];
      plus[(q + e.lx) % e.lx] = g;
      minus[(e.lx - q) % e.lx] = g;  // g(-p, -q)
    }
  }
  fftw_execute_dft_r2c(e.forward, padded, w.spectrum.get());
  // An even real kernel has a real transform; the imaginary parts are
  // rounding only. The inverse transform's factor is folded in here.
  const double scale = 1.0 / (static_cast<double>(e.ly) * static_cast<double>(e.lx));
  for (std::size_t i = 0; i < e.spectrum_size(); ++i) {
    w.kernel_spectrum[i] = w.spectrum[i][0] * scale;
  }

  // S2 of a cell sums the squared kernel over the offsets that stay on the
  // grid: a rectangle of offsets around 0, split into four quadrants. One
  // table of running sums serves the quadrants in turn; each cell adds them
  // in the order south-east, south-west, north-east, north-west.
  double* sums = w.sums.data();
  const auto at = [ncol, sums](int a, int b) {
    return sums[static_cast<std::size_t>(a) * ncol + b];
  };
  const std::size_t active = e.active_row.size();
  // Row offset >= 0, column offset >= 0.
  quadrant_sums(e, w.half, 0, 0, 1, sums);
  for (std::size_t m = 0; m < active; ++m)
    w.s2[m] = at(nrow - 1 - e.active_row[m], ncol - 1 - e.active_col[m]);
  // Row offset >= 0, column offset < 0.
  quadrant_sums(e, w.half, 0, 1, -1, sums);
  for (std::size_t m = 0; m < active; ++m)
    w.s2[m] += at(nrow - 1 - e.active_row[m], e.active_col[m]);
  // Row offset < 0, column offset >= 0: g(-p, q) = g(p, -q).
  quadrant_sums(e, w.half, 1, 0, -1, sums);
  for (std::size_t m = 0; m < active; ++m)
    w.s2[m] += at(e.active_row[m], ncol - 1 - e.active_col[m]);
  // Row offset < 0, column offset < 0: g(-p, -q) = g(p, q).
  quadrant_sums(e, w.half, 1, 1, 1, sums);
  for (std::size_t m = 0; m < active; ++m) w.s2[m] += at(e.active_row[m], e.active_col[m]);
}

void integrate_fast(const FieldEngine& e, FieldWork& w, const double* NOISE, double* S1) {
  double* padded = w.padded.get();
  std::memset(padded, 0, sizeof(double) * e.padded_size());
  for (int i = 0; i < e.nrow; ++i) {
    std::memcpy(padded + static_cast<std::size_t>(i) * e.lx,
                NOISE + static_cast<std::size_t>(i) * e.ncol, sizeof(double) * e.ncol);
  }
  fftw_execute_dft_r2c(e.forward, padded, w.spectrum.get());
  fftw_complex* s = w.spectrum.get();
  for (std::size_t i = 0; i < e.spectrum_size(); ++i) {
    s[i][0] *= w.kernel_spectrum[i];
    s[i][1] *= w.kernel_spectrum[i];
  }
  fftw_execute_dft_c2r(e.backward, s, padded);
  for (std::size_t m = 0; m < e.active_row.size(); ++m) {
    S1[m] = padded[static_cast<std::size_t>(e.active_row[m]) * e.lx + e.active_col[m]];
  }
}

// The sums as defined: every grid cell for every active cell.
void integrate_direct(const FieldEngine& e, const Kernel& k, const double* NOISE, double* S1,
                      double* S2) {
  for (std::size_t m = 0; m < e.active_row.size(); ++m) {
    const double xt = e.XC[e.active_col[m]];
    const double yt = e.YC[e.active_row[m]];
    double s1 = 0.0, s2 = 0.0;
    for (int i = 0; i < e.nrow; ++i) {
      const double dy = e.YC[i] - yt;
      const double* noise_row = NOISE + static_cast<std::size_t>(i) * e.ncol;
      for (int j = 0; j < e.ncol; ++j) {
        const double dx = e.XC[j] - xt;
        const double u = k.cos_t * dx + k.sin_t * dy;
        const double v = k.cos_t * dy - k.sin_t * dx;
        const double w = k.P * u * u + k.Q * v * v;
        if (w > kNoWeight) continue;
        const double g = std::exp(-w) * e.area;
        s1 = s1 + noise_row[j] * g;
        s2 = s2 + g * g;
      }
    }
    S1[m] = s1;
    S2[m] = s2;
  }
}

}  // namespace

void set_correlation(const FieldEngine& e, FieldWork& w, const Correlation& c) {
  const Kernel k = kernel_of(c);
  // A study whose correlation parameters are fixed has one kernel for every
  // realization: its transform and sums, a fifth of a realization's work on a
  // large grid, are kept from the realization before.
  const bool same = w.prepared && std::memcmp(&k, &w.kernel, sizeof k) == 0;
  w.kernel = k;
  if (e.method == Method::fast && !e.active_row.empty() && !same) prepare_fast(e, w);
  w.prepared = true;
}

int integrate(const FieldEngine& e, FieldWork& w, const double* NOISE, double* S1, double* S2,
              std::string& AMESSAGE) {
  if (e.active_row.empty()) return 0;
  if (e.method == Method::fast) {
    integrate_fast(e, w, NOISE, S1);
    std::memcpy(S2, w.s2.data(), sizeof(double) * w.s2.size());
  } else {
    integrate_direct(e, w.kernel, NOISE, S1, S2);
  }
  for (std::size_t m = 0; m < e.active_row.size(); ++m) {
    if (S2[m] == 0.0) {
      AMESSAGE = kNoWeightMessage;
      return 1;
    }
  }
  return 0;
}

}  // namespace fields
