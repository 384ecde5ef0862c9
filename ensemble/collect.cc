#include "ensemble/collect.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/casefile.h"
#include "common/console.h"
#include "common/numfmt.h"
#include "common/output_file.h"
#include "common/stochastic_csv.h"
#include "ensemble/column_store.h"
#include "ensemble/results.h"
#include "ensemble/workdir.h"

namespace ensemble {

namespace {

bool name_exists(const std::string& name) {
  struct stat st {};
  return lstat(name.c_str(), &st) == 0;
}

namespace fs = std::filesystem;

// Whether p is folder or lies in it, both resolved already.
bool inside(const fs::path& p, const fs::path& folder) {
  auto a = p.begin();
  for (auto b = folder.begin(); b != folder.end(); ++b, ++a) {
    if (b->empty()) continue;  // the empty name after a closing slash
    if (a == p.end() || *a != *b) return false;
  }
  return true;
}

// A completed file is read back one line per row, and a line holds at most
// this many values: a file of more realizations could be written but never
// read.
constexpr int32_t kMostCollected = suite::kCsvValuesPerLine;

// Memory for the rows being written: the turn from realizations to rows
// goes through a temporary file (column_store.h) in blocks of rows of this
// size, so that collect needs the same memory for 30 realizations as for
// 10 000.
constexpr std::size_t kRowBlockBytes = std::size_t{64} << 20;

// The simulated flow and the travel times of every realization, one column
// each (flow first, then the NACTIVE times; the not-computed marker where
// a realization has no result), and the realizations without one.
struct Collected {
  ColumnStore results;
  std::vector<int32_t> missing;      // realizations without a result
  std::vector<int32_t> rejected;     // realizations whose result fails its check
  std::vector<std::string> reasons;  // why, one per rejected realization
};

// How a result was computed, for messages: "builtin tracker, mf6 flow".
std::string engine_words(const RealizationResult& res) {
  return "tracker " + std::string(tracker_name(res.tracker)) + " and flow engine " +
         std::string(flow_engine_name(res.flow_engine));
}

// One pass over the results, each checked as it is read and stored.
int gather_results(const std::string& workdir, const Manifest& m, const EngineChoice* engine,
                   const std::string& outcsv, Collected& c, std::string& AMESSAGE) {
  const std::size_t nactive = static_cast<std::size_t>(m.NACTIVE);
  if (open_column_store(outcsv, 1 + nactive, c.results, AMESSAGE) != 0) return 1;
  std::vector<double> column(1 + nactive);
  int32_t first_done = 0;
  RealizationResult first;
  for (int32_t r = 1; r <= m.NREAL; ++r) {
    RealizationResult res;
    std::string reason;
    const ResultState state = result_state(workdir, {m, r, engine}, &reason, &res);
    std::fill(column.begin(), column.end(), suite::kNotComputed);
    if (state == ResultState::rejected) {
      c.rejected.push_back(r);
      c.reasons.push_back(reason);
    } else if (state != ResultState::done) {
      c.missing.push_back(r);
    } else if (first_done == 0) {
      first_done = r;
      first = res;
    } else if (res.tracker != first.tracker || res.flow_engine != first.flow_engine) {
      // Without a recorded engine (results copied in, say) the results must
      // at least agree among themselves.
      AMESSAGE = "Realization " + std::to_string(first_done) + " was computed with " +
                 engine_words(first) + " and realization " + std::to_string(r) + " with " +
                 engine_words(res) + "; one CSV file cannot mix them.";
      return 1;
    }
    if (state == ResultState::done) {
      column[0] = res.flow;
      std::copy(res.times.begin(), res.times.end(), column.begin() + 1);
    }
    if (append_column(c.results, column.data(), AMESSAGE) != 0) return 1;
  }
  return 0;
}

// FENTISK's values of a folder drawn in place, realization by realization
// as its runs drew them, in the order of FENTISK's rows: heads,
// conductivities, porosities, the drawdown (well only), the observed flow.
int draw_fentisk_columns(const std::string& workdir, const Manifest& m, const suite::CaseData& cd,
                         const std::string& outcsv, ColumnStore& drawn, std::string& AMESSAGE) {
  const suite::StochasticCsvLayout layout = suite::stochastic_csv_layout(cd);
  const std::size_t rows = static_cast<std::size_t>(layout.fentisk_rows());
  if (open_column_store(outcsv, rows, drawn, AMESSAGE) != 0) return 1;
  InputSource source;
  if (open_input_source(workdir, m, cd, source, AMESSAGE) != 0) return 1;
  RealizationInputs in;
  std::vector<double> column(rows);
  const std::size_t fields =
      static_cast<std::size_t>(m.NVERT) + 2 * static_cast<std::size_t>(m.NACTIVE);
  for (int32_t r = 1; r <= m.NREAL; ++r) {
    if (read_inputs(source, r, in, AMESSAGE) != 0) return 1;
    std::copy(in.values.begin(), in.values.begin() + static_cast<std::ptrdiff_t>(fields),
              column.begin());
    std::size_t at = fields;
    if (m.model_type == 'w') column[at++] = in.drawdown(m);
    column[at] = in.flow(m);
    if (append_column(drawn, column.data(), AMESSAGE) != 0) return 1;
  }
  return 0;
}

// Reasons of rejected results on the screen, at most `most` of them.
void show_rejected(const Collected& c, std::size_t most = 20) {
  for (std::size_t i = 0; i < c.reasons.size() && i < most; ++i) suite::say(" - " + c.reasons[i]);
  if (c.reasons.size() > most) {
    suite::say(" - and " + std::to_string(c.reasons.size() - most) + " more rejected results");
  }
}

// FENTISK's rows as its file holds them: copied from the work folder's
// stochastic.csv, or for a folder drawn in place written from the drawn
// values by the CSV file's own writer, which gives the same bytes.
int write_fentisk_rows(const std::string& workdir, const Manifest& m, const suite::CaseData& cd,
                       const ColumnStore* drawn, suite::OutputFile& out, std::string& AMESSAGE) {
  if (drawn != nullptr) {
    std::vector<char> row(suite::csv_row_bound(static_cast<std::size_t>(m.NREAL)) + 64);
    out.bytes(row.data(),
              static_cast<std::size_t>(suite::put_csv_header(row.data(), m.NREAL) - row.data()));
    const suite::StochasticCsvLayout layout = suite::stochastic_csv_layout(cd);
    const std::vector<long long> cells = suite::active_cell_numbers(cd);
    return read_rows(
        *drawn, kRowBlockBytes,
        [&](std::size_t i, const double* first, std::size_t stride) {
          char* p = suite::put_fentisk_row_name(row.data(), layout, cells, static_cast<int64_t>(i));
          p = suite::put_csv_values(p, first, stride, m.NREAL);
          out.bytes(row.data(), static_cast<std::size_t>(p - row.data()));
        },
        AMESSAGE);
  }
  const std::string source = in_workdir(workdir, kCsvName);
  suite::FilePtr in = suite::open_file(source, "rb");
  if (!in) {
    AMESSAGE = "Cannot open file " + source + ".";
    return 1;
  }
  std::vector<char> buf(std::size_t{1} << 20);
  std::size_t n = 0;
  char last = '\n';
  while ((n = std::fread(buf.data(), 1, buf.size(), in.get())) > 0) {
    out.bytes(buf.data(), n);
    last = buf[n - 1];
  }
  if (last != '\n') out.end_line();
  return 0;
}

// Writes the completed file under the name tmp: FENTISK's rows, then the
// simulated flow and the travel-time rows. Returns 0, or 1 with the message
// in AMESSAGE.
int write_completed_csv(const std::string& workdir, const Manifest& m, const suite::CaseData& cd,
                        const ColumnStore* drawn, const Collected& c, const std::string& tmp,
                        const std::string& outcsv, std::string& AMESSAGE) {
  suite::OutputFile out;
  std::string ignored;
  if (out.open(tmp, ignored) != 0) {
    AMESSAGE = "Cannot write to file " + outcsv + ".";
    return 1;
  }
  if (write_fentisk_rows(workdir, m, cd, drawn, out, AMESSAGE) != 0) {
    out.close(ignored);
    return 1;
  }
  std::vector<char> row(suite::csv_row_bound(static_cast<std::size_t>(m.NREAL)) + 64);
  const std::vector<long long> cells = suite::active_cell_numbers(cd);
  const int status = read_rows(
      c.results, kRowBlockBytes,
      [&](std::size_t i, const double* first, std::size_t stride) {
        char* p = i == 0
                      ? suite::put_csv_row_name(row.data(), suite::simulated_flow_row(m.model_type))
                      : suite::put_csv_row_name(row.data(), suite::kTravelTimeRow, cells[i - 1]);
        p = suite::put_csv_values(p, first, stride, m.NREAL);
        out.bytes(row.data(), static_cast<std::size_t>(p - row.data()));
      },
      AMESSAGE);
  if (out.close(ignored) != 0 || status != 0) {
    if (status == 0) AMESSAGE = "Cannot write to file " + outcsv + ".";
    return 1;
  }
  return 0;
}

// A study of more realizations than a CSV file can be read back with.
int too_many_to_collect(const std::string& workdir, const Manifest& m, std::string& AMESSAGE) {
  AMESSAGE = "Work folder " + workdir + " holds " + std::to_string(m.NREAL) +
             " realizations: a CSV file of more than " + std::to_string(kMostCollected) +
             " cannot be read back, as its readers take at most " + std::to_string(kMostCollected) +
             " values a row. Summarise the study with zonestats on the work folder itself: "
             "zonestats casefile " +
             workdir + " outbase --thresholds T1,T2,...";
  return 1;
}

}  // namespace

int check_outside_workdir(const std::string& workdir, const std::string& outcsv,
                          std::string& AMESSAGE) {
  // Real paths: links followed, "." and ".." resolved, the part that does
  // not exist yet taken as written.
  auto real = [](const fs::path& p, bool& ok) {
    std::error_code ec;
    fs::path r = fs::weakly_canonical(fs::absolute(p, ec), ec);
    ok = !ec;
    return r;
  };
  bool ok_wd = false, ok_at = false, ok_target = false;
  const fs::path wd = real(workdir, ok_wd);
  if (!ok_wd) return 0;
  const fs::path name(outcsv);
  // Where the name itself lies, and where it leads when it is a link.
  const fs::path at =
      real(name.has_parent_path() ? name.parent_path() : fs::path("."), ok_at) / name.filename();
  const fs::path target = real(name, ok_target);
  if ((ok_at && inside(at, wd)) || (ok_target && inside(target, wd))) {
    AMESSAGE = "File " + outcsv + " lies inside the work folder " + workdir +
               ", whose files ENSEMBLE keeps to itself: write the completed file elsewhere.";
    return 1;
  }
  // A hard link elsewhere to one of the folder's files.
  struct stat out {};
  if (stat(outcsv.c_str(), &out) != 0 || out.st_nlink < 2) return 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(wd, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    struct stat st {};
    if (lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == out.st_dev &&
        st.st_ino == out.st_ino) {
      AMESSAGE = "File " + outcsv + " is the same file as " +
                 in_workdir(workdir, it->path().lexically_relative(wd).string()) +
                 " of the work folder: write the completed file elsewhere.";
      return 1;
    }
  }
  return 0;
}

int collect_results(const std::string& workdir, const std::string& outcsv, bool replace,
                    bool allow_missing, std::string& AMESSAGE) {
  Manifest m;
  suite::CaseData cd;
  if (open_workdir(workdir, m, cd, AMESSAGE) != 0) return 1;
  if (m.NREAL > kMostCollected) return too_many_to_collect(workdir, m, AMESSAGE);
  if (check_outside_workdir(workdir, outcsv, AMESSAGE) != 0) return 1;
  if (!replace && name_exists(outcsv)) {
    AMESSAGE = "File " + outcsv + " already exists; give delcsv to replace it.";
    return 1;
  }
  bool recorded = false;
  EngineChoice engine;
  if (read_engine_choice(workdir, recorded, engine, AMESSAGE) != 0) return 1;
  Collected c;
  if (gather_results(workdir, m, recorded ? &engine : nullptr, outcsv, c, AMESSAGE) != 0) return 1;
  show_rejected(c);
  if ((!c.missing.empty() || !c.rejected.empty()) && !allow_missing) {
    const std::string of = " of " + std::to_string(m.NREAL) + " realizations";
    std::string what;
    if (!c.missing.empty()) {
      what = std::to_string(c.missing.size()) + of +
             " have no result: " + suite::number_ranges(c.missing);
    }
    if (!c.rejected.empty()) {
      what += what.empty() ? std::to_string(c.rejected.size()) + of
                           : ", and " + std::to_string(c.rejected.size());
      what += " have a result that fails its check: " + suite::number_ranges(c.rejected) +
              " (see above). Run them (ensemble run keeps the rejected files in " +
              in_workdir(in_workdir(workdir, kResultsDir), "rejected") + ")";
    } else {
      what += ". Run them (ensemble run)";
    }
    AMESSAGE = what + ", or collect with --allow-missing.";
    return 1;
  }
  // Written beside the target and renamed into place, so that a failed
  // write never leaves a half file under the name asked for.
  ColumnStore drawn;
  if (m.drawn && draw_fentisk_columns(workdir, m, cd, outcsv, drawn, AMESSAGE) != 0) return 1;
  const std::string tmp = outcsv + ".tmp" + std::to_string(static_cast<long>(getpid()));
  bool ok = write_completed_csv(workdir, m, cd, m.drawn ? &drawn : nullptr, c, tmp, outcsv,
                                AMESSAGE) == 0;
  if (ok) {
    // Without replace, link() refuses a name that appeared meanwhile.
    ok = replace ? std::rename(tmp.c_str(), outcsv.c_str()) == 0
                 : link(tmp.c_str(), outcsv.c_str()) == 0;
    if (!ok) AMESSAGE = "Cannot write to file " + outcsv + ".";
  }
  std::remove(tmp.c_str());
  if (!ok) return 1;
  if (!c.missing.empty()) {
    suite::say(" - " + std::to_string(c.missing.size()) +
               " realizations without a result are marked not computed: " +
               suite::number_ranges(c.missing));
  }
  if (!c.rejected.empty()) {
    suite::say(" - " + std::to_string(c.rejected.size()) +
               " realizations whose result fails its check are marked not computed: " +
               suite::number_ranges(c.rejected));
  }
  suite::print_written_ok(outcsv);
  return 0;
}

int print_status(const std::string& workdir, std::string& AMESSAGE) {
  Manifest m;
  suite::CaseData cd;
  if (open_workdir(workdir, m, cd, AMESSAGE) != 0) return 1;
  bool recorded = false;
  EngineChoice engine;
  if (read_engine_choice(workdir, recorded, engine, AMESSAGE) != 0) return 1;
  std::vector<int32_t> done, pending;
  std::vector<std::pair<int32_t, std::string>> failed, rejected;
  for (int32_t r = 1; r <= m.NREAL; ++r) {
    std::string reason;
    switch (result_state(workdir, {m, r, recorded ? &engine : nullptr}, &reason)) {
      case ResultState::done:
        done.push_back(r);
        break;
      case ResultState::failed:
        failed.emplace_back(r, reason);
        break;
      case ResultState::rejected:
        rejected.emplace_back(r, reason);
        break;
      case ResultState::pending:
        pending.push_back(r);
        break;
    }
  }
  suite::say(" - work folder " + workdir + ": " + std::to_string(m.NREAL) + " realizations of " +
             m.model_name +
             (m.drawn ? ", drawn in place from seed " + std::to_string(m.ISEED) : std::string()));
  if (recorded) {
    suite::say(" - tracker " + std::string(tracker_name(engine.tracker)) + ", flow engine " +
               std::string(flow_engine_name(engine.flow)) + " (fixed by its first run)");
  }
  suite::say(" - done: " + std::to_string(done.size()) +
             ", failed: " + std::to_string(failed.size()) +
             (rejected.empty() ? "" : ", rejected: " + std::to_string(rejected.size())) +
             ", pending: " + std::to_string(pending.size()));
  for (const auto& [r, reason] : failed) {
    suite::say("   failed realization " + std::to_string(r) + ": " + reason);
  }
  // A folder of an earlier version may hold thousands: the first few show
  // what is wrong.
  constexpr std::size_t kShown = 20;
  for (std::size_t i = 0; i < rejected.size() && i < kShown; ++i) {
    suite::say("   rejected realization " + std::to_string(rejected[i].first) + ": " +
               rejected[i].second);
  }
  if (rejected.size() > kShown) {
    std::vector<int32_t> rest;
    for (std::size_t i = kShown; i < rejected.size(); ++i) rest.push_back(rejected[i].first);
    suite::say("   rejected realizations also: " + suite::number_ranges(rest));
  }
  if (!pending.empty()) suite::say("   pending realizations: " + suite::number_ranges(pending));
  if (!rejected.empty()) {
    suite::say("   ensemble run moves rejected results into " +
               in_workdir(in_workdir(workdir, kResultsDir), "rejected") + " and runs them again");
  }
  return 0;
}

int reset_workdir(const std::string& workdir, std::string& AMESSAGE) {
  Manifest m;
  suite::CaseData cd;
  if (open_workdir(workdir, m, cd, AMESSAGE) != 0) return 1;
  const std::string results = in_workdir(workdir, kResultsDir);
  std::error_code ec;
  std::uintmax_t files = 0;
  for (auto it = fs::recursive_directory_iterator(results, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    files += it->is_directory(ec) ? 0 : 1;
  }
  ec.clear();
  fs::remove_all(results, ec);
  if (!ec) fs::remove(in_workdir(workdir, kEngineName), ec);
  if (ec) {
    AMESSAGE = "Cannot delete the results of work folder " + workdir + ": " + ec.message() + ".";
    return 1;
  }
  suite::say(" - work folder " + workdir + ": " + std::to_string(files) +
             " files of results, failures and rejected results deleted; the next run starts "
             "afresh and fixes the tracker and flow engine again.");
  return 0;
}

}  // namespace ensemble
