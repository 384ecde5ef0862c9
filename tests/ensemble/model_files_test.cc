#include "ensemble/model_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/casefile.h"
#include "common/console.h"
#include "tests/e2e/harness.h"

namespace {

// A realization of the mean values must give QUORLAN's own files, byte for
// byte: the realization files differ from the mean model only by the values.
TEST(RealizationFiles, MeanRealizationReproducesQuorlan) {
  for (const char* model : {"well", "spring"}) {
    SCOPED_TRACE(model);
    e2e::Workdir dir;
    const std::string control = std::string(model) + "_model.ctl";
    dir.copy_in(e2e::examples_dir() / control);
    ASSERT_EQ(dir.run("quorlan", {control, "case.bin"}).status, 0);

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

TEST(RealizationFiles, StopTravelTimeJoinsTheOptions) {
  std::string prp = "BEGIN OPTIONS\n  EXTEND_TRACKING\nEND OPTIONS\n\nBEGIN DIMENSIONS\n";
  ASSERT_EQ(ensemble::add_stop_travel_time(prp, 36500.0), 0);
  EXPECT_EQ(prp,
            "BEGIN OPTIONS\n  EXTEND_TRACKING\n  STOPTRAVELTIME 36500.0000\nEND OPTIONS\n\n"
            "BEGIN DIMENSIONS\n");
  std::string none = "BEGIN DIMENSIONS\n";
  EXPECT_EQ(ensemble::add_stop_travel_time(none, 1.0), 1);
}

}  // namespace
