/*
 * Compares a run directory with a folder of MODFLOW 6 sample files, and builds the expected screen
 * text of a full model run. quorlan_files picks out, sorted, the names in a sample folder that
 * QUORLAN itself writes. expect_same_files requires the run directory to hold exactly those plus
 * any extras, each matching byte for byte. model_screen gives the lines from the grid summary to
 * the closing message, in the order the writers print them.
 */
#include "tests/quorlan/sample_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace quorlan_test {

namespace fs = std::filesystem;

namespace {

// Matches by suffix, so names such as wellmodel.lst or x_part.bin are excluded; a name shorter
// than the suffix is never compared.
bool written_by_modflow_or_user(const std::string& name) {
  for (const std::string tail : {".lst", ".hds", ".csv", "_part.bin", ".hdr"}) {
    if (name.size() >= tail.size() &&
        name.compare(name.size() - tail.size(), tail.size(), tail) == 0) {
      return true;
    }
  }
  return name == "control.txt";
}

}  // namespace

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> quorlan_files(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename();
    if (!written_by_modflow_or_user(name)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

void expect_same_files(const e2e::Workdir& dir, const fs::path& folder,
                       const std::vector<std::string>& extra) {
  const std::vector<std::string> expected = quorlan_files(folder);
  std::vector<std::string> present = expected;
  present.insert(present.end(), extra.begin(), extra.end());
  std::sort(present.begin(), present.end());
  EXPECT_EQ(dir.files(), present);
  for (const std::string& name : expected) {
    SCOPED_TRACE(name);
    // A missing file has already failed the listing comparison above, so it is not read.
    if (!dir.exists(name)) continue;
    const std::string want = read_file(folder / name);
    const std::string got = dir.read(name);
    // When one file is a prefix of the other, mismatch stops at the shorter end, so the reported
    // byte equals the shorter size.
    EXPECT_TRUE(got == want)
        << "sizes " << got.size() << " and " << want.size() << ", first difference at byte "
        << (std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin());
  }
}

// feature, such as "_well.drn", adds that file and its .obs between _k.ref and .ic. case.bin is
// always the last file listed, and closing ends with two newlines.
std::string model_screen(const std::string& model, const std::vector<std::string>& grid,
                         const std::string& feature, const std::string& closing) {
  std::string s = "\n Some model grid specifications:-\n";
  for (const std::string& l : grid) s += l + "\n";
  s += "\n";
  auto written = [&s](const std::string& file) { s += " - file " + file + " written ok.\n"; };
  written(model + ".spc");
  written(model + "_idomain.inf");
  for (const char* f : {"mfsim.nam", "mfsim.nam.nopart", "mfsim.nam.part"}) written(f);
  for (const char* f :
       {".exg", ".tdis", ".ims", ".ems", ".nam", "_part.nam", ".dis", ".npf", "_k.ref"}) {
    written(model + f);
  }
  written(model + feature);
  written(model + feature + ".obs");
  for (const char* f :
       {".ic", "_init.ref", ".chd", ".oc", ".mip", "_por.ref", "_part.oc", ".prp"}) {
    written(model + f);
  }
  written("case.bin");
  s += e2e::screen({
      "",
      " Run MODFLOW 6 based on mean heads and mean hydraulic conductivity by typing",
      " The following command at the screen prompt:",
      "",
      "   mf6",
      "",
  });
  return s + closing + "\n\n";
}

}  // namespace quorlan_test
