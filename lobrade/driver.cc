/*
 * Maps one property of a range of realizations from a stochastic CSV file onto the grid as a
 * shapefile. run checks the command line, and map_property reads the case data and opens the CSV
 * file. read_selection takes the header and identifiers, picks the realizations and sizes the
 * output, and read_property then skips to the wanted block and fills the array. Each step returns
 * 0, or 1 with its text in AMESSAGE, and run reports that message once. The CSV reads must keep
 * this order: header, identifiers, selection, skipped rows, then block rows.
 */
#include "lobrade/driver.h"

#include <cstdint>
#include <string>
#include <vector>

#include "common/casefile.h"
#include "common/console.h"
#include "common/numfmt.h"
#include "common/stochastic_csv.h"
#include "mapping/csvreader.h"
#include "mapping/driver_steps.h"
#include "mapping/shapefile.h"

namespace lobrade {

namespace {

// Inactive cells keep this value; it is never written anywhere.
constexpr double kNoValue = 1.0e31;
// Width limit for proptype and the two realization numbers; file names get the larger suite
// capacity.
constexpr std::size_t kShortArgument = 20;

void print_usage() {
  suite::say(" LOBRADE is run using the command: ");
  suite::say(" LOBRADE casefile csvfile proptype nreal1 nreal2 shapefilebase");
  suite::say();
  suite::say(" where");
  suite::say();
  suite::say("    casefile      is a case file written by QUORLAN,");
  suite::say("    csvfile       is an existing stochastic CSV file,");
  suite::say("    proptype      is \"k\" or \"por\",");
  suite::say("    nreal1        is the first realization number to record in the shapefile,");
  suite::say("    nreal2        is the last realization number to record in the shapefile, and");
  suite::say("    shapefilebase is the basename for the new shapefile.");
}

struct CommandLine {
  std::string casefile;
  std::string csvfile;
  std::string shapefilebase;
  bool porosity = false;
  int32_t NREAL1 = 0;
  int32_t NREAL2 = 0;
};

// False when the command line is not one LOBRADE can take.
bool read_command_line(int argc, char** argv, CommandLine& cl) {
  // Any other count of arguments leads to the usage text, not an error.
  if (argc != 7) return false;
  for (int i : {1, 2, 6}) {
    if (!suite::argument_fits(argv[i], suite::FILE_NAME_CAPACITY)) return false;
  }
  for (int i : {3, 4, 5}) {
    if (!suite::argument_fits(argv[i], kShortArgument)) return false;
  }
  // Trailing blanks are dropped and case folded, so "POR " and "K" are both accepted.
  std::string PROPTYPE(suite::trim_right(argv[3]));
  suite::LOWCASE(PROPTYPE);
  if (PROPTYPE != "k" && PROPTYPE != "por") return false;
  cl.porosity = PROPTYPE == "por";
  if (!suite::first_item_int(argv[4], cl.NREAL1)) return false;
  if (!suite::first_item_int(argv[5], cl.NREAL2)) return false;
  cl.casefile = suite::trim_right(argv[1]);
  cl.csvfile = suite::trim_right(argv[2]);
  cl.shapefilebase = argv[6];
  return true;
}

// Reads the selected realizations of the mapped block into PROPARRAY, one set
// of NCOL x NROW values per selected realization.
int read_property(suite::CsvFile& csv, const suite::CaseData& cd, bool porosity, int32_t NDIMREAL,
                  int32_t IREAL1, int32_t nselected, std::vector<double>& PROPARRAY,
                  std::string& AMESSAGE) {
  std::vector<double> WORK;
  if (!suite::allocate(WORK, static_cast<uint64_t>(NDIMREAL), 0.0)) {
    AMESSAGE = "Memory allocation error.";
    return 1;
  }
  const suite::StochasticCsvLayout layout = suite::stochastic_csv_layout(cd);
  // The layout derived from the case data gives how many rows precede the conductivity block.
  if (suite::CSV_SKIPROWS(csv, layout.rows_before_conductivity(), AMESSAGE) != 0) return 1;
  // The porosity block follows the conductivity block; its rows are read in
  // full, so a damaged conductivity row is reported even then.
  if (porosity) {
    // The conductivity block holds one row per cell whose IDOMAIN is nonzero, so skipping it takes
    // that many row reads.
    for (int32_t d : cd.IDOMAIN) {
      if (d == 0) continue;
      if (suite::CSV_READROW(csv, NDIMREAL, WORK.data(), suite::CsvRows::general, AMESSAGE) != 0) {
        return 1;
      }
    }
  }
  const std::size_t cells = cd.IDOMAIN.size();
  for (std::size_t cell = 0; cell < cells; ++cell) {
    if (cd.IDOMAIN[cell] == 0) continue;
    if (suite::CSV_READROW(csv, NDIMREAL, WORK.data(), suite::CsvRows::general, AMESSAGE) != 0) {
      return 1;
    }
    for (int32_t w = 0; w < nselected; ++w) {
      // Values are stored realization by realization, with each run as long as the whole grid.
      // With 100 cells, IREAL1 = 3, w = 2 and cell 5, the value goes to index 205 and comes from
      // WORK[4].
      PROPARRAY[static_cast<std::size_t>(w) * cells + cell] = WORK[IREAL1 - 1 + w];
    }
  }
  // This is reached only after every active row has been read; the early returns above leave the
  // file open.
  suite::CSV_CLOSE(csv);
  return 0;
}

int map_property(const CommandLine& cl, std::string& AMESSAGE) {
  suite::CaseData cd;
  // The case data comes first because the CSV layout and IDOMAIN both derive from it.
  if (suite::read_case_step(cl.casefile, cd, AMESSAGE) != 0) return 1;
  suite::CsvFile csv;
  Selection sel;
  // Because of the short-circuit, the selection is read only if the file opened.
  if (suite::CSV_OPEN(csv, cl.csvfile, AMESSAGE) != 0 ||
      read_selection(csv, cd, cl.porosity, cl.NREAL1, cl.NREAL2, sel, AMESSAGE) != 0) {
    return 1;
  }
  return suite::write_shapefile_step(cd, sel.nselected, sel.PROPARRAY.data(), sel.LABEL,
                                     cl.shapefilebase, true, AMESSAGE);
}

}  // namespace

int read_selection(suite::CsvFile& csv, const suite::CaseData& cd, bool porosity, int32_t NREAL1,
                   int32_t NREAL2, Selection& sel, std::string& AMESSAGE) {
  int32_t NDIMREAL = 0;
  std::vector<int32_t> IDREAL;
  int32_t IREAL1 = 0, IREAL2 = 0;
  if (suite::CSV_READHEADER(csv, NDIMREAL, AMESSAGE) != 0 ||
      suite::CSV_READIDS(csv, NDIMREAL, IDREAL, AMESSAGE) != 0 ||
      suite::CSV_SELECT(csv, IDREAL, NREAL1, NREAL2, IREAL1, IREAL2, AMESSAGE) != 0) {
    return 1;
  }
  // CSV_SELECT ensures IREAL2 >= IREAL1, so at least one realization is selected; IREAL1 = 3 and
  // IREAL2 = 7 give 5.
  const int32_t nselected = IREAL2 - IREAL1 + 1;
  // What the shapefile cannot hold is known from the header and the case
  // data: refuse it now rather than after reading a CSV file of gigabytes.
  if (nselected > suite::SHP_MAX_VALUE_SETS) {
    AMESSAGE = suite::int_text(nselected) +
               " realizations are selected; a shapefile's table can "
               "hold at most " +
               suite::int_text(suite::SHP_MAX_VALUE_SETS) + ".";
    return 1;
  }
  if (cd.NACTIVE > suite::SHP_MAX_CELLS) {
    AMESSAGE = "The grid has " + suite::int_text(cd.NACTIVE) +
               " active cells; a shapefile can "
               "hold at most " +
               suite::int_text(suite::SHP_MAX_CELLS) + ".";
    return 1;
  }

  const uint64_t cells = cd.IDOMAIN.size();
  // The array covers every cell, active or not, so inactive cells keep kNoValue. The product is
  // formed in 64 bits so that a large grid times many realizations cannot overflow.
  if (!suite::allocate(sel.PROPARRAY, cells * static_cast<uint64_t>(nselected), kNoValue) ||
      !suite::allocate(sel.LABEL, static_cast<uint64_t>(nselected), std::string())) {
    AMESSAGE = "Memory allocation error.";
    return 1;
  }
  sel.nselected = nselected;
  const char* prefix = porosity ? "preal" : "kreal";
  for (int32_t w = 0; w < nselected; ++w) {
    // Labels use the identifier, not the column position: identifier 12 under porosity gives
    // "preal12".
    sel.LABEL[w] = prefix + suite::int_text(IDREAL[IREAL1 - 1 + w]);
  }
  return read_property(csv, cd, porosity, NDIMREAL, IREAL1, nselected, sel.PROPARRAY, AMESSAGE);
}

int run(int argc, char** argv) {
  suite::print_banner("LOBRADE");
  CommandLine cl;
  if (!read_command_line(argc, argv, cl)) {
    // Printing the usage text counts as a normal exit with status 0.
    print_usage();
    return 0;
  }
  // Equal numbers pass this check and select at most one identifier.
  if (cl.NREAL2 < cl.NREAL1) {
    return suite::report_error(
        "The second realization number must exceed the first in the LOBRADE command line.");
  }
  std::string AMESSAGE;
  // A failure at any depth surfaces here as its single message.
  if (map_property(cl, AMESSAGE) != 0) return suite::report_error(AMESSAGE);
  return 0;
}

}  // namespace lobrade
