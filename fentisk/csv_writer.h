// Writing FENTISK's part of the stochastic CSV file (common/stochastic_csv.h
// lays the file out): the header, the vertex heads, the conductivity and
// porosity of every active cell and the well's or spring's closing rows.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "common/casefile.h"
#include "fields/generate.h"

namespace fentisk {

// Writes the whole file to f. Rows are formatted by up to threads threads and
// written in order, so the bytes do not depend on the thread count. Returns 0,
// or 1 with "Cannot write to file {csvfile}." when a write fails or
// "Memory allocation error." when the buffers cannot be had.
int write_csv(std::FILE* f, std::string_view csvfile, const suite::CaseData& cd,
              const fields::Realizations& rz, int threads, std::string& AMESSAGE);

}  // namespace fentisk
