#include "drawmap/layers.h"

#include <cmath>
#include <new>
#include <vector>

#include "common/console.h"
#include "common/numfmt.h"
#include "common/probability_array.h"
#include "common/stochastic_csv.h"
#include "common/track_file.h"
#include "mapping/csvreader.h"

namespace drawmap {

namespace {

constexpr const char* kMemoryMessage = "Memory allocation error.";

std::string cell_name(const suite::CaseData& cd, std::size_t cell) {
  const auto ncol = static_cast<std::size_t>(cd.NCOL);
  return "cell (column " + std::to_string(cell % ncol + 1) + ", row " +
         std::to_string(cell / ncol + 1) + ")";
}

// Column of the realization on the CSV header, from 0.
int find_realization(const suite::CsvFile& csv, int32_t ndim, int32_t realization, int32_t& column,
                     std::string& AMESSAGE) {
  std::vector<int32_t> IDREAL;
  if (suite::CSV_READIDS(csv, ndim, IDREAL, AMESSAGE) != 0) return 1;
  for (int32_t i = 0; i < ndim; ++i) {
    if (IDREAL[i] == realization) {
      column = i;
      return 0;
    }
  }
  AMESSAGE = "Realization " + std::to_string(realization) +
             " is not listed on the first line of file " + csv.name + ".";
  return 1;
}

// The name of a row of a cell block: the block's word and the cell's global
// number, as the generator writes it; the word alone for number 0.
std::string row_name(std::string_view word, long long number) {
  return std::string(word) + (number > 0 ? std::to_string(number) : std::string());
}

// The rows are found by their place, as the case lays the file out; a file
// of another case has other rows there. Names compare in any letter case.
int check_row_name(const suite::CsvFile& csv, const std::string& casefile, const std::string& name,
                   const std::string& expected, std::string& AMESSAGE) {
  std::string lower = name;
  suite::LOWCASE(lower);
  if (lower == expected) return 0;
  AMESSAGE = "File " + csv.name + " does not fit case file " + casefile + ": line " +
             std::to_string(csv.line) + " holds " +
             (name.empty() ? std::string("a row without a name") : "row " + name) + ", where row " +
             expected + " belongs.";
  return 1;
}

}  // namespace

int load_probability(const std::string& arrayfile, const suite::CaseData& cd, CellField& field,
                     std::string& AMESSAGE) {
  suite::print_reading(arrayfile);
  field.quantity = Quantity::probability;
  if (suite::read_probability_array(arrayfile, cd, field.values, AMESSAGE) != 0) return 1;
  for (std::size_t cell = 0; cell < field.values.size(); ++cell) {
    const double p = field.values[cell];
    // Written as "not (in range)" so that a value that is not a number fails.
    if (cd.IDOMAIN[cell] != 0 && !(p >= 0.0 && p <= 1.0)) {
      AMESSAGE = "The value " + suite::gen9(p) + " of active " + cell_name(cd, cell) + " in file " +
                 arrayfile + " is not a probability from 0 to 1.";
      return 1;
    }
  }
  suite::print_read_ok(arrayfile);
  return 0;
}

int load_property(const std::string& csvfile, bool porosity, int32_t realization,
                  const std::string& casefile, const suite::CaseData& cd, CellField& field,
                  std::string& AMESSAGE) {
  field.quantity = porosity ? Quantity::porosity : Quantity::conductivity;
  field.realization = realization;
  suite::CsvFile csv;
  int32_t ndim = 0, column = 0;
  if (suite::CSV_OPEN(csv, csvfile, AMESSAGE) != 0 ||
      suite::CSV_READHEADER(csv, ndim, AMESSAGE) != 0 ||
      find_realization(csv, ndim, realization, column, AMESSAGE) != 0) {
    return 1;
  }
  const suite::StochasticCsvLayout rows = suite::stochastic_csv_layout(cd);
  const int64_t skip = porosity ? rows.rows_before_porosity() : rows.rows_before_conductivity();
  std::vector<double> row;
  std::vector<long long> numbers;
  try {
    row.assign(static_cast<std::size_t>(ndim), 0.0);
    field.values.assign(cd.IDOMAIN.size(), 0.0);
    numbers = suite::active_cell_numbers(cd);
  } catch (const std::bad_alloc&) {
    AMESSAGE = kMemoryMessage;
    return 1;
  }
  const std::string_view block = porosity ? suite::kPorosityRow : suite::kConductivityRow;
  std::string name;
  if (skip > 0 && suite::CSV_SKIPROWS(csv, skip, AMESSAGE) != 0) return 1;
  std::size_t q = 0;
  for (std::size_t cell = 0; cell < cd.IDOMAIN.size(); ++cell) {
    if (cd.IDOMAIN[cell] == 0) continue;
    if (suite::CSV_READROW(csv, ndim, row.data(), suite::CsvRows::general, AMESSAGE, &name) != 0 ||
        check_row_name(csv, casefile, name, row_name(block, numbers[q++]), AMESSAGE) != 0) {
      return 1;
    }
    const double v = row[static_cast<std::size_t>(column)];
    if (!std::isfinite(v) || (!porosity && v <= 0.0)) {
      AMESSAGE = std::string(porosity ? "The porosity " : "The hydraulic conductivity ") +
                 suite::gen9(v) + " of active " + cell_name(cd, cell) + " in realization " +
                 std::to_string(realization) + " on line " + std::to_string(csv.line) +
                 " of file " + csvfile +
                 (porosity ? " is not a number that can be drawn."
                           : " is not above zero, so it cannot be drawn on a logarithmic scale.");
      return 1;
    }
    field.values[cell] = v;
  }
  // The row after the block tells a file whose block ends where the case's
  // does from one whose block goes on: a case with more active cells.
  const std::string after =
      porosity ? std::string(cd.MODEL_TYPE == 'w' ? suite::kDrawdownRow
                                                  : suite::observed_flow_row(cd.MODEL_TYPE))
               : row_name(suite::kPorosityRow, numbers.empty() ? 0 : numbers.front());
  if (suite::CSV_READROW(csv, ndim, row.data(), suite::CsvRows::general, AMESSAGE, &name) != 0 ||
      check_row_name(csv, casefile, name, after, AMESSAGE) != 0) {
    return 1;
  }
  suite::CSV_CLOSE(csv);
  return 0;
}

namespace {

// Reads the track file from its start, handing every whole record to visit,
// which returns 0 to go on or 1 with the message in AMESSAGE. Returns 0, or 1
// with the message in AMESSAGE.
template <class Visit>
int read_track_file(const std::string& trackfile, Visit&& visit, std::string& AMESSAGE) {
  suite::FilePtr f = suite::open_file(trackfile, "rb");
  if (!f) {
    AMESSAGE = "Cannot open file " + trackfile + " to read particle tracks.";
    return 1;
  }
  suite::TrackFileReader reader(f.get());
  suite::TrackRecord r;
  for (;;) {
    const suite::TrackRead got = reader.next(r);
    if (got == suite::TrackRead::end) return 0;
    if (got != suite::TrackRead::record) {
      AMESSAGE = got == suite::TrackRead::no_memory
                     ? std::string(kMemoryMessage)
                     : "Error reading particle tracking file " + trackfile + ".";
      return 1;
    }
    if (visit(r) != 0) return 1;
  }
}

// A track file of another case would draw tracks where that case had its
// particles, and mark none captured or the wrong ones.
int fits_case(const std::string& trackfile, const std::string& casefile, const suite::CaseData& cd,
              suite::TrackFit& fit, const suite::TrackRecord& r, std::string& AMESSAGE) {
  std::string misfit;
  if (suite::track_record_fits(cd, fit, r, misfit) == 0) return 0;
  AMESSAGE = "File " + trackfile + " does not fit case file " + casefile + ": " + misfit;
  return 1;
}

}  // namespace

int load_tracks(const std::string& trackfile, const std::string& casefile,
                const suite::CaseData& cd, TrackLines& lines, std::string& AMESSAGE) {
  suite::print_reading(trackfile);
  const int64_t feature = suite::feature_cell_number(cd);
  lines = TrackLines{};
  suite::TrackFit fit;
  if (suite::start_track_fit(cd, fit, AMESSAGE) != 0) return 1;
  // Records of one particle follow one another: a track ends where the
  // release point number changes.
  int32_t current = 0;
  try {
    const auto add = [&](const suite::TrackRecord& r) {
      if (fits_case(trackfile, casefile, cd, fit, r, AMESSAGE) != 0) return 1;
      if (lines.captured.empty() || r.irpt != current) {
        if (!lines.captured.empty()) lines.start.push_back(lines.x.size());
        lines.captured.push_back(0);
        current = r.irpt;
      }
      lines.x.push_back(r.x + cd.XORIGIN);
      lines.y.push_back(r.y + cd.YORIGIN);
      if (suite::track_ends_in(r, feature)) lines.captured.back() = 1;
      return 0;
    };
    if (read_track_file(trackfile, add, AMESSAGE) != 0) return 1;
    lines.start.push_back(lines.x.size());
  } catch (const std::bad_alloc&) {
    AMESSAGE = kMemoryMessage;
    return 1;
  }
  if (lines.captured.empty()) {
    AMESSAGE = "File " + trackfile + " holds no particle tracks.";
    return 1;
  }
  suite::print_read_ok(trackfile);
  return 0;
}

int load_capture_zone(const std::string& trackfile, const std::string& casefile,
                      const suite::CaseData& cd, std::vector<double>& zone, std::string& AMESSAGE) {
  suite::print_reading(trackfile);
  suite::TrackFit fit;
  if (suite::start_track_fit(cd, fit, AMESSAGE) != 0) return 1;
  try {
    zone.assign(cd.IDOMAIN.size(), 0.0);
  } catch (const std::bad_alloc&) {
    AMESSAGE = kMemoryMessage;
    return 1;
  }
  const int64_t feature = suite::feature_cell_number(cd);
  bool any = false;
  const auto mark = [&](const suite::TrackRecord& r) {
    if (fits_case(trackfile, casefile, cd, fit, r, AMESSAGE) != 0) return 1;
    if (r.ireason != suite::TRACK_REASON_TERMINATED) return 0;
    any = true;
    // Release point n is the particle of the n-th active cell in grid order.
    if (suite::is_captured(r.istatus, r.icell, feature)) {
      zone[fit.release_cells[static_cast<std::size_t>(r.irpt - 1)]] = 1.0;
    }
    return 0;
  };
  if (read_track_file(trackfile, mark, AMESSAGE) != 0) return 1;
  if (!any) {
    AMESSAGE = "File " + trackfile + " holds no particle tracks.";
    return 1;
  }
  suite::print_read_ok(trackfile);
  return 0;
}

}  // namespace drawmap
