#include "ensemble/prepare.h"

#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>
#include <vector>

#include "common/bytes.h"
#include "common/casefile.h"
#include "common/console.h"
#include "common/model_inputs.h"
#include "common/model_names.h"
#include "common/numfmt.h"
#include "common/simulation_files.h"
#include "common/stochastic_csv.h"
#include "ensemble/mf6_process.h"
#include "ensemble/model_files.h"
#include "mapping/csvreader.h"

namespace ensemble {

namespace {

namespace fs = std::filesystem;

// The folder that holds a file, as its name gives it.
std::string parent_folder(const std::string& file) {
  const std::size_t slash = file.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : file.substr(0, slash);
}

// File names are built from the model name of the case file: it must stay a
// plain name in the model folder.
bool plain_name(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (c == '/' || c == '\0' || std::isspace(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// The realizations' inputs, realization by realization, as inputs.bin holds
// them.
struct InputTable {
  std::unique_ptr<double[]> values;
  std::size_t per_record = 0;
  double* record(int32_t r) { return values.get() + static_cast<std::size_t>(r - 1) * per_record; }
};

// Whether anything but blanks and line ends follows the rows read.
bool more_rows(suite::CsvFile& csv) {
  auto blank = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
  for (std::size_t i = csv.pos; i < csv.end; ++i) {
    if (!blank(csv.buf[i])) return true;
  }
  if (csv.at_eof) return false;
  char buf[1 << 16];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, csv.f.get())) > 0) {
    for (std::size_t i = 0; i < n; ++i) {
      if (!blank(buf[i])) return true;
    }
  }
  return false;
}

// What FENTISK's rows hold, and the values the models can take there: a
// value out of its range would make MODFLOW 6 stop in every run, or worse,
// run a model of no aquifer.
enum class RowKind { head, conductivity, porosity, drawdown, flow };

struct RowCheck {
  RowKind kind;
  std::string name;  // as FENTISK names the row
};

// The row at index q (from 0, in the order FENTISK writes them).
RowCheck row_check(const suite::CaseData& cd, const std::vector<long long>& cells, std::size_t q) {
  const std::size_t nvert = static_cast<std::size_t>(cd.NVERT);
  const std::size_t nactive = cells.size();
  if (q < nvert) return {RowKind::head, std::string(suite::kHeadRow) + std::to_string(q + 1)};
  q -= nvert;
  if (q < nactive) {
    return {RowKind::conductivity, std::string(suite::kConductivityRow) + std::to_string(cells[q])};
  }
  q -= nactive;
  if (q < nactive) {
    return {RowKind::porosity, std::string(suite::kPorosityRow) + std::to_string(cells[q])};
  }
  q -= nactive;
  if (cd.MODEL_TYPE == 'w' && q == 0) return {RowKind::drawdown, std::string(suite::kDrawdownRow)};
  return {RowKind::flow, std::string(suite::observed_flow_row(cd.MODEL_TYPE))};
}

// Returns 0, or 1 with the reason in AMESSAGE, for value v of a row of the
// values from `source` ("File stoch.csv").
int check_value(const std::string& source, const RowCheck& row, int32_t r, double v,
                std::string& AMESSAGE) {
  const char* fault = nullptr;
  switch (row.kind) {
    case RowKind::head:
      fault = std::isfinite(v) ? nullptr : "the head is not a finite number";
      break;
    case RowKind::conductivity:
      fault = std::isfinite(v) && v > 0.0 ? nullptr
                                          : "the hydraulic conductivity is not above zero and "
                                            "finite";
      break;
    case RowKind::porosity:
      fault = v > 0.0 && v < 1.0 ? nullptr : "the porosity is not above 0 and below 1";
      break;
    case RowKind::drawdown:
      fault = std::isfinite(v) ? nullptr : "the drawdown is not a finite number";
      break;
    case RowKind::flow:
      fault = std::isfinite(v) ? nullptr : "the flow is not a finite number";
      break;
  }
  if (fault == nullptr) return 0;
  AMESSAGE = source + ", row " + row.name + ", realization " + std::to_string(r) + ": " + fault +
             " (" + suite::gen9(v) + ").";
  return 1;
}

// FENTISK ends every line with a line feed. A last line without one may
// have been cut inside its last value, which would then read short (800 as
// 8), so such a file is refused rather than guessed at. Reads the file's end
// backwards to its last character that is not a blank.
int check_last_line(const std::string& csvfile, std::string& AMESSAGE) {
  suite::FilePtr f = suite::open_file(csvfile, "rb");
  if (!f || fseeko(f.get(), 0, SEEK_END) != 0) return 0;
  off_t end = ftello(f.get());
  char buf[4096];
  bool line_feed = false;
  while (end > 0) {
    const off_t start =
        end > static_cast<off_t>(sizeof buf) ? end - static_cast<off_t>(sizeof buf) : 0;
    const std::size_t n = static_cast<std::size_t>(end - start);
    if (fseeko(f.get(), start, SEEK_SET) != 0 || std::fread(buf, 1, n, f.get()) != n) return 0;
    for (std::size_t i = n; i-- > 0;) {
      if (buf[i] == '\n') {
        line_feed = true;
      } else if (buf[i] != ' ' && buf[i] != '\t' && buf[i] != '\r') {
        if (line_feed) return 0;
        AMESSAGE = "File " + csvfile +
                   " ends without a line feed: its last line may be cut short, a value read in "
                   "part. Write it again with FENTISK, or copy it whole.";
        return 1;
      }
    }
    end = start;
  }
  return 0;
}

int read_csv(const std::string& casefile, const std::string& csvfile, const suite::CaseData& cd,
             Manifest& m, InputTable& t, std::string& AMESSAGE) {
  suite::CsvFile csv;
  if (suite::CSV_OPEN(csv, csvfile, AMESSAGE) != 0) return 1;
  int32_t NDIM = 0;
  if (suite::CSV_READHEADER(csv, NDIM, AMESSAGE) != 0) return 1;
  m.NREAL = NDIM;
  t.per_record = record_values(m);
  t.values.reset(new (std::nothrow) double[t.per_record * static_cast<std::size_t>(NDIM)]);
  std::vector<double> row(static_cast<std::size_t>(NDIM));
  if (!t.values) {
    AMESSAGE = "Memory allocation error.";
    return 1;
  }
  const std::vector<long long> cells = suite::active_cell_numbers(cd);
  // The first value out of its range; told only once the rows are known to
  // be those of this case, as another case's rows put values out of place.
  std::string fault;
  // Rows in the order FENTISK writes them; each goes to its place in every
  // realization's record. A spring has no drawdown: its place holds 0.
  const std::size_t nrows = record_values(m) - (cd.MODEL_TYPE == 's' ? 1 : 0);
  const std::size_t drawdown_at = record_values(m) - 2;
  for (std::size_t q = 0, at = 0; q < nrows; ++q, ++at) {
    if (cd.MODEL_TYPE == 's' && at == drawdown_at) {
      for (int32_t r = 1; r <= NDIM; ++r) t.record(r)[at] = 0.0;
      ++at;
    }
    if (suite::CSV_READROW(csv, NDIM, row.data(), suite::CsvRows::general, AMESSAGE) != 0) {
      if (csv.at_eof && csv.pos == csv.end && !csv.failed) {
        AMESSAGE = "File " + csvfile + " does not fit case file " + casefile +
                   ": it holds fewer rows than FENTISK writes for that case.";
      }
      return 1;
    }
    const RowCheck check = row_check(cd, cells, q);
    for (int32_t r = 1; r <= NDIM; ++r) {
      const double v = row[static_cast<std::size_t>(r - 1)];
      if (fault.empty()) check_value("File " + csvfile, check, r, v, fault);
      t.record(r)[at] = v;
    }
  }
  if (more_rows(csv)) {
    AMESSAGE = "File " + csvfile + " does not fit case file " + casefile +
               ": it holds more rows than FENTISK writes for that case.";
    return 1;
  }
  if (!fault.empty()) {
    AMESSAGE = fault;
    return 1;
  }
  if (check_last_line(csvfile, AMESSAGE) != 0) return 1;
  suite::CSV_CLOSE(csv);
  return 0;
}

// The prepared folder must be new, empty, or prepared before from the same.
int check_folder(const std::string& workdir, const Manifest& m, bool& already,
                 std::string& AMESSAGE) {
  already = false;
  std::error_code ec;
  if (!fs::exists(workdir, ec)) return 0;
  if (!fs::is_directory(workdir, ec)) {
    AMESSAGE = "Cannot use " + workdir + " as a work folder: it is not a folder.";
    return 1;
  }
  if (fs::is_empty(workdir, ec)) return 0;
  Manifest old;
  suite::CaseData cd;
  std::string ignored;
  if (open_workdir(workdir, old, cd, ignored) == 0 && same_manifest(old, m)) {
    already = true;
    return 0;
  }
  AMESSAGE = "Folder " + workdir +
             " is not empty and was not prepared from these inputs with these options. Give a "
             "new or empty work folder.";
  return 1;
}

// The case and the options as the manifest records them; fails for a case
// whose model ENSEMBLE cannot run.
int describe_case(const std::string& casefile, const suite::CaseData& cd, const PrepareOptions& o,
                  Manifest& m, std::string& AMESSAGE) {
  m.model_name = suite::text_of(cd.MODEL_NAME);
  m.model_type = cd.MODEL_TYPE;
  m.NVERT = cd.NVERT;
  m.NACTIVE = cd.NACTIVE;
  m.max_travel_time = o.max_travel_time;
  m.tracks = o.tracks;
  if (!plain_name(m.model_name) || (cd.MODEL_TYPE != 'w' && cd.MODEL_TYPE != 's') ||
      cd.NACTIVE < 1 || cd.NVERT < 2) {
    AMESSAGE = "Case file " + casefile + " does not describe a model that ENSEMBLE can run.";
    return 1;
  }
  if (cd.MODEL_TYPE == 'w' && suite::check_drain_fits(cd, AMESSAGE) != 0) return 1;
  return 0;
}

// QUORLAN's files in the model folder must be those of this case: files of
// another case in the same folder would run another model. The simulation
// and the release file say so, as QUORLAN writes them from the case alone.
int check_quorlan_file(const std::string& casefile, const suite::CaseData& cd,
                       const TemplateFile& tf, const std::string& name, const std::string& bytes,
                       std::string& AMESSAGE) {
  const std::string model = suite::model_name(cd);
  if (tf.source == suite::kCoupledSimulationNameFile &&
      bytes != suite::coupled_simulation_text(model)) {
    AMESSAGE = "File " + name + " does not run model " + model + " of case " + casefile +
               ": it belongs to another case.";
    return 1;
  }
  if (tf.source == model + ".prp" && bytes != suite::release_file_text(cd, 0.0)) {
    AMESSAGE = "File " + name + " does not release one particle in each of the " +
               std::to_string(cd.NACTIVE) + " active cells of case " + casefile +
               ": it belongs to another case.";
    return 1;
  }
  return 0;
}

// The template: QUORLAN's files as they are, except the control files the
// options change, which come from their writers (realization_control_files).
int read_template(const std::string& casefile, const suite::CaseData& cd, const PrepareOptions& o,
                  std::vector<NamedText>& files, std::string& AMESSAGE) {
  const std::string model_dir = o.model_dir.empty() ? parent_folder(casefile) : o.model_dir;
  const std::vector<NamedText> written = realization_control_files(cd, o.tracks, o.max_travel_time);
  for (const TemplateFile& tf : template_files(cd)) {
    std::string bytes;
    const std::string name = suite::path_in(model_dir, tf.source);
    if (read_file(name, bytes, AMESSAGE) != 0) {
      AMESSAGE = "Cannot open file " + name + ": the MODFLOW 6 files QUORLAN wrote for case " +
                 casefile + " are expected in " + model_dir + " (see --model-dir).";
      return 1;
    }
    if (check_quorlan_file(casefile, cd, tf, name, bytes, AMESSAGE) != 0) return 1;
    for (const NamedText& w : written) {
      if (w.first == tf.target) bytes = w.second;
    }
    files.emplace_back(tf.target, std::move(bytes));
  }
  return 0;
}

// What the work folder will hold, whole: the case file, FENTISK's file as it
// is, and the realizations' inputs in their binary records.
struct FolderFiles {
  std::string case_bytes;
  std::string csv_bytes;
  std::vector<unsigned char> inputs;
  std::vector<NamedText> templates;
};

int read_inputs_of(const std::string& casefile, const std::string& csvfile,
                   const suite::CaseData& cd, Manifest& m, FolderFiles& ff, std::string& AMESSAGE) {
  InputTable table;
  if (read_csv(casefile, csvfile, cd, m, table, AMESSAGE) != 0) return 1;
  if (read_file(casefile, ff.case_bytes, AMESSAGE) != 0 ||
      read_file(csvfile, ff.csv_bytes, AMESSAGE) != 0) {
    return 1;
  }
  ff.inputs.resize(table.per_record * static_cast<std::size_t>(m.NREAL) * 8);
  for (std::size_t i = 0; i < ff.inputs.size() / 8; ++i) {
    suite::put_f64_le(&ff.inputs[8 * i], table.values[i]);
  }
  return 0;
}

// A study drawn in place: the case file alone. Realization 1 is drawn and
// checked as a CSV file's values are, so that a case whose fields cannot be
// drawn (a correlation length too short for its grid) or whose values no
// model can take is refused now, not in every run.
int draw_first_of(const std::string& casefile, const suite::CaseData& cd, const PrepareOptions& o,
                  Manifest& m, FolderFiles& ff, std::string& AMESSAGE) {
  m.NREAL = o.realizations;
  m.drawn = true;
  m.ISEED = o.seed;
  if (read_file(casefile, ff.case_bytes, AMESSAGE) != 0) return 1;
  InputSource source;
  RealizationInputs in;
  if (open_input_source("", m, cd, source, AMESSAGE) != 0 ||
      read_inputs(source, 1, in, AMESSAGE) != 0) {
    return 1;
  }
  const std::vector<long long> cells = suite::active_cell_numbers(cd);
  const std::size_t nrows = record_values(m) - (cd.MODEL_TYPE == 's' ? 1 : 0);
  const std::size_t drawdown_at = record_values(m) - 2;
  for (std::size_t q = 0, at = 0; q < nrows; ++q, ++at) {
    if (cd.MODEL_TYPE == 's' && at == drawdown_at) ++at;
    if (check_value("Case file " + casefile + ", drawn", row_check(cd, cells, q), 1, in.values[at],
                    AMESSAGE) != 0) {
      return 1;
    }
  }
  return 0;
}

// The manifest's fingerprints of what the folder will hold, in the order
// every later step checks them.
void add_fingerprints(const FolderFiles& ff, Manifest& m) {
  m.files.emplace_back(kCaseName, fnv1a(ff.case_bytes.data(), ff.case_bytes.size()));
  if (!m.drawn) {
    m.files.emplace_back(kCsvName, fnv1a(ff.csv_bytes.data(), ff.csv_bytes.size()));
    m.files.emplace_back(kInputsName, fnv1a(ff.inputs.data(), ff.inputs.size()));
  }
  for (const auto& [name, bytes] : ff.templates) {
    m.files.emplace_back(std::string(kTemplateDir) + "/" + name, fnv1a(bytes.data(), bytes.size()));
  }
}

// Writes the folder's files, the manifest last: a folder whose manifest
// exists was prepared completely.
int fill_folder(const std::string& workdir, const FolderFiles& ff, const Manifest& m,
                std::string& AMESSAGE) {
  std::error_code ec;
  fs::create_directories(in_workdir(workdir, kTemplateDir), ec);
  if (ec) {
    AMESSAGE = "Cannot create folder " + workdir + ".";
    return 1;
  }
  const std::pair<std::string_view, std::string_view> whole[] = {
      {kCaseName, ff.case_bytes},
      {kCsvName, ff.csv_bytes},
      {kInputsName, {reinterpret_cast<const char*>(ff.inputs.data()), ff.inputs.size()}}};
  for (const auto& [name, bytes] : whole) {
    // A study drawn in place keeps neither FENTISK's file nor the records.
    if (m.drawn && name != kCaseName) continue;
    if (write_file(in_workdir(workdir, name), bytes.data(), bytes.size(), AMESSAGE) != 0) return 1;
  }
  for (const auto& [name, bytes] : ff.templates) {
    const std::string path = in_workdir(in_workdir(workdir, kTemplateDir), name);
    if (write_file(path, bytes.data(), bytes.size(), AMESSAGE) != 0) return 1;
  }
  return write_manifest(workdir, m, AMESSAGE);
}

}  // namespace

int prepare_workdir(const std::string& casefile, const std::string& csvfile,
                    const std::string& workdir, const PrepareOptions& o, std::string& AMESSAGE) {
  suite::CaseData cd;
  if (suite::read_case_file(casefile, cd, AMESSAGE) != 0) return 1;
  Manifest m;
  if (describe_case(casefile, cd, o, m, AMESSAGE) != 0) return 1;
  // The built-in flow engine needs no MODFLOW 6: it is checked here only
  // when named, or when the full tracks only it writes are asked for.
  std::string exe;
  if ((!o.mf6.empty() || o.tracks == suite::TrackEvents::all) &&
      find_mf6(o.mf6, exe, AMESSAGE) != 0) {
    return 1;
  }
  FolderFiles ff;
  if (read_template(casefile, cd, o, ff.templates, AMESSAGE) != 0) return 1;
  suite::say();
  if (o.drawn ? draw_first_of(casefile, cd, o, m, ff, AMESSAGE) != 0
              : read_inputs_of(casefile, csvfile, cd, m, ff, AMESSAGE) != 0) {
    return 1;
  }
  add_fingerprints(ff, m);

  bool already = false;
  if (check_folder(workdir, m, already, AMESSAGE) != 0) return 1;
  suite::say();
  if (already) {
    suite::say(" - work folder " + workdir + " was prepared before from these inputs; kept.");
    return 0;
  }
  if (fill_folder(workdir, ff, m, AMESSAGE) != 0) return 1;
  suite::say(" - work folder " + workdir + " prepared: " + std::to_string(m.NREAL) +
             " realizations of " + m.model_name +
             (m.drawn ? " drawn in place from seed " + std::to_string(m.ISEED) : std::string()) +
             ", " + std::to_string(m.NACTIVE) + " active cells.");
  return 0;
}

}  // namespace ensemble
