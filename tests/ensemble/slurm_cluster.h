// Reaching a real Slurm from the tests: whether one answers, and waiting for
// a job to leave the queue. CI starts a private single-node cluster with
// scripts/slurm-cluster.sh and exports SLURM_CONF; without it the tests that
// need Slurm skip, so a user's `ctest` never submits to a real cluster.
#pragma once

#include <filesystem>
#include <string>

#include "tests/e2e/harness.h"

namespace slurm_test {

// Why no Slurm can be used here, or empty when one answers.
std::string unavailable();

// Full path of a Slurm client command on PATH, or empty.
std::string client(const std::string& name);

// The small well model of the MODFLOW 6 fixtures, built by QUORLAN, with
// nreal realizations drawn by FENTISK: case.bin and stoch.csv in dir, and
// the work folder `work` prepared from them for the given mf6 (none when
// empty). Empty, or why it could not be built (the fixtures are missing).
std::string make_study(const e2e::Workdir& dir, int nreal, const std::string& mf6,
                       const std::string& work);

// Prepares one more work folder from the same case and CSV.
void prepare(const e2e::Workdir& dir, const std::string& mf6, const std::string& work);

// Writes a small script and makes it executable: the stand-ins for sbatch,
// MODFLOW 6 and ensemble that the tests run.
void write_executable(const std::filesystem::path& p, const std::string& text);

// Waits until no element of the job is pending, running or completing.
// False when that takes longer than the given seconds.
bool wait_until_gone(const e2e::Workdir& dir, const std::string& job_id, double seconds);

}  // namespace slurm_test
