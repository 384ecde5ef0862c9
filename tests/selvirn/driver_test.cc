#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/casefile.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/small_disk.h"
#include "tests/selvirn/track_bytes.h"

namespace {

namespace fs = std::filesystem;
using namespace selvirn_test;

const std::string kUsage = e2e::screen({
    " SELVIRN is run using the command: ",
    " SELVIRN casefile shapefilebase",
    "",
    " where",
    "",
    "    casefile      is a case file written by DAKOMPER,",
    "    shapefilebase is the basename for a particle track shapefile.",
    "",
    "    The particle track is that currently recorded in the binary MF6 PRT output file.",
});

// A well model of three rows and four columns, all cells active, well in
// row 2, column 3 (cell 7), grid origin (1000, 4000).
suite::CaseData small_case(std::string_view model_name = "wellmodel") {
  suite::CaseData cd;
  cd.MODEL_TYPE = 'w';
  suite::set_text(cd.MODEL_NAME, model_name);
  cd.NVERT = 0;
  cd.NCHD = 0;
  cd.NROW = 3;
  cd.NCOL = 4;
  cd.NACTIVE = 12;
  cd.FEATURE_ROW = 2;
  cd.FEATURE_COL = 3;
  cd.XORIGIN = 1000.0;
  cd.YORIGIN = 4000.0;
  // Centres in grid coordinates, as the case data place the cells.
  cd.GRID_CELL_WIDTH = 10.0;
  cd.GRID_YTOP = 30.0;
  cd.IDOMAIN.assign(12, 1);
  cd.IVERTARRAY.assign(12, 0);
  cd.XC = {5, 15, 25, 35};
  cd.YC = {25, 15, 5};
  return cd;
}

void write_case(const e2e::Workdir& dir, const suite::CaseData& cd) {
  ASSERT_EQ(suite::write_case_file(dir.file("case.bin").string(), cd), 0);
}

// Particle 1 ends in the well's cell, particle 2 passes it and ends in a
// boundary cell, particle 3 stops at once where it was released.
const std::vector<TrackRecord> kTracks = {
    {1, 5, 1, 5.5, 20.0},  {1, 6, 1, 12.0, 15.0}, {1, 7, 3, 25.0, 15.0},
    {2, 7, 1, 22.0, 14.0}, {2, 8, 3, 35.0, 13.0}, {3, 12, 3, 35.0, 5.0},
};

std::string counts_screen(int npart, int nmin, int nmax) {
  return e2e::screen({
      " Number of particles                       = " + std::to_string(npart),
      " Minimum vertices in a particle trajectory = " + std::to_string(nmin),
      " Maximum vertices in a particle trajectory = " + std::to_string(nmax),
  });
}

std::string read_screen(std::string_view trackfile = "wellmodel_part.bin") {
  return e2e::screen({" - reading file case.bin...", " - file case.bin read ok.", "",
                      " - reading file " + std::string(trackfile) + "...",
                      " - file " + std::string(trackfile) + " read ok.", ""});
}

TEST(SelvirnCommandLine, WrongArgumentsPrintUsageAndTouchNothing) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"case.bin"},
      {"case.bin", "tracks", "extra"},
      {std::string(257, 'c'), "tracks"},
      {"case.bin", std::string(257, 't')},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.size());
    e2e::Workdir dir;
    write_case(dir, small_case());
    dir.write("wellmodel_part.bin", track_file(kTracks));
    const auto r = dir.run("selvirn", args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, e2e::banner("SELVIRN") + kUsage);
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"case.bin", "wellmodel_part.bin"}));
  }
}

TEST(SelvirnRun, MapsTracksWithOriginAndLabels) {
  e2e::Workdir dir;
  write_case(dir, small_case());
  dir.write("wellmodel_part.bin", track_file(kTracks));
  const auto r = dir.run("selvirn", {"case.bin", "tracks"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            e2e::banner("SELVIRN") + read_screen() + counts_screen(3, 1, 3) +
                e2e::screen({"", " - file tracks.shp written ok.", " - file tracks.shx written ok.",
                             " - file tracks.dbf written ok."}));
  EXPECT_EQ(r.err, "");

  const std::string shp = dir.read("tracks.shp");
  // 50 + (4 + 24 + 24) + (4 + 24 + 16) + (4 + 24 + 16) words.
  ASSERT_EQ(shp.size(), 2u * 190u);
  EXPECT_EQ(read_be32(shp, 24), 190);
  // Box of all vertices, shifted by the origin.
  EXPECT_EQ(read_le64(shp, 36), 1005.5);
  EXPECT_EQ(read_le64(shp, 44), 4005.0);
  EXPECT_EQ(read_le64(shp, 52), 1035.0);
  EXPECT_EQ(read_le64(shp, 60), 4020.0);
  // First record: three points from (1005.5, 4020).
  EXPECT_EQ(read_le32(shp, 100 + 48), 3);
  EXPECT_EQ(read_le64(shp, 100 + 56), 1005.5);
  EXPECT_EQ(read_le64(shp, 100 + 64), 4020.0);
  // Third record: the one vertex twice.
  const std::size_t rec3 = 100 + 2 * (4 + 48) + 2 * (4 + 40);
  EXPECT_EQ(read_be32(shp, rec3), 3);
  EXPECT_EQ(read_le32(shp, rec3 + 48), 2);
  EXPECT_EQ(shp.substr(rec3 + 56, 16), le64(1035.0) + le64(4005.0));
  EXPECT_EQ(shp.substr(rec3 + 72, 16), le64(1035.0) + le64(4005.0));

  const std::string dbf = dir.read("tracks.dbf");
  EXPECT_EQ(dbf.substr(65), "           1           0           0\x1A");
}

TEST(SelvirnRun, ShapefileBaseNames) {
  const struct {
    const char* arg;
    const char* base;
  } cases[] = {
      {"tracks.shp", "tracks"},
      {"tracks.DBF", "tracks"},
      {"tracks.Shx", "tracks"},
      {"run.7", "run.7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    e2e::Workdir dir;
    write_case(dir, small_case());
    dir.write("wellmodel_part.bin", track_file(kTracks));
    const auto r = dir.run("selvirn", {"case.bin", c.arg});
    EXPECT_EQ(r.status, 0);
    const std::string base = c.base;
    EXPECT_EQ(r.out, e2e::banner("SELVIRN") + read_screen() + counts_screen(3, 1, 3) +
                         e2e::screen({"", " - file " + base + ".shp written ok.",
                                      " - file " + base + ".shx written ok.",
                                      " - file " + base + ".dbf written ok."}));
    EXPECT_TRUE(dir.exists(base + ".shp") && dir.exists(base + ".shx") &&
                dir.exists(base + ".dbf"));
  }
}

TEST(SelvirnRun, Failures) {
  suite::CaseData other_version = small_case();
  other_version.VERSION = {'2', '.', '1', '0', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  const struct {
    const char* name;
    bool write_case_file;
    suite::CaseData cd;
    const char* trackfile;  // name the track file is written under, or none
    std::string tracks;
    std::string shapefilebase;
    std::string screen;  // after the banner
  } cases[] = {
      {"no case file", false, small_case(), nullptr, "", "tracks",
       e2e::screen({" - reading file case.bin...", "", " Cannot open file case.bin."})},
      {"case file of another version", true, other_version, nullptr, "", "tracks",
       e2e::screen({" - reading file case.bin...", "",
                    " Version number for QUORLAN that wrote case file case.bin differs from that ",
                    "   of this program."})},
      {"no track file", true, small_case(), nullptr, "", "tracks",
       e2e::screen({" - reading file case.bin...", " - file case.bin read ok.", "",
                    " - reading file wellmodel_part.bin...", "",
                    " Cannot open file wellmodel_part.bin to read particle tracks."})},
      {"track file of another model", true, small_case("springmodel"), "wellmodel_part.bin",
       track_file(kTracks), "tracks",
       e2e::screen({" - reading file case.bin...", " - file case.bin read ok.", "",
                    " - reading file springmodel_part.bin...", "",
                    " Cannot open file springmodel_part.bin to read particle tracks."})},
      // The model name comes from the case file; it must not lead out of the
      // current folder, even where the file it names exists.
      {"model name leading out of the folder", true, small_case("../wellmodel"),
       "../wellmodel_part.bin", track_file(kTracks), "tracks",
       e2e::screen({" - reading file case.bin...", " - file case.bin read ok.", "",
                    " - reading file ../wellmodel_part.bin...", "",
                    " Cannot open file ../wellmodel_part.bin to read particle tracks."})},
      {"empty track file", true, small_case(), "wellmodel_part.bin", "", "tracks",
       read_screen() + counts_screen(0, 0, 0) +
           e2e::screen({" CREATE_PARTICLE_SHAPEFILE error: NLINE must be positive.", "",
                        " Error encountered in writing shapefile."})},
      {"base name that is only an extension", true, small_case(), "wellmodel_part.bin",
       track_file(kTracks), ".dbf",
       read_screen() + counts_screen(3, 1, 3) +
           e2e::screen({" CREATE_PARTICLE_SHAPEFILE error: SHAPEFILEBASE has no name, only an "
                        "extension.",
                        "", " Error encountered in writing shapefile."})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::Workdir dir;
    if (c.write_case_file) write_case(dir, c.cd);
    if (c.trackfile != nullptr) dir.write(c.trackfile, c.tracks);
    const auto before = dir.files();
    const auto r = dir.run("selvirn", {"case.bin", c.shapefilebase});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, e2e::banner("SELVIRN") + c.screen);
    EXPECT_EQ(dir.files(), before);
  }
}

// A track file in which one particle has 65537 records and 65536 more have
// one each (15.7 MB): vertex arrays padded to the longest track would need
// 65537 x 65537 slots, 2 x 34 GB. Kept one after another they need 2 MB, so
// the run fits a memory limit of 1 GB and maps every track.
// A disk that fills up while the shapefile is written: the message names the
// file and the system's reason before the closing line, and no file of the
// set is left for a reader to take as whole.
TEST(SelvirnRun, FullDisk) {
  e2e::Workdir dir;
  write_case(dir, small_case());
  dir.write("wellmodel_part.bin", track_file(kTracks));
  e2e::SmallDisk disk(dir.file("disk"));
  if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
  // A page each for the .shp and the .shx; none for the .dbf.
  ASSERT_TRUE(disk.leave_free(2 * e2e::SmallDisk::kPage));
  const auto r = dir.run("selvirn", {"case.bin", "disk/tracks"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, e2e::banner("SELVIRN") + read_screen() + counts_screen(3, 1, 3) +
                       e2e::screen({" CREATE_PARTICLE_SHAPEFILE error: cannot write .dbf output "
                                    "file disk/tracks.dbf: No space left on device.",
                                    "", " Error encountered in writing shapefile."}));
  EXPECT_EQ(disk.files(), std::vector<std::string>{"filler"});
}

TEST(SelvirnRun, LongTrackAmongShortOnesFitsInMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer cannot run under a memory limit";
#else
  e2e::Workdir dir;
  write_case(dir, small_case());
  const int n = 65537;
  std::string bytes;
  bytes.reserve(2u * n * 120u);
  const std::string first = track_record({1, 1, 1, 0.0, 0.0});
  for (int i = 0; i < n; ++i) bytes += first;
  for (int p = 2; p <= n; ++p) bytes += track_record({p, 1, 3, 0.0, 0.0});
  dir.write("wellmodel_part.bin", bytes);
  const auto r = dir.run_tool("/bin/sh", {"-c", "ulimit -v 1000000 && exec \"$0\" \"$@\"",
                                          e2e::program_path("selvirn"), "case.bin", "tracks"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            e2e::banner("SELVIRN") + read_screen() + counts_screen(n, 1, n) +
                e2e::screen({"", " - file tracks.shp written ok.", " - file tracks.shx written ok.",
                             " - file tracks.dbf written ok."}));
  // One index record per track; the long track's record holds all its points.
  EXPECT_EQ(dir.read("tracks.shx").size(), 100u + 8u * n);
  EXPECT_EQ(dir.read("tracks.shp").size(),
            100u + 2u * (28u + 8u * n) + (n - 1u) * 2u * (28u + 16u));
#endif
}

}  // namespace
