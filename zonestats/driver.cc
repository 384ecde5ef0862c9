/*
 * Reads the case, then the travel times either from an ensemble's work folder or from a completed
 * CSV file, into one ZoneTally, and writes every output from that tally. For each threshold in the
 * order given it writes the probability array, the three-band GeoTIFF and the zones of each level
 * and kind into a single GeoPackage, collecting summary rows as it goes. The summary and
 * convergence tables and the picture follow once all thresholds are done. Run bundles what these
 * writers share, and each step returns 0 or 1 with its reason in AMESSAGE, so the first fault ends
 * the run.
 */
#include "zonestats/driver.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/capture_probability.h"
#include "common/casefile.h"
#include "common/console.h"
#include "common/numfmt.h"
#include "common/probability_array.h"
#include "drawing/canvas.h"
#include "mapping/csvreader.h"
#include "mapping/driver_steps.h"
#include "zonestats/command_line.h"
#include "zonestats/convergence_picture.h"
#include "zonestats/csv_source.h"
#include "zonestats/gis.h"
#include "zonestats/statistics.h"
#include "zonestats/tables.h"
#include "zonestats/workdir_source.h"

namespace zonestats {

namespace {

// The three zones of a threshold and level: cells whose probability is at
// least the level, whose interval's lower bound is (certainly inside) and
// whose upper bound is (possibly inside).
constexpr const char* kKinds[3] = {"estimate", "certainly inside", "possibly inside"};

// Everything the outputs of one run share.
struct Run {
  // These are references to objects owned by map_zones, so a Run must not outlive that call.
  const Options& o;
  const suite::CaseData& cd;
  const ZoneTally& tally;
  std::string wkt;
  double z = 0.0;
  int32_t realizations = 0;
  double cell_area = 0.0;
};

// Names use the threshold as typed, so outbase run and threshold text 100 give run_T100.tif, and
// each threshold gets its own files.
std::string threshold_file(const Run& r, std::size_t t, const char* ext) {
  return r.o.outbase + "_T" + r.o.thresholds[t].text + ext;
}

// The estimate and the bounds of its interval, cell by cell, for threshold
// t: value[0] is the probability in MIRVOTH's array layout (0 for inactive
// cells), value[1] and value[2] the lower and upper bounds (0 there too).
struct CellValues {
  std::vector<double> value[3];
};

// All three arrays are filled from the tally's capture count of each active cell for threshold t;
// inactive cells keep the 0 they were allocated with.
int cell_values(const Run& r, std::size_t t, CellValues& v, std::string& AMESSAGE) {
  const std::size_t ncells = r.cd.IDOMAIN.size();
  for (std::vector<double>& a : v.value) {
    if (!suite::allocate(a, ncells, 0.0)) {
      AMESSAGE = "Memory allocation error.";
      return 1;
    }
  }
  for (std::size_t cell = 0; cell < ncells; ++cell) {
    if (r.cd.IDOMAIN[cell] == 0) continue;
    const suite::CaptureCount& c = r.tally.count(t, cell);
    // Every active cell has a computed time: the reading made sure.
    suite::capture_probability(c, v.value[0][cell]);
    // The bounds use the z of the chosen confidence, computed once in map_zones.
    const Interval i = wilson_interval(c, r.z);
    v.value[1][cell] = i.lo;
    v.value[2][cell] = i.hi;
  }
  return 0;
}

int write_geotiff_of(const Run& r, std::size_t t, const CellValues& v, std::string& AMESSAGE) {
  const std::string interval = "of the Wilson score interval at confidence " + r.o.confidence.text;
  std::vector<Band> bands = {{"capture probability", {}},
                             {"lower bound " + interval, {}},
                             {"upper bound " + interval, {}}};
  for (int b = 0; b < 3; ++b) {
    // Starting every value at kNoData leaves inactive cells as no-data in the GeoTIFF, whereas the
    // probability array holds 0 for them.
    if (!suite::allocate(bands[b].values, v.value[b].size(), kNoData)) {
      AMESSAGE = "Memory allocation error.";
      return 1;
    }
    for (std::size_t cell = 0; cell < v.value[b].size(); ++cell) {
      if (r.cd.IDOMAIN[cell] != 0) bands[b].values[cell] = static_cast<float>(v.value[b][cell]);
    }
  }
  const std::vector<std::pair<std::string, std::string>> metadata = {
      {"MODEL", suite::text_of(r.cd.MODEL_NAME)},
      {"TIME_THRESHOLD", r.o.thresholds[t].text},
      {"REALIZATIONS", std::to_string(r.realizations)},
      {"CONFIDENCE", r.o.confidence.text},
  };
  const std::string tif = threshold_file(r, t, ".tif");
  if (write_geotiff(tif, r.cd, bands, r.wkt, metadata, AMESSAGE) != 0) return 1;
  suite::print_written_ok(tif);
  return 0;
}

// The zones of threshold t into the GeoPackage, and their rows of the
// summary. Cells are compared in double precision, as DRAWMAP draws its
// contours, so a probability of 9/10 is inside the zone of 0.9.
int add_zones(const Run& r, std::size_t t, const CellValues& v, ZoneFile& zones,
              std::vector<SummaryRow>& summary, std::string& AMESSAGE) {
  // One mask serves every level and kind: each pass rewrites every cell, so nothing carries over
  // from the zone before.
  std::vector<uint8_t> inside;
  if (!suite::allocate(inside, r.cd.IDOMAIN.size(), uint8_t{0})) {
    AMESSAGE = "Memory allocation error.";
    return 1;
  }
  for (const Typed& level : r.o.levels) {
    SummaryRow row{r.o.thresholds[t].text, level.text, {0, 0, 0}};
    // Kind indexes both kKinds and the arrays of CellValues, so kind 1 at level 0.9 holds the
    // cells whose lower bound is at least 0.9. Each level and kind becomes one feature, so 2
    // levels give 6 features per threshold.
    for (int kind = 0; kind < 3; ++kind) {
      int64_t cells = 0;
      for (std::size_t cell = 0; cell < inside.size(); ++cell) {
        inside[cell] = r.cd.IDOMAIN[cell] != 0 && v.value[kind][cell] >= level.value ? 1 : 0;
        cells += inside[cell];
      }
      row.cells[kind] = cells;
      ZoneAttributes a;
      a.threshold = r.o.thresholds[t].value;
      a.level = level.value;
      a.kind = kKinds[kind];
      a.confidence = r.o.confidence.value;
      a.realizations = r.realizations;
      a.cells = cells;
      // For example, 40 cells with a cell width of 25 give 40 × 625 = 25000.
      a.area = static_cast<double>(cells) * r.cell_area;
      if (zones.add(a, inside, AMESSAGE) != 0) return 1;
    }
    summary.push_back(row);
  }
  return 0;
}

// The probability array and the GeoTIFF of threshold t, then its zones.
int write_threshold(const Run& r, std::size_t t, ZoneFile& zones, std::vector<SummaryRow>& summary,
                    std::string& AMESSAGE) {
  // Threshold t's files come in this order, and the first failure returns before the next file is
  // begun.
  CellValues v;
  if (cell_values(r, t, v, AMESSAGE) != 0) return 1;
  const std::string txt = threshold_file(r, t, ".txt");
  if (suite::write_probability_array(txt, v.value[0], AMESSAGE) != 0) return 1;
  suite::print_written_ok(txt);
  if (write_geotiff_of(r, t, v, AMESSAGE) != 0) return 1;
  return add_zones(r, t, v, zones, summary, AMESSAGE);
}

// The tables and the picture of the whole run.
int write_run_files(const Run& r, const std::vector<SummaryRow>& summary, std::string& AMESSAGE) {
  std::vector<std::string> thresholds, levels;
  for (const Typed& t : r.o.thresholds) thresholds.push_back(t.text);
  for (const Typed& l : r.o.levels) levels.push_back(l.text);

  const std::string summary_file = r.o.outbase + "_summary.csv";
  if (write_summary(summary_file, summary, r.o.confidence.text, r.realizations, r.cell_area,
                    AMESSAGE) != 0) {
    return 1;
  }
  suite::print_written_ok(summary_file);

  const std::string convergence_file = r.o.outbase + "_convergence.csv";
  const ConvergenceTracker& tracker = r.tally.convergence();
  if (write_convergence(convergence_file, thresholds, levels, r.tally.checkpoint_sizes(), tracker,
                        r.cell_area, AMESSAGE) != 0) {
    return 1;
  }
  suite::print_written_ok(convergence_file);

  // The picture draws from the same tracker and checkpoint sizes as the convergence table, so both
  // show the same numbers.
  const std::string picture = r.o.outbase + "_convergence.png";
  ConvergenceSeries series{suite::text_of(r.cd.MODEL_NAME), thresholds, levels,
                           r.tally.checkpoint_sizes(), r.cell_area};
  if (draw_convergence(picture, series, tracker, AMESSAGE) != 0) return 1;
  suite::print_written_ok(picture);
  return 0;
}

// What the run decided before writing anything: the realizations used and
// whether the GIS files get a coordinate reference system.
void report_choices(const Options& o, const Realizations& used) {
  bool said = false;
  // The count is printed only when a window narrows the realizations; without one, all are used.
  if (o.window.given) {
    suite::say(" - " + suite::int_text(static_cast<long long>(used.columns.size())) + " of " +
               suite::int_text(used.NDIM) + " realizations accepted: simulated flow from " +
               o.window.min_text + " to " + o.window.max_text + ".");
    said = true;
  }
  if (o.crs.empty()) {
    suite::say(" - without --crs, the GeoTIFF and GeoPackage files carry no CRS.");
    said = true;
  }
  // A blank line closes the list only when something was printed.
  if (said) suite::say();
}

int map_zones(const Options& o, const std::string& wkt, std::string& AMESSAGE) {
  suite::CaseData cd;
  if (suite::read_case_step(o.casefile, cd, AMESSAGE) != 0) return 1;

  std::vector<double> thresholds, levels;
  for (const Typed& t : o.thresholds) thresholds.push_back(t.value);
  for (const Typed& l : o.levels) levels.push_back(l.value);
  ZoneTally tally;
  Realizations used;
  // Either source fills used and sizes the tally for the same thresholds and levels, so everything
  // below is the same for both.
  if (is_work_folder(o.csvfile)) {
    if (read_work_folder(o.csvfile, o.casefile, cd, o.window, o.allow_missing, thresholds, levels,
                         used, tally, AMESSAGE) != 0) {
      return 1;
    }
  } else {
    suite::CsvFile csv;
    if (suite::CSV_OPEN(csv, o.csvfile, AMESSAGE) != 0 ||
        read_completed_csv(csv, o.casefile, cd, o.window, thresholds, levels, used, tally,
                           AMESSAGE) != 0) {
      return 1;
    }
  }
  suite::say();
  report_choices(o, used);

  // Cell area is the cell width squared, so a width of 10 gives 100; realizations counts only
  // those used, not NDIM.
  const Run r{o,
              cd,
              tally,
              wkt,
              two_sided_z(o.confidence.value),
              static_cast<int32_t>(used.columns.size()),
              cd.GRID_CELL_WIDTH * cd.GRID_CELL_WIDTH};
  const std::string gpkg = o.outbase + ".gpkg";
  ZoneFile zones;
  // The GeoPackage is opened before the first threshold so that each threshold adds its zones to
  // it in turn; on any return of 1 after this, the ZoneFile destructor deletes the unfinished
  // file.
  if (zones.open(gpkg, cd, wkt, AMESSAGE) != 0) return 1;
  std::vector<SummaryRow> summary;
  for (std::size_t t = 0; t < o.thresholds.size(); ++t) {
    if (write_threshold(r, t, zones, summary, AMESSAGE) != 0) return 1;
  }
  if (zones.close(AMESSAGE) != 0) return 1;
  suite::print_written_ok(gpkg);
  return write_run_files(r, summary, AMESSAGE);
}

}  // namespace

int run(int argc, char** argv) {
  // It is held for the whole of run, so its destructor runs on every return path.
  const drawing::ReleaseGraphics release_at_exit;
  suite::print_banner("ZONESTATS");
  Options o;
  std::string AMESSAGE;
  // Code 2 asks for the usage text, and any other nonzero code is a wrong value with a message;
  // both end the run with status 2.
  switch (read_command_line(argc, argv, o, AMESSAGE)) {
    case 0:
      break;
    case 2:
      print_usage();
      return 2;
    default:
      suite::report_error(AMESSAGE);
      return 2;
  }
  // This must be constructed before any GDAL call, because it registers the drivers used and
  // installs the error handler. It is destroyed on return, after map_zones has already closed or
  // removed its ZoneFile.
  const Gdal gdal;
  std::string wkt;
  // Without --crs, wkt stays empty and the GIS files are written without a reference system.
  if (!o.crs.empty() && crs_wkt(o.crs, wkt, AMESSAGE) != 0) {
    suite::report_error(AMESSAGE);
    return 2;
  }
  // The exit status after a fault is whatever report_error returns.
  if (map_zones(o, wkt, AMESSAGE) != 0) return suite::report_error(AMESSAGE);
  return 0;
}

}  // namespace zonestats
