// SELVIRN on the track files that MODFLOW 6 wrote for the two sample models,
// checked against the records decoded here and against two independent
// shapefile readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/selvirn/track_bytes.h"

namespace {

using namespace selvirn_test;

// Expected results of one sample folder. npart, nmin and nmax must match SELVIRN's three screen
// counts, and captured is the number of decoded tracks labelled 1. feature_cell is compared with
// the 32-bit field at offset 24 of each record, and xorigin and yorigin are added to every decoded
// coordinate.
struct SampleRun {
  const char* folder;
  const char* model;
  int npart, nmin, nmax;  // as the fixtures' description counts them
  int captured;
  int32_t feature_cell;
  double xorigin, yorigin;
};

// Two runs, each checked on its own by every test below. The counts are the expectations the
// decoded tracks and SELVIRN's output must agree with.
const SampleRun kRuns[] = {
    {"well", "wellmodel", 1284, 1, 53, 383, 987, -13.0, 6.0},
    {"spring", "springmodel", 1519, 1, 37, 613, 1498, -9.0, -11.0},
};

// One particle's vertices in record order. label becomes 1 only when decode finds a capturing
// record for it.
struct Track {
  std::vector<double> x, y;  // shifted to map coordinates
  int label = 0;
};

// Decodes the track file record by record: a particle is a run of records
// with one release point number; it is captured when it terminates in the
// cell of the well or spring.
std::vector<Track> decode(const std::string& bytes, const SampleRun& run) {
  // Records are 120 bytes each, and a trailing partial record is ignored by the loop bound. A new
  // track starts whenever the field at offset 16 differs from the previous record's, so particles
  // that share that value but are not adjacent become separate tracks. The label is set by any
  // record of the run, not only the last one.
  std::vector<Track> tracks;
  int32_t current = 0;
  for (std::size_t at = 0; at + 120 <= bytes.size(); at += 120) {
    const int32_t irpt = read_le32(bytes, at + 16);
    // The empty check makes the first record open a track even when its field equals the initial 0
    // of current.
    if (tracks.empty() || irpt != current) tracks.emplace_back();
    current = irpt;
    Track& t = tracks.back();
    t.x.push_back(read_le64(bytes, at + 56) + run.xorigin);
    t.y.push_back(read_le64(bytes, at + 64) + run.yorigin);
    if (read_le32(bytes, at + 36) == 3 && read_le32(bytes, at + 24) == run.feature_cell) {
      t.label = 1;
    }
  }
  return tracks;
}

// The Workdir stays alive with the result, so the readers in later tests can still open the
// written tracks.* files.
struct Mapped {
  e2e::Workdir dir;
  e2e::RunResult result;
  std::vector<Track> tracks;
};

// SELVIRN gets the base "tracks.shp" and writes tracks.shp, tracks.shx and tracks.dbf. The tracks
// are decoded from the copy in the work folder, the same bytes SELVIRN reads.
void map_sample(const SampleRun& run, Mapped& m) {
  const auto folder = e2e::mf6_fixtures() / run.folder;
  const std::string trackfile = std::string(run.model) + "_part.bin";
  m.dir.copy_in(folder / "case.bin");
  m.dir.copy_in(folder / trackfile);
  m.tracks = decode(m.dir.read(trackfile), run);
  m.result = m.dir.run("selvirn", {"case.bin", "tracks.shp"});
}

// Index of the first track with the most vertices, since max_element keeps the first of equal
// maxima. On an empty vector it returns 0.
std::size_t longest(const std::vector<Track>& tracks) {
  return static_cast<std::size_t>(
      std::max_element(tracks.begin(), tracks.end(),
                       [](const Track& a, const Track& b) { return a.x.size() < b.x.size(); }) -
      tracks.begin());
}

TEST(SelvirnSamples, MapsEveryTrackOfTheSampleRuns) {
  if (e2e::mf6_fixtures().empty()) GTEST_SKIP() << "shared MODFLOW 6 sample runs not present";
  for (const auto& run : kRuns) {
    SCOPED_TRACE(run.folder);
    Mapped m;
    map_sample(run, m);
    const std::string trackfile = std::string(run.model) + "_part.bin";
    EXPECT_EQ(m.result.status, 0);
    EXPECT_EQ(
        m.result.out,
        e2e::banner("SELVIRN") +
            e2e::screen(
                {" - reading file case.bin...", " - file case.bin read ok.", "",
                 " - reading file " + trackfile + "...", " - file " + trackfile + " read ok.", "",
                 " Number of particles                       = " + std::to_string(run.npart),
                 " Minimum vertices in a particle trajectory = " + std::to_string(run.nmin),
                 " Maximum vertices in a particle trajectory = " + std::to_string(run.nmax), "",
                 " - file tracks.shp written ok.", " - file tracks.shx written ok.",
                 " - file tracks.dbf written ok."}));
    // Fatal here because the loop below indexes m.tracks by record number up to npart.
    ASSERT_EQ(m.tracks.size(), static_cast<std::size_t>(run.npart));

    // Every record of the .shp file against the track decoded above, reached
    // through the offsets of the .shx file.
    const std::string shp = m.dir.read("tracks.shp");
    const std::string shx = m.dir.read("tracks.shx");
    const std::string dbf = m.dir.read("tracks.dbf");
    // A 100-byte header and 8 bytes per index record; for the well run that is 100 + 8 * 1284 =
    // 10372.
    ASSERT_EQ(shx.size(), 100u + 8u * run.npart);
    // The header's word 24 holds the file length in 16-bit words, so it must be half the byte
    // size.
    ASSERT_EQ(static_cast<std::size_t>(read_be32(shp, 24)) * 2, shp.size());
    // A 65-byte header, 12 bytes per record, and one end-of-file byte; for the well run that is 65
    // + 12 * 1284 + 1 = 15474.
    ASSERT_EQ(dbf.size(), 65u + 12u * run.npart + 1u);
    int captured = 0;
    for (int s = 0; s < run.npart; ++s) {
      SCOPED_TRACE(s + 1);
      const Track& t = m.tracks[static_cast<std::size_t>(s)];
      // The .shx offset is in 16-bit words, so it is doubled to get a byte position.
      const std::size_t at = 2u * static_cast<std::size_t>(read_be32(shx, 100 + 8 * s));
      // A track of one vertex is written as two equal points, so a record holds at least two
      // points.
      const int np = std::max<int>(2, static_cast<int>(t.x.size()));
      ASSERT_EQ(read_be32(shp, at), s + 1);
      // Content length in words: 4 bytes of shape type, 32 of box, 4 of part count, 4 of point
      // count and 4 of part index make 48 bytes (24 words), plus 16 bytes (8 words) per point.
      ASSERT_EQ(read_be32(shp, at + 4), 24 + 8 * np);
      ASSERT_EQ(read_le32(shp, at + 8), 3);
      // The point count sits after the 8-byte record header, the type, the box and the part count;
      // points start at +56, after the one part index.
      ASSERT_EQ(read_le32(shp, at + 48), np);
      for (int v = 0; v < np; ++v) {
        // Clamping k makes the repeated second point of a one-vertex track compare with its only
        // vertex.
        const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(v), t.x.size() - 1);
        ASSERT_EQ(read_le64(shp, at + 56 + 16 * v), t.x[k]);
        ASSERT_EQ(read_le64(shp, at + 64 + 16 * v), t.y[k]);
      }
      const std::string label = dbf.substr(65 + 12 * static_cast<std::size_t>(s), 12);
      // The first byte of each dBASE record is the deletion flag, a blank; the 11-character LABEL
      // field follows, right-aligned.
      ASSERT_EQ(label, std::string(11, ' ') + (t.label == 1 ? "1" : "0"));
      captured += t.label;
    }
    EXPECT_EQ(captured, run.captured);
  }
}

// True when the output holds this line, whole.
bool has_line(const std::string& out, const std::string& line) {
  const auto lines = e2e::lines_of(out);
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(SelvirnSamples, GdalReadsTheTracks) {
  const std::string ogrinfo = e2e::ogrinfo_path();
  if (e2e::mf6_fixtures().empty() || ogrinfo.empty()) {
    GTEST_SKIP() << "sample runs or GDAL's ogrinfo not present";
  }
  for (const auto& run : kRuns) {
    SCOPED_TRACE(run.folder);
    Mapped m;
    map_sample(run, m);
    ASSERT_EQ(m.result.status, 0);

    // -ro opens the files read only, and -so prints only the layer summary with its geometry,
    // count and field lines.
    const auto all = m.dir.run_tool(ogrinfo, {"-ro", "-so", "tracks.shp", "tracks"});
    EXPECT_EQ(all.status, 0);
    EXPECT_EQ(all.err, "");
    EXPECT_TRUE(has_line(all.out, "Geometry: Line String")) << all.out;
    EXPECT_TRUE(has_line(all.out, "Feature Count: " + std::to_string(run.npart))) << all.out;
    EXPECT_TRUE(has_line(all.out, "LABEL: Integer64 (11.0)")) << all.out;

    // The attribute filter counts only features with LABEL 1, which must equal the captured count.
    const auto captured =
        m.dir.run_tool(ogrinfo, {"-ro", "-so", "-where", "LABEL = 1", "tracks.shp", "tracks"});
    EXPECT_EQ(captured.err, "");
    EXPECT_TRUE(has_line(captured.out, "Feature Count: " + std::to_string(run.captured)))
        << captured.out;

    // The longest track, feature by feature number (from 0).
    const std::size_t s = longest(m.tracks);
    // ogrinfo's -fid numbers features from 0, the same as the index that longest returns.
    const auto one =
        m.dir.run_tool(ogrinfo, {"-ro", "-q", "-fid", std::to_string(s), "tracks.shp", "tracks"});
    EXPECT_EQ(one.err, "");
    EXPECT_TRUE(has_line(one.out, "  LABEL (Integer64) = " + std::to_string(m.tracks[s].label)))
        << one.out;
    const auto start = one.out.find("LINESTRING (");
    ASSERT_NE(start, std::string::npos) << one.out;
    // The coordinate list runs to the first ')'. Its commas plus one give the vertex count, which
    // for the longest track must be nmax.
    const std::string coords = one.out.substr(start, one.out.find(')', start) - start);
    EXPECT_EQ(static_cast<std::size_t>(std::count(coords.begin(), coords.end(), ',')) + 1,
              static_cast<std::size_t>(run.nmax));
  }
}

TEST(SelvirnSamples, PyshpReadsTheTracks) {
  const std::string python = e2e::pyshp_python_path();
  if (e2e::mf6_fixtures().empty() || python.empty()) {
    GTEST_SKIP() << "sample runs or pyshp not present";
  }
  // For each index after the base name, the script prints the shape type, feature count, field
  // names without the deletion flag, and captured count, then a line of label, part count and
  // every coordinate.
  const char* script =
      "import sys, shapefile\n"
      "r = shapefile.Reader(sys.argv[1])\n"
      "recs = r.records()\n"
      "print(r.shapeType, len(r), ','.join(f[0] for f in r.fields[1:]),\n"
      "      sum(1 for rec in recs if rec[0] == 1))\n"
      "for i in map(int, sys.argv[2:]):\n"
      "    s = r.shape(i)\n"
      "    print(recs[i][0], len(s.parts), ' '.join(repr(c) for p in s.points for c in p))\n";
  for (const auto& run : kRuns) {
    SCOPED_TRACE(run.folder);
    Mapped m;
    map_sample(run, m);
    ASSERT_EQ(m.result.status, 0);
    const std::vector<std::size_t> picks = {0, longest(m.tracks), m.tracks.size() - 1};
    // With python -c, sys.argv[1] is "tracks", so pyshp opens the three files of that base, and
    // the feature indices follow.
    std::vector<std::string> args = {"-c", script, "tracks"};
    for (auto s : picks) args.push_back(std::to_string(s));
    const auto r = m.dir.run_tool(python, args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const auto lines = e2e::lines_of(r.out);
    // One summary line plus one line per pick; duplicate picks, such as a longest track at index
    // 0, still print their own line.
    ASSERT_EQ(lines.size(), 1 + picks.size()) << r.out;
    // Shape type 3 is a polyline.
    EXPECT_EQ(lines[0],
              "3 " + std::to_string(run.npart) + " LABEL " + std::to_string(run.captured));
    for (std::size_t i = 0; i < picks.size(); ++i) {
      const Track& t = m.tracks[picks[i]];
      SCOPED_TRACE(picks[i]);
      std::string expected = std::to_string(t.label) + " 1";
      const std::size_t np = std::max<std::size_t>(2, t.x.size());
      // Parsing starts right after the label and part count; strtod skips the blank before each
      // coordinate.
      const char* p = lines[1 + i].c_str() + expected.size();
      EXPECT_EQ(lines[1 + i].substr(0, expected.size()), expected);
      for (std::size_t v = 0; v < np; ++v) {
        const std::size_t k = std::min(v, t.x.size() - 1);
        char* end = nullptr;
        // Python's repr prints the shortest text that reads back as the same double, so exact
        // equality holds.
        EXPECT_EQ(std::strtod(p, &end), t.x[k]);
        p = end;
        EXPECT_EQ(std::strtod(p, &end), t.y[k]);
        p = end;
      }
      // Reaching the end shows no coordinates beyond the expected np points were printed.
      EXPECT_EQ(*p, '\0');
    }
  }
}

}  // namespace
