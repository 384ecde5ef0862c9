/*
 * Checks fentisk::write_csv on a realization set with varied values in every array. Each run
 * writes to a temporary file and reads the bytes back. Output formatted by 2, 3 or 7 threads must
 * match the single-thread output byte for byte, and a write to a full device must return 1 with
 * the expected message.
 */
#include "fentisk/csv_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "tests/fields/fields_case.h"

namespace {

// A well case with varied values in every array, large enough for several
// output chunks.
struct Filled {
  suite::CaseData cd;
  fields::Realizations rz;
};

// The arrays are sized per realization: K and porosity hold NACTIVE * nreal values, heads NVERT *
// nreal, and flow and drawdown one each. The K exponent -6 + fmod(..., 5) lies in [-6, -1), so K
// spans 1e-6 to 1e-1, and porosity lies in [0.05, 0.45).
Filled filled(int nrow, int ncol, int nreal) {
  Filled f{fields_test::make_case(nrow, ncol, 10.0, 'w'), {}};
  fields::Realizations& rz = f.rz;
  rz.NREAL = nreal;
  rz.NVERT = f.cd.NVERT;
  rz.NACTIVE = f.cd.NACTIVE;
  const std::size_t n = static_cast<std::size_t>(rz.NACTIVE) * nreal;
  rz.KCELLVAL = std::make_unique<double[]>(n);
  rz.PCELLVAL = std::make_unique<double[]>(n);
  for (std::size_t i = 0; i < n; ++i) {
    rz.KCELLVAL[i] = std::pow(10.0, -6.0 + std::fmod(i * 0.61803398875, 5.0));
    rz.PCELLVAL[i] = 0.05 + std::fmod(i * 0.0137, 0.4);
  }
  for (int i = 0; i < rz.NVERT * nreal; ++i) rz.HEADVAL.push_back(40.0 + i * 0.001);
  for (int r = 0; r < nreal; ++r) {
    rz.FLOWVAL.push_back(800.0);
    rz.DRAWDOWNVAL.push_back(1.0 + r * 1e-3);
  }
  return f;
}

// After the write the position is at the end, so ftell gives the file size. The rewind is needed
// before fread can read it back.
std::string written(const Filled& f, int threads) {
  std::FILE* tmp = std::tmpfile();
  std::string message;
  EXPECT_EQ(fentisk::write_csv(tmp, "t.csv", f.cd, f.rz, threads, message), 0) << message;
  std::string bytes(static_cast<std::size_t>(std::ftell(tmp)), '\0');
  std::rewind(tmp);
  EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), tmp), bytes.size());
  std::fclose(tmp);
  return bytes;
}

// Chunks formatted by several threads come out in row order.
TEST(CsvWriter, SameBytesForEveryThreadCount) {
  const Filled f = filled(60, 70, 120);  // about 10 MB, three chunks or more
  const std::string one = written(f, 1);
  EXPECT_GT(one.size(), std::size_t{9} << 20);
  EXPECT_EQ(one.substr(0, 14), "Variable,1,2,3");
  // Every realization's flow is 800.0, so the last row ends with two such values.
  EXPECT_EQ(one.substr(one.size() - 22), "800.000000,800.000000\n");
  for (int threads : {2, 3, 7}) {
    SCOPED_TRACE(threads);
    EXPECT_EQ(written(f, threads), one);
  }
}

// A full disk is a failed write, not a written file.
TEST(CsvWriter, FailedWriteIsReported) {
  std::FILE* full = std::fopen("/dev/full", "wb");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  const Filled f = filled(30, 30, 50);
  for (int threads : {1, 2}) {
    std::string message;
    EXPECT_EQ(fentisk::write_csv(full, "out.csv", f.cd, f.rz, threads, message), 1);
    EXPECT_EQ(message, "Cannot write to file out.csv.");
    // Clearing the error flag keeps the first pass's failure from carrying into the second thread
    // count.
    std::clearerr(full);
  }
  std::fclose(full);
}

}  // namespace
