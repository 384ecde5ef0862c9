#include "mirvoth/driver.h"

#include <cstdint>
#include <string>
#include <vector>

#include "common/casefile.h"
#include "common/console.h"
#include "common/probability_array.h"
#include "common/stochastic_csv.h"
#include "mapping/csvreader.h"
#include "mapping/driver_steps.h"

namespace mirvoth {

namespace {

constexpr std::size_t kThresholdCapacity = 20;

void print_usage() {
  suite::say(" MIRVOTH is run using the command: ");
  suite::say(" MIRVOTH casefile csvfile timethresh arrayfile shapefilebase");
  suite::say();
  suite::say(" where");
  suite::say();
  suite::say("    casefile      is a case file written by QUORLAN,");
  suite::say("    csvfile       is an existing stochastic CSV file,");
  suite::say("    timethresh    is a capture time threshold,");
  suite::say("    arrayfile     is a file for the capture probability array, and");
  suite::say("    shapefilebase is the basename for the capture probability shapefile.");
}

struct CommandLine {
  std::string casefile;
  std::string csvfile;
  std::string arrayfile;
  std::string shapefilebase;
  double TIMETHRESH = 0.0;
};

// False when the command line is not one MIRVOTH can take.
bool read_command_line(int argc, char** argv, CommandLine& cl) {
  if (argc != 6) return false;
  for (int i : {1, 2, 4, 5}) {
    if (!suite::argument_fits(argv[i], suite::FILE_NAME_CAPACITY)) return false;
  }
  if (!suite::argument_fits(argv[3], kThresholdCapacity)) return false;
  if (!suite::first_item_real(argv[3], cl.TIMETHRESH)) return false;
  cl.casefile = suite::trim_right(argv[1]);
  cl.csvfile = suite::trim_right(argv[2]);
  cl.arrayfile = suite::trim_right(argv[4]);
  cl.shapefilebase = argv[5];
  return true;
}

// The fraction of realizations with a computed travel time within the
// threshold, for the row of one active cell; false when no time of the row
// was computed.
bool cell_probability(const double* t, int32_t NDIM, double TIMETHRESH, double& probability) {
  int64_t NVALID = 0, NCAPT = 0;
  for (int32_t i = 0; i < NDIM; ++i) {
    // A time that is not a number fails this test too.
    if (t[i] < suite::kNotComputed) {
      ++NVALID;
      if (t[i] <= TIMETHRESH) ++NCAPT;
    }
  }
  if (NVALID == 0) return false;
  probability = static_cast<double>(NCAPT) / static_cast<double>(NVALID);
  return true;
}

// Skips everything before the travel-time block, then reads it one row per
// active cell, in grid order, and turns each row into the cell's capture
// probability; inactive cells stay 0. Only one row is held at a time: the
// header's realization count and the case's active-cell count would
// otherwise size an array of their product before a single row has shown
// that the file holds it. A cell without any computed time is reported once
// the whole file has read well, as reading faults come first.
int read_travel_times(suite::CsvFile& csv, const suite::CaseData& cd, int32_t NDIM,
                      double TIMETHRESH, std::vector<double>& PROBABILITY, std::string& AMESSAGE) {
  std::vector<double> TIME;
  if (!suite::allocate(TIME, static_cast<uint64_t>(NDIM), 0.0)) {
    AMESSAGE = "Memory allocation error.";
    return 1;
  }
  const int64_t before = suite::stochastic_csv_layout(cd).rows_before_travel_times();
  if (before > 0 && suite::CSV_SKIPROWS(csv, before, AMESSAGE) != 0) return 1;
  bool computed = true;
  for (std::size_t cell = 0; cell < cd.IDOMAIN.size(); ++cell) {
    if (cd.IDOMAIN[cell] == 0) continue;
    if (suite::CSV_READROW(csv, NDIM, TIME.data(), suite::CsvRows::travel_times, AMESSAGE) != 0) {
      return 1;
    }
    if (computed) computed = cell_probability(TIME.data(), NDIM, TIMETHRESH, PROBABILITY[cell]);
  }
  suite::CSV_CLOSE(csv);
  if (!computed) {
    AMESSAGE =
        "Probabilities cannot be calculated as travel times have not been computed for at "
        "least one model cell.";
    return 1;
  }
  return 0;
}

int map_probability(const CommandLine& cl, std::string& AMESSAGE) {
  suite::CaseData cd;
  if (suite::read_case_step(cl.casefile, cd, AMESSAGE) != 0) return 1;

  suite::CsvFile csv;
  std::vector<double> PROBABILITY;
  if (suite::CSV_OPEN(csv, cl.csvfile, AMESSAGE) != 0 ||
      read_probabilities(csv, cd, cl.TIMETHRESH, PROBABILITY, AMESSAGE) != 0) {
    return 1;
  }

  if (suite::write_probability_array(cl.arrayfile, PROBABILITY, AMESSAGE) != 0) return 1;
  suite::say();
  suite::print_written_ok(cl.arrayfile);

  return suite::write_shapefile_step(cd, 1, PROBABILITY.data(), {"probability"}, cl.shapefilebase,
                                     false, AMESSAGE);
}

}  // namespace

int read_probabilities(suite::CsvFile& csv, const suite::CaseData& cd, double TIMETHRESH,
                       std::vector<double>& PROBABILITY, std::string& AMESSAGE) {
  int32_t NDIM = 0;
  if (suite::CSV_READHEADER(csv, NDIM, AMESSAGE) != 0) return 1;
  if (!suite::allocate(PROBABILITY, cd.IDOMAIN.size(), 0.0)) {
    AMESSAGE = "Memory allocation error.";
    return 1;
  }
  return read_travel_times(csv, cd, NDIM, TIMETHRESH, PROBABILITY, AMESSAGE);
}

int run(int argc, char** argv) {
  suite::print_banner("MIRVOTH");
  CommandLine cl;
  if (!read_command_line(argc, argv, cl)) {
    print_usage();
    return 0;
  }
  if (cl.TIMETHRESH <= 0.0) {
    return suite::report_error(
        "The time threshold supplied on the command line must be greater than zero.");
  }
  std::string AMESSAGE;
  if (map_probability(cl, AMESSAGE) != 0) return suite::report_error(AMESSAGE);
  return 0;
}

}  // namespace mirvoth
