// Inputs and independent readers shared by the tests of the mapping programs:
// a small case file, a stochastic CSV file in the layout of the real ones, a
// plain dBASE reader, and the two outside shapefile readers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/casefile.h"
#include "tests/e2e/harness.h"
#include "tests/mapping/small_case.h"

namespace mapfix {

// Writes the case data as a case file into the run directory.
void write_case(const e2e::Workdir& dir, std::string_view name, const suite::CaseData& cd);

// Copies the case file of a sample study ("well" or "spring") into the run
// directory as case.bin and reads it into cd. False when it cannot be read.
bool copy_sample_case(const e2e::Workdir& dir, const std::string& model, suite::CaseData& cd);

// Global numbers of the active cells, in grid order.
std::vector<int> active_cells(const suite::CaseData& cd);

// A stochastic CSV file as the generator writes it, with realizations
// numbered 1 to nreal: head rows, conductivity rows with the value
// cell * 100 + r, porosity rows with cell / 100 + r / 1000, then the closing
// rows of the model type.
std::string stoch_csv(const suite::CaseData& cd, int nreal);

// A dBASE table as any reader sees it.
struct Dbf {
  int version = 0;
  int date[3] = {0, 0, 0};
  long records = 0;
  int header_length = 0;
  int record_length = 0;
  std::vector<std::string> names;
  std::vector<std::string> types;              // one letter, length and decimals, e.g. "N19.8"
  std::vector<std::vector<std::string>> rows;  // field texts as stored
  bool terminated = false;                     // header terminator and end-of-file marker present
};
Dbf read_dbf(const std::string& bytes);

// Lines printed by pyshp for the shapefile {base}.shp: "TYPE n", "FIELDS a b",
// "COUNT n", then per feature "SHAPE x,y x,y ..." and "RECORD v v ...".
// Python warnings are turned into errors. Status -1 when pyshp is missing.
e2e::RunResult pyshp_dump(const e2e::Workdir& dir, const std::string& base);

// ogrinfo's feature listing of {base}.shp. Status -1 when ogrinfo is missing.
e2e::RunResult ogrinfo_dump(const e2e::Workdir& dir, const std::string& base);

}  // namespace mapfix
