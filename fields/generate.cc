#include "fields/generate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "common/console.h"
#include "common/numfmt.h"
#include "fields/random.h"

namespace fields {

namespace {

const char* const kMemoryMessage = "Memory allocation error.";

// What the one sequential pass over the realizations leaves for the threads:
// the realization's scalar draws and where its noise fields start.
struct RealizationPlan {
  double KBACK = 0.0;
  double PORBACK = 0.0;
  Correlation correlation;
  RandomState k_noise;
  RandomState p_noise;
};

struct Heterogeneity {
  bool k = false;  // conductivity varies from cell to cell
  bool p = false;  // porosity varies from cell to cell
  bool any() const { return k || p; }
};

Heterogeneity heterogeneity_of(const suite::CaseData& cd) {
  Heterogeneity h;
  h.k = suite::supplied(cd.K_MUL_LOGSTDEV) && cd.K_MUL_LOGSTDEV != 0.0;
  h.p = suite::supplied(cd.POR_ADD_STDEV) && cd.POR_ADD_STDEV != 0.0;
  return h;
}

// A correlation parameter: distribution 1 is normal, 0 uniform.
double draw_parameter(RandomState& g, int distribution, double mean, double dmin, double dmax,
                      double stdev) {
  if (distribution == 1) return TNORMDEV(g, mean, stdev, dmin, dmax);
  return UNIFDEV(g, mean, dmin, dmax);
}

void draw_heads(RandomState& g, const suite::CaseData& cd, Realizations& out) {
  const std::size_t nvert = static_cast<std::size_t>(out.NVERT);
  for (int r = 0; r < out.NREAL; ++r) {
    double* heads = out.HEADVAL.data() + static_cast<std::size_t>(r) * nvert;
    for (std::size_t v = 0; v + 1 < nvert; ++v) {
      heads[v] = TNORMDEV(g, cd.HEADMEAN[v], cd.HEADSTDEV[v], cd.HEADMIN[v], cd.HEADMAX[v]);
    }
  }
  // The polygon is closed: its last vertex is its first.
  if (nvert >= 2) {
    for (int r = 0; r < out.NREAL; ++r) {
      double* heads = out.HEADVAL.data() + static_cast<std::size_t>(r) * nvert;
      heads[nvert - 1] = heads[0];
    }
  }
}

void draw_feature(RandomState& g, const suite::CaseData& cd, Realizations& out) {
  if (cd.MODEL_TYPE == 's') {
    for (double& q : out.FLOWVAL)
      q = TNORMDEV(g, cd.FLOW_MEAN, cd.FLOW_STDEV, cd.FLOW_MIN, cd.FLOW_MAX);
  } else if (cd.MODEL_TYPE == 'w') {
    for (double& q : out.FLOWVAL) q = cd.WELL_RATE;
    for (double& s : out.DRAWDOWNVAL) {
      s = UNIFDEV(g, (cd.DRAWDOWN_MIN + cd.DRAWDOWN_MAX) * 0.5, cd.DRAWDOWN_MIN, cd.DRAWDOWN_MAX);
    }
  }
}

// The scalar draws of every realization, in stream order; each noise field is
// skipped over (two uniform deviates per grid cell) and only its start noted.
void plan_realizations(RandomState& g, const suite::CaseData& cd, Heterogeneity h,
                       std::vector<RealizationPlan>& plans) {
  const double LKMEAN = std::log10(cd.K_BACK_MEAN);
  const double LKMIN = std::log10(cd.K_BACK_MIN);
  const double LKMAX = std::log10(cd.K_BACK_MAX);
  const unsigned long long cells = static_cast<unsigned long long>(cd.NROW > 0 ? cd.NROW : 0) *
                                   static_cast<unsigned long long>(cd.NCOL > 0 ? cd.NCOL : 0);
  for (RealizationPlan& p : plans) {
    p.KBACK = std::pow(10.0, TNORMDEV(g, LKMEAN, cd.K_BACK_LOGSTDEV, LKMIN, LKMAX));
    p.PORBACK = TNORMDEV(g, cd.POR_BACK_MEAN, cd.POR_BACK_STDEV, cd.POR_BACK_MIN, cd.POR_BACK_MAX);
    if (!h.any()) continue;
    p.correlation.AHMAX_R =
        draw_parameter(g, cd.AHMAX_DIST, cd.AHMAX_MEAN, cd.AHMAX_MIN, cd.AHMAX_MAX, cd.AHMAX_STDEV);
    p.correlation.HANIS_R =
        draw_parameter(g, cd.HANIS_DIST, cd.HANIS_MEAN, cd.HANIS_MIN, cd.HANIS_MAX, cd.HANIS_STDEV);
    p.correlation.BEARING_R = draw_parameter(g, cd.BEARING_DIST, cd.BEARING_MEAN, cd.BEARING_MIN,
                                             cd.BEARING_MAX, cd.BEARING_STDEV);
    if (h.k) {
      p.k_noise = g;
      g = advanced(g, 2 * cells);
    }
    if (h.p) {
      p.p_noise = g;
      g = advanced(g, 2 * cells);
    }
  }
}

// Scratch of one thread.
struct Worker {
  FieldWorkPtr work;
  std::vector<double> noise;
  std::vector<double> s1;
  std::vector<double> s2;
};

void fill_noise(RandomState g, std::vector<double>& noise) {
  for (double& n : noise) n = GAUSSDEV(g);
}

// Hands out realizations in increasing order and prints the progress lines in
// the order a single thread would: the line of realization r once every
// realization before it has been completed, so after a failure the screen
// shows exactly the lines up to the failed realization.
class Dispatcher {
 public:
  Dispatcher(int nreal, bool progress) : nreal_(nreal), progress_(progress), state_(nreal + 1, 0) {
    std::lock_guard<std::mutex> lock(mu_);
    announce();
  }

  // The next realization (from 0), or -1 when there is none or a run failed.
  int next() {
    std::lock_guard<std::mutex> lock(mu_);
    if (failed_ != 0 || next_ >= nreal_) return -1;
    return next_++;
  }

  void finished(int r, int status, const std::string& message) {
    std::lock_guard<std::mutex> lock(mu_);
    const int number = r + 1;
    state_[number] = status == 0 ? kDone : kFailed;
    if (status != 0 && (failed_ == 0 || number < failed_)) {
      failed_ = number;
      message_ = message;
    }
    while (complete_ < nreal_ && state_[complete_ + 1] == kDone) ++complete_;
    announce();
  }

  int failed() const { return failed_; }
  const std::string& message() const { return message_; }

 private:
  static constexpr char kDone = 1, kFailed = 2;

  void announce() {
    const int upto = std::min(complete_ + 1, nreal_);
    for (; announced_ < upto; ++announced_) {
      const int r = announced_ + 1;
      if (progress_ && (r == 1 || r == 5 || r % 10 == 0)) {
        suite::say(" - working on K and porosity fields #" + suite::int_text(r));
        suite::flush_screen();
      }
    }
  }

  std::mutex mu_;
  const int nreal_;
  const bool progress_;
  std::vector<char> state_;  // by realization number
  int next_ = 0;
  int complete_ = 0;   // realizations 1..complete_ are done
  int announced_ = 0;  // progress lines are out for realizations 1..announced_
  int failed_ = 0;     // lowest failed realization number, 0 while none
  std::string message_;
};

struct FieldJob {
  const suite::CaseData& cd;
  Heterogeneity h;
  const std::vector<RealizationPlan>& plans;
  const FieldEngine& engine;
  Realizations& out;
};

// Generates a noise field from its start in the stream and leaves the
// correlated deviate sqrt(sigma^2 / S2) * S1 of every active cell in s1.
int correlated_deviates(const FieldJob& job, Worker& worker, RandomState start, double sigma,
                        std::string& AMESSAGE) {
  fill_noise(start, worker.noise);
  if (integrate(job.engine, *worker.work, worker.noise.data(), worker.s1.data(), worker.s2.data(),
                AMESSAGE) != 0) {
    return 1;
  }
  for (std::size_t m = 0; m < worker.s1.size(); ++m) {
    worker.s1[m] = std::sqrt(sigma * sigma / worker.s2[m]) * worker.s1[m];
  }
  return 0;
}

// Above the upper limit gives the upper limit, otherwise below the lower
// limit gives the lower one.
double limited(double value, double lower, double upper) {
  if (value > upper) return upper;
  if (value < lower) return lower;
  return value;
}

int run_realization(const FieldJob& job, Worker& worker, int r, std::string& AMESSAGE) {
  const suite::CaseData& cd = job.cd;
  const RealizationPlan& p = job.plans[static_cast<std::size_t>(r)];
  const std::size_t n = static_cast<std::size_t>(job.out.NACTIVE);
  double* k = job.out.KCELLVAL.get() + static_cast<std::size_t>(r) * n;
  double* por = job.out.PCELLVAL.get() + static_cast<std::size_t>(r) * n;
  if (!job.h.k) std::fill(k, k + n, p.KBACK);
  if (!job.h.p) std::fill(por, por + n, p.PORBACK);
  if (!job.h.any()) return 0;

  set_correlation(job.engine, *worker.work, p.correlation);
  const std::vector<double>& deviate = worker.s1;
  if (job.h.k) {
    if (correlated_deviates(job, worker, p.k_noise, cd.K_MUL_LOGSTDEV, AMESSAGE) != 0) return 1;
    for (std::size_t m = 0; m < n; ++m) {
      k[m] = limited(p.KBACK * std::pow(10.0, deviate[m]), cd.K_MIN, cd.K_MAX);
    }
  }
  if (job.h.p) {
    if (correlated_deviates(job, worker, p.p_noise, cd.POR_ADD_STDEV, AMESSAGE) != 0) return 1;
    for (std::size_t m = 0; m < n; ++m)
      por[m] = limited(p.PORBACK + deviate[m], cd.POR_MIN, cd.POR_MAX);
  }
  return 0;
}

void work_loop(const FieldJob& job, Worker& worker, Dispatcher& dispatcher) {
  std::string message;
  for (int r = dispatcher.next(); r >= 0; r = dispatcher.next()) {
    const int status = run_realization(job, worker, r, message);
    dispatcher.finished(r, status, message);
  }
}

}  // namespace

int default_thread_count() {
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? static_cast<int>(std::min(n, 64u)) : 1;
}

int generate_realizations(const suite::CaseData& cd, int NREAL, long long ISEED,
                          const GenerateOptions& options, Realizations& out,
                          std::string& AMESSAGE) {
  const Heterogeneity h = heterogeneity_of(cd);
  out.NREAL = NREAL;
  out.NVERT = cd.NVERT > 0 ? cd.NVERT : 0;
  out.NACTIVE = cd.NACTIVE > 0 ? cd.NACTIVE : 0;
  const std::size_t nreal = static_cast<std::size_t>(NREAL > 0 ? NREAL : 0);
  const std::size_t cells = static_cast<std::size_t>(cd.NROW > 0 ? cd.NROW : 0) *
                            static_cast<std::size_t>(cd.NCOL > 0 ? cd.NCOL : 0);

  std::vector<RealizationPlan> plans;
  FieldEnginePtr engine;
  std::vector<Worker> workers;
  try {
    out.HEADVAL.assign(static_cast<std::size_t>(out.NVERT) * nreal, 0.0);
    out.FLOWVAL.assign(nreal, 0.0);
    out.DRAWDOWNVAL.assign(cd.MODEL_TYPE == 'w' ? nreal : 0, 0.0);
    // 8 x NACTIVE x NREAL bytes each; filled column by column below, so left
    // uninitialised here.
    out.KCELLVAL =
        std::make_unique_for_overwrite<double[]>(static_cast<std::size_t>(out.NACTIVE) * nreal);
    out.PCELLVAL =
        std::make_unique_for_overwrite<double[]>(static_cast<std::size_t>(out.NACTIVE) * nreal);
    plans.resize(nreal);
  } catch (const std::bad_alloc&) {
    AMESSAGE = kMemoryMessage;
    return 1;
  }

  RandomState g;
  RANDSEED(g, ISEED);
  draw_heads(g, cd, out);
  draw_feature(g, cd, out);
  plan_realizations(g, cd, h, plans);

  // Without heterogeneity a realization is two fills; threads would only cost.
  int threads = h.any() ? std::max(1, options.threads) : 1;
  threads = static_cast<int>(
      std::min<std::size_t>(static_cast<std::size_t>(threads), std::max<std::size_t>(nreal, 1)));
  if (make_field_engine(cd, options.method, engine, AMESSAGE) != 0) return 1;
  try {
    workers.resize(static_cast<std::size_t>(threads));
    for (Worker& w : workers) {
      if (make_field_work(*engine, w.work, AMESSAGE) != 0) return 1;
      if (h.any()) {
        w.noise.resize(cells);
        w.s1.resize(static_cast<std::size_t>(out.NACTIVE));
        w.s2.resize(static_cast<std::size_t>(out.NACTIVE));
      }
    }
  } catch (const std::bad_alloc&) {
    AMESSAGE = kMemoryMessage;
    return 1;
  }

  const FieldJob job{cd, h, plans, *engine, out};
  Dispatcher dispatcher(NREAL, options.progress);
  std::vector<std::thread> helpers;
  for (std::size_t t = 1; t < workers.size(); ++t) {
    try {
      helpers.emplace_back(work_loop, std::cref(job), std::ref(workers[t]), std::ref(dispatcher));
    } catch (const std::system_error&) {
      break;  // fewer threads only make the run slower, never different
    }
  }
  work_loop(job, workers[0], dispatcher);
  for (std::thread& t : helpers) t.join();

  if (dispatcher.failed() != 0) {
    AMESSAGE = dispatcher.message();
    return 1;
  }
  return 0;
}

}  // namespace fields
