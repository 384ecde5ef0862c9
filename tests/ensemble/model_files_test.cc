#include "ensemble/model_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/casefile.h"
#include "common/console.h"
#include "common/simulation_files.h"
#include "tests/e2e/harness.h"
#include "tests/ensemble/example_models.h"

namespace {

// A realization of the mean values must give QUORLAN's own files, byte for
// byte: the realization files differ from the mean model only by the values.
TEST(RealizationFiles, MeanRealizationReproducesQuorlan) {
  for (const char* model : {"well", "spring"}) {
    SCOPED_TRACE(model);
    e2e::Workdir dir;
    ensemble_test::build_example(dir, model);
    if (HasFatalFailure()) return;

    suite::CaseData cd;
    std::string AMESSAGE;
    {
      suite::FilePtr f = suite::open_file(dir.file("case.bin").string(), "rb");
      ASSERT_TRUE(f);
      ASSERT_EQ(suite::READCASE(f.get(), "case.bin", cd, AMESSAGE), 0) << AMESSAGE;
    }
    ensemble::Manifest m;
    m.model_type = cd.MODEL_TYPE;
    m.NVERT = cd.NVERT;
    m.NACTIVE = cd.NACTIVE;
    std::filesystem::create_directory(dir.file("mean"));
    ASSERT_EQ(ensemble::write_realization_files(dir.file("mean").string(), cd, m,
                                                ensemble::mean_inputs(cd, m), AMESSAGE),
              0)
        << AMESSAGE;

    const std::string name = suite::text_of(cd.MODEL_NAME);
    std::vector<std::string> files = {name + "_k.ref", name + "_por.ref", name + "_init.ref",
                                      name + ".chd"};
    if (cd.MODEL_TYPE == 'w') files.push_back(name + "_well.drn");
    for (const std::string& f : files) {
      SCOPED_TRACE(f);
      EXPECT_EQ(dir.read("mean/" + f), dir.read(f));
    }
  }
}

// The control files a work folder writes: QUORLAN's own with QUORLAN's
// options, and for the options of a work folder exactly QUORLAN's text with
// the exit records left out and the stop travel time among the release
// options.
TEST(RealizationFiles, ControlFilesFollowTheOptions) {
  for (const char* model : {"well", "spring"}) {
    SCOPED_TRACE(model);
    e2e::Workdir dir;
    ensemble_test::build_example(dir, model);
    if (HasFatalFailure()) return;
    suite::CaseData cd;
    std::string AMESSAGE;
    ASSERT_EQ(suite::read_case_file(dir.file("case.bin").string(), cd, AMESSAGE), 0) << AMESSAGE;
    const std::string name = suite::text_of(cd.MODEL_NAME);
    const std::string oc = dir.read(name + "_part.oc");
    const std::string prp = dir.read(name + ".prp");

    const auto quorlan = ensemble::realization_control_files(cd, suite::TrackEvents::all, 0.0);
    ASSERT_EQ(quorlan.size(), 3u);
    EXPECT_EQ(quorlan[0], ensemble::NamedText("mfsim.nam", dir.read("mfsim.nam.part")));
    EXPECT_EQ(quorlan[1], ensemble::NamedText(name + "_part.oc", oc));
    EXPECT_EQ(quorlan[2], ensemble::NamedText(name + ".prp", prp));

    const auto asked =
        ensemble::realization_control_files(cd, suite::TrackEvents::terminate, 36500.0);
    ASSERT_EQ(asked.size(), 3u);
    std::string terminate_only = oc;
    terminate_only.erase(terminate_only.find("  TRACK_EXIT\n"), 13);
    EXPECT_EQ(asked[1].second, terminate_only);
    std::string stopped = prp;
    stopped.insert(stopped.find("END OPTIONS"), "  STOPTRAVELTIME 36500.0000\n");
    EXPECT_EQ(asked[2].second, stopped);
  }
}

}  // namespace
