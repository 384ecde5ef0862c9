// The grid and writer stages on the sample problems, filled by hand, against
// the MODFLOW 6 input files of the sample runs, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "quorlan/flow_writer.h"
#include "quorlan/grid.h"
#include "quorlan/prt_writer.h"
#include "tests/e2e/harness.h"
#include "tests/quorlan/hand_states.h"

namespace {

namespace fs = std::filesystem;
using quorlan::QuorlanState;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// What MODFLOW 6 wrote when it ran, and the control file; everything else in
// a sample folder is what QUORLAN writes.
bool written_by_modflow_or_user(const std::string& name) {
  for (const char* tail : {".lst", ".hds", ".csv", "_part.bin", ".hdr"}) {
    const std::string t = tail;
    if (name.size() >= t.size() && name.compare(name.size() - t.size(), t.size(), t) == 0) {
      return true;
    }
  }
  return name == "control.txt";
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

// Runs every stage from the grid on, as the driver does, and returns the
// screen output.
std::string run_from_grid(QuorlanState& st, const e2e::Workdir& dir) {
  quorlan_test::InDirectory in(dir.path());
  std::string AMESSAGE;
  testing::internal::CaptureStdout();
  const bool ok = quorlan::build_grid(st, AMESSAGE) == 0 &&
                  quorlan::write_model_files(st, AMESSAGE) == 0 &&
                  quorlan::write_case_file(st, AMESSAGE) == 0;
  if (ok) quorlan::print_closing_instructions(st);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(ok) << AMESSAGE;
  return out;
}

void expect_same_files(const e2e::Workdir& dir, const fs::path& folder) {
  const std::vector<std::string> expected = quorlan_files(folder);
  EXPECT_EQ(dir.files(), expected);
  for (const std::string& name : expected) {
    SCOPED_TRACE(name);
    if (!dir.exists(name)) continue;
    const std::string want = read_file(folder / name);
    const std::string got = dir.read(name);
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want) << "first difference at byte "
                             << std::mismatch(got.begin(), got.end(), want.begin(), want.end())
                                        .first -
                                    got.begin();
  }
}

TEST(SampleModels, WellModelMatchesTheSampleRunInputs) {
  const fs::path fixtures = e2e::mf6_fixtures();
  if (fixtures.empty()) GTEST_SKIP() << "MODFLOW 6 sample runs not available";
  QuorlanState st = quorlan_test::sample_well();
  e2e::Workdir dir;
  const std::string out = run_from_grid(st, dir);
  EXPECT_EQ(out, e2e::screen({
                     "",
                     " Some model grid specifications:-",
                     "   Number of rows         = 39",
                     "   Number of columns      = 48",
                     "   Number of active cells = 1284",
                     "",
                     " - file wellmodel.spc written ok.",
                     " - file wellmodel_idomain.inf written ok.",
                     " - file mfsim.nam written ok.",
                     " - file mfsim.nam.nopart written ok.",
                     " - file mfsim.nam.part written ok.",
                     " - file wellmodel.exg written ok.",
                     " - file wellmodel.tdis written ok.",
                     " - file wellmodel.ims written ok.",
                     " - file wellmodel.ems written ok.",
                     " - file wellmodel.nam written ok.",
                     " - file wellmodel_part.nam written ok.",
                     " - file wellmodel.dis written ok.",
                     " - file wellmodel.npf written ok.",
                     " - file wellmodel_k.ref written ok.",
                     " - file wellmodel_well.drn written ok.",
                     " - file wellmodel_well.drn.obs written ok.",
                     " - file wellmodel.ic written ok.",
                     " - file wellmodel_init.ref written ok.",
                     " - file wellmodel.chd written ok.",
                     " - file wellmodel.oc written ok.",
                     " - file wellmodel.mip written ok.",
                     " - file wellmodel_por.ref written ok.",
                     " - file wellmodel_part.oc written ok.",
                     " - file wellmodel.prp written ok.",
                     " - file case.bin written ok.",
                     "",
                     " Run MODFLOW 6 based on mean heads and mean hydraulic conductivity by typing",
                     " The following command at the screen prompt:",
                     "",
                     "   mf6",
                     "",
                     " See file wellmodel_well.drn.obs.csv for calculated well pumping rate.",
                     "",
                 }));
  expect_same_files(dir, fixtures / "well");
}

TEST(SampleModels, SpringModelMatchesTheSampleRunInputs) {
  const fs::path fixtures = e2e::mf6_fixtures();
  if (fixtures.empty()) GTEST_SKIP() << "MODFLOW 6 sample runs not available";
  QuorlanState st = quorlan_test::sample_spring();
  e2e::Workdir dir;
  const std::string out = run_from_grid(st, dir);
  // Spring files take the place of the well files; the rest of the order and
  // the closing lines follow the well model's.
  const std::vector<std::string> lines = e2e::lines_of(out);
  ASSERT_EQ(lines.size(), 39u);
  EXPECT_EQ(lines[3], "   Number of columns      = 51");
  EXPECT_EQ(lines[4], "   Number of active cells = 1519");
  EXPECT_EQ(lines[20], " - file springmodel_spring.chd written ok.");
  EXPECT_EQ(lines[21], " - file springmodel_spring.chd.obs written ok.");
  EXPECT_EQ(lines[37], " See file springmodel_spring.chd.obs.csv for springflow.");
  expect_same_files(dir, fixtures / "spring");
}

}  // namespace
