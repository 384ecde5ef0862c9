// The shipped example models, built by QUORLAN in a test's folder.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/harness.h"

namespace ensemble_test {

// Runs QUORLAN on examples/{model}_model.ctl ("well" or "spring") in dir,
// writing case.bin and the MODFLOW 6 files.
inline void build_example(const e2e::Workdir& dir, const std::string& model) {
  const std::string control = model + "_model.ctl";
  dir.copy_in(e2e::examples_dir() / control);
  ASSERT_EQ(dir.run("quorlan", {control, "case.bin"}).status, 0);
}

}  // namespace ensemble_test
