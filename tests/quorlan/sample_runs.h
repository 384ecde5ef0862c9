// The MODFLOW 6 sample runs as expectations: which files of a sample folder
// QUORLAN writes, a byte-for-byte comparison with them, and the screen lines
// of a run from the grid report to the closing instructions.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace quorlan_test {

std::string read_file(const std::filesystem::path& p);

// The files of a sample folder that QUORLAN writes (not the control file, not
// what MODFLOW 6 wrote when it ran), sorted.
std::vector<std::string> quorlan_files(const std::filesystem::path& folder);

// dir holds exactly those files, and the given extra ones, and each is equal
// byte for byte to the sample's.
void expect_same_files(const e2e::Workdir& dir, const std::filesystem::path& folder,
                       const std::vector<std::string>& extra = {});

// Screen lines of a run from the grid report on: grid holds the three lines
// of counts; feature is "_well.drn" or "_spring.chd"; closing is the line that
// names the observation file.
std::string model_screen(const std::string& model, const std::vector<std::string>& grid,
                         const std::string& feature, const std::string& closing);

}  // namespace quorlan_test
