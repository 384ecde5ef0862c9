// Reaching a real Slurm from the tests: whether one answers, and waiting for
// a job to leave the queue. CI starts a private single-node cluster with
// scripts/slurm-cluster.sh and exports SLURM_CONF; without it the tests that
// need Slurm skip, so a user's `ctest` never submits to a real cluster.
#pragma once

#include <string>

#include "tests/e2e/harness.h"

namespace slurm_test {

// Why no Slurm can be used here, or empty when one answers.
std::string unavailable();

// Full path of a Slurm client command on PATH, or empty.
std::string client(const std::string& name);

// Waits until no element of the job is pending, running or completing.
// False when that takes longer than the given seconds.
bool wait_until_gone(const e2e::Workdir& dir, const std::string& job_id, double seconds);

}  // namespace slurm_test
