#include "ensemble/model_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/casefile.h"
#include "common/console.h"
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

TEST(RealizationFiles, ParticleRecordsAsked) {
  const std::string quorlan =
      "BEGIN OPTIONS\n  TRACK FILEOUT m_part.bin\n  TRACK_EXIT\n  TRACK_TERMINATE\nEND OPTIONS\n";
  std::string oc = quorlan;
  ASSERT_EQ(ensemble::keep_track_records(oc, ensemble::Tracks::all), 0);
  EXPECT_EQ(oc, quorlan);
  ASSERT_EQ(ensemble::keep_track_records(oc, ensemble::Tracks::terminate), 0);
  EXPECT_EQ(oc, "BEGIN OPTIONS\n  TRACK FILEOUT m_part.bin\n  TRACK_TERMINATE\nEND OPTIONS\n");
  std::string exits_only = "BEGIN OPTIONS\n  TRACK FILEOUT m_part.bin\n  TRACK_EXIT\nEND OPTIONS\n";
  EXPECT_EQ(ensemble::keep_track_records(exits_only, ensemble::Tracks::terminate), 1);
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
