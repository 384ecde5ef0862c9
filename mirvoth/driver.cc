#include "mirvoth/driver.h"

#include <cstdint>
#include <memory>
#include <new>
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

// Travel times from this value up mark a cell whose particle time was not
// computed in that realization.
constexpr double kNotComputed = 1.1e40;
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

// Skips everything before the travel-time block and reads the block into
// TIME, one row of NDIM values per active cell.
int read_travel_times(suite::CsvFile& csv, const suite::CaseData& cd, int32_t NDIM, double* TIME,
                      std::string& AMESSAGE) {
  const int64_t active = cd.NACTIVE;
  const int64_t before = suite::stochastic_csv_layout(cd).rows_before_travel_times();
  if (before > 0 && suite::CSV_SKIPROWS(csv, before, AMESSAGE) != 0) return 1;
  for (int64_t q = 0; q < active; ++q) {
    if (suite::CSV_READROW(csv, NDIM, TIME + q * NDIM, suite::CsvRows::travel_times, AMESSAGE) !=
        0) {
      return 1;
    }
  }
  suite::CSV_CLOSE(csv);
  return 0;
}

// The fraction of realizations with a computed travel time within the
// threshold, cell by cell in grid order; inactive cells stay 0.
int capture_probability(const suite::CaseData& cd, int32_t NDIM, const double* TIME,
                        double TIMETHRESH, std::vector<double>& PROBABILITY,
                        std::string& AMESSAGE) {
  const double* t = TIME;
  for (std::size_t cell = 0; cell < cd.IDOMAIN.size(); ++cell) {
    if (cd.IDOMAIN[cell] == 0) continue;
    int64_t NVALID = 0, NCAPT = 0;
    for (int32_t i = 0; i < NDIM; ++i) {
      // A time that is not a number fails this test too.
      if (t[i] < kNotComputed) {
        ++NVALID;
        if (t[i] <= TIMETHRESH) ++NCAPT;
      }
    }
    if (NVALID == 0) {
      AMESSAGE =
          "Probabilities cannot be calculated as travel times have not been computed for at "
          "least one model cell.";
      return 1;
    }
    PROBABILITY[cell] = static_cast<double>(NCAPT) / static_cast<double>(NVALID);
    t += NDIM;
  }
  return 0;
}

int map_probability(const CommandLine& cl, std::string& AMESSAGE) {
  suite::CaseData cd;
  if (suite::read_case_step(cl.casefile, cd, AMESSAGE) != 0) return 1;

  suite::CsvFile csv;
  int32_t NDIM = 0;
  if (suite::CSV_OPEN(csv, cl.csvfile, AMESSAGE) != 0 ||
      suite::CSV_READHEADER(csv, NDIM, AMESSAGE) != 0) {
    return 1;
  }

  // TIME is filled row by row from the file, so it is not cleared first.
  std::unique_ptr<double[]> TIME;
  std::vector<double> PROBABILITY;
  try {
    TIME = std::make_unique_for_overwrite<double[]>(static_cast<std::size_t>(cd.NACTIVE) *
                                                    static_cast<std::size_t>(NDIM));
  } catch (const std::bad_alloc&) {
    AMESSAGE = "Memory allocation error.";
    return 1;
  }
  if (!suite::allocate(PROBABILITY, cd.IDOMAIN.size(), 0.0)) {
    AMESSAGE = "Memory allocation error.";
    return 1;
  }

  if (read_travel_times(csv, cd, NDIM, TIME.get(), AMESSAGE) != 0) return 1;
  if (capture_probability(cd, NDIM, TIME.get(), cl.TIMETHRESH, PROBABILITY, AMESSAGE) != 0) {
    return 1;
  }
  TIME.reset();

  if (suite::write_probability_array(cl.arrayfile, PROBABILITY, AMESSAGE) != 0) return 1;
  suite::say();
  suite::print_written_ok(cl.arrayfile);

  return suite::write_shapefile_step(cd, 1, PROBABILITY.data(), {"probability"},
                                     cl.shapefilebase, false, AMESSAGE);
}

}  // namespace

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
