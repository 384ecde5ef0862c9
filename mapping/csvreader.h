// Reading side of the stochastic CSV file, shared by LOBRADE and MIRVOTH.
//
// The file has a header line of realization identifiers and then rows of one
// value per realization. Rows are found by position alone: a program works
// out from the case data how many rows precede the block it wants, skips
// them, and reads the block row by row. LOBRADE and MIRVOTH read row names
// and throw them away, never comparing them, so a file completed by another
// program only has to keep the number and order of rows; DRAWMAP asks for
// the names of the rows it draws and checks them.
//
// Value rows are read in free format: items separated by a comma, by blanks,
// or by a comma with blanks around it; reals with or without a point, with an
// exponent written E or D (or as a bare sign, 1.5-3), as read_real reads them;
// NaN and Infinity; integers read as whole numbers; r*value repeats a value r times; a row with too
// few values goes on into the next line. Empty items (two commas in a row) are refused rather than
// left holding whatever the previous row put there.
//
// The file is read as a stream through a large buffer with a hand-made
// tokenizer and std::from_chars, so files of gigabytes go at disk speed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"

namespace suite {

// Which messages a failing row read gives. Rows of either kind take values
// that are not finite, NaN or Infinity in any letter case as FENTISK writes
// them; in MIRVOTH's travel-time block they mark times not computed.
enum class CsvRows {
  general,       // skipped blocks and LOBRADE's property blocks
  travel_times,  // MIRVOTH's travel-time block, with its own messages
};

// An open stochastic CSV file. Fields after `DLINE` belong to the reader.
struct CsvFile {
  std::string name;   // as the user typed it, for messages
  int64_t line = 0;   // number of the line read last; one count per row
  std::string DLINE;  // the header line, at most 50000 characters kept

  FilePtr f;
  std::vector<char> buf;
  std::size_t pos = 0;  // next unread byte in buf
  std::size_t end = 0;  // one past the last byte read into buf
  bool at_eof = false;  // nothing left in the file beyond buf[end]
  bool failed = false;  // the file reported a read error
};

// Prints " - reading CSV file {file}..." and opens the file.
int CSV_OPEN(CsvFile& csv, std::string_view file, std::string& AMESSAGE);

// Makes the already open stream f the file read under the name file, ready
// for the header; prints nothing. CSV_OPEN ends here.
int CSV_ATTACH(CsvFile& csv, std::string_view file, FilePtr f, std::string& AMESSAGE);

// Reads the header line into DLINE and counts the realizations it announces:
// the commas up to its last non-blank character, minus one for the label,
// plus one unless that character is itself a comma. The line counter is 1
// afterwards.
int CSV_READHEADER(CsvFile& csv, int32_t& NDIM, std::string& AMESSAGE);

// Reads the NDIMREAL integer identifiers after the header's label; they must
// increase strictly.
int CSV_READIDS(const CsvFile& csv, int32_t NDIMREAL, std::vector<int32_t>& IDREAL,
                std::string& AMESSAGE);

// Positions (from 1) of the first and last identifier within NREAL1..NREAL2.
int CSV_SELECT(const CsvFile& csv, const std::vector<int32_t>& IDREAL, int32_t NREAL1,
               int32_t NREAL2, int32_t& IREAL1, int32_t& IREAL2, std::string& AMESSAGE);

// Consumes NROWS lines without looking at them; a blank line is a row too.
int CSV_SKIPROWS(CsvFile& csv, int64_t NROWS, std::string& AMESSAGE);

// Reads one row: its name and NDIM values into VALUES. The name is thrown
// away, or left in NAME (without quotes; empty when the row has none) for a
// reader that checks it.
int CSV_READROW(CsvFile& csv, int32_t NDIM, double* VALUES, CsvRows rows, std::string& AMESSAGE,
                std::string* NAME = nullptr);

// Whether anything but blanks and line ends follows the rows read so far:
// a file that holds more rows than its case gives. Reads on to the end of
// the file to find out; a read error counts as more.
bool CSV_MOREROWS(CsvFile& csv);

// Closes the file and prints " - file {file} read ok.".
void CSV_CLOSE(CsvFile& csv);

}  // namespace suite
