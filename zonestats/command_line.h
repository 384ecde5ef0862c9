// ZONESTATS' command line: the three files, the options, and the check of
// every value before any file is read.
#pragma once

#include <string>
#include <vector>

#include "zonestats/csv_source.h"

namespace zonestats {

// A number of the command line with the text it was typed as: thresholds
// name the output files and levels the table columns as the user wrote
// them.
struct Typed {
  double value = 0.0;
  std::string text;
};

struct Options {
  std::string casefile;
  std::string csvfile;  // a completed CSV file, or an ensemble's work folder
  std::string outbase;
  std::vector<Typed> thresholds;  // in the order given
  std::vector<Typed> levels;      // ascending
  Typed confidence{0.95, "0.95"};
  FlowWindow window;
  bool allow_missing =
      false;        // a work folder's realizations without a result count as not computed
  std::string crs;  // as given; empty when none
};

// Prints the usage text.
void print_usage();

// Whether the second file of the command line names a work folder rather
// than a completed CSV file: a folder.
bool is_work_folder(const std::string& name);

// Reads the command line. Returns 0; 2 after printing the usage text when
// its shape is wrong (a file missing, an unknown option, an option without
// its value, no --thresholds); 1 with the reason in AMESSAGE when a value is
// wrong, an option is repeated, or --allow-missing is given with a CSV file.
int read_command_line(int argc, char** argv, Options& o, std::string& AMESSAGE);

}  // namespace zonestats
