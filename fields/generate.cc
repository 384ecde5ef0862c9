#include "fields/generate.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "common/console.h"
#include "common/numfmt.h"
#include "fields/draws.h"
#include "fields/random.h"

namespace fields {

namespace {

const char* const kMemoryMessage = "Memory allocation error.";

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

int run_realization(const FieldJob& job, FieldScratch& scratch, int r, std::string& AMESSAGE) {
  const std::size_t n = static_cast<std::size_t>(job.out.NACTIVE);
  double* k = job.out.KCELLVAL.get() + static_cast<std::size_t>(r) * n;
  double* por = job.out.PCELLVAL.get() + static_cast<std::size_t>(r) * n;
  return draw_fields(job.cd, job.h, job.plans[static_cast<std::size_t>(r)], job.engine, scratch, k,
                     por, AMESSAGE);
}

void work_loop(const FieldJob& job, FieldScratch& scratch, Dispatcher& dispatcher) {
  std::string message;
  for (int r = dispatcher.next(); r >= 0; r = dispatcher.next()) {
    const int status = run_realization(job, scratch, r, message);
    dispatcher.finished(r, status, message);
  }
}

// Every scalar draw of the run, in the stream's one order.
void draw_scalars(RandomState& g, const suite::CaseData& cd, Heterogeneity h, Realizations& out,
                  std::vector<RealizationPlan>& plans) {
  const std::size_t nvert = static_cast<std::size_t>(out.NVERT);
  for (std::size_t r = 0; r < plans.size(); ++r) draw_heads(g, cd, out.HEADVAL.data() + r * nvert);
  for (std::size_t r = 0; r < plans.size(); ++r) {
    double drawdown = 0.0;
    draw_feature(g, cd, out.FLOWVAL[r], drawdown);
    if (!out.DRAWDOWNVAL.empty()) out.DRAWDOWNVAL[r] = drawdown;
  }
  const Jump field_jump = noise_field_jump(cd);
  for (RealizationPlan& p : plans) plan_realization(g, cd, h, field_jump, p);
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

  std::vector<RealizationPlan> plans;
  FieldEnginePtr engine;
  std::vector<FieldScratch> workers;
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
  draw_scalars(g, cd, h, out, plans);

  // Without heterogeneity a realization is two fills; threads would only cost.
  int threads = h.any() ? std::max(1, options.threads) : 1;
  threads = static_cast<int>(
      std::min<std::size_t>(static_cast<std::size_t>(threads), std::max<std::size_t>(nreal, 1)));
  if (make_field_engine(cd, options.method, engine, AMESSAGE) != 0) return 1;
  try {
    workers.resize(static_cast<std::size_t>(threads));
  } catch (const std::bad_alloc&) {
    AMESSAGE = kMemoryMessage;
    return 1;
  }
  for (FieldScratch& w : workers) {
    if (make_field_scratch(cd, h, *engine, w, AMESSAGE) != 0) return 1;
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
