// The stochastic CSV file: one column per realization, one row per quantity.
//
//   Variable,1,2,...            header: the realization numbers
//   head{v},...                 one row per polygon vertex
//   kcell{n},...                conductivity of each active cell (n: global cell number)
//   pcell{n},...                porosity of each active cell
//   drawdown,... obs_wflow,...  well model; obs_sflow,... for a spring model
//
// Values in the general layout with nine significant digits; a line holds at
// most 10000 of them and a longer row continues on the next line, each value
// still preceded by its comma. Lines end with a line feed.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "common/casefile.h"
#include "fentisk/generate.h"

namespace fentisk {

// Writes the whole file to f. Rows are formatted by up to threads threads and
// written in order, so the bytes do not depend on the thread count. Returns 0,
// or 1 with "Cannot write to file {csvfile}." when a write fails or
// "Memory allocation error." when the buffers cannot be had.
int write_csv(std::FILE* f, std::string_view csvfile, const suite::CaseData& cd,
              const Realizations& rz, int threads, std::string& AMESSAGE);

}  // namespace fentisk
