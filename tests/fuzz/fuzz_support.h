// What every fuzz target shares: the input as a read-only stream in memory
// (no file system between the fuzzer and the reader, tens of times faster),
// a scratch folder for the files a target writes, and a quiet screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/casefile.h"
#include "common/console.h"
#include "tests/mapping/small_case.h"

namespace fuzz {

// The bytes as a stream open for binary reading, read in place: they must
// outlive the stream. Aborts if the C library cannot make one, as the target
// would then test nothing.
suite::FilePtr memory_stream(const uint8_t* data, std::size_t size);
suite::FilePtr memory_stream(const std::string& bytes);

// Creates (or replaces) the named file in the current folder with the bytes,
// for readers that take only a file name. Aborts if it cannot.
void write_file(const std::string& name, const uint8_t* data, std::size_t size);

// A property every input must keep; a broken one is a finding.
void require(bool holds);

// Moves into a fresh scratch folder (under TMPDIR) and sends the programs'
// screen output to /dev/null. Call once, from LLVMFuzzerInitialize.
void enter_scratch_folder();

}  // namespace fuzz
