#include "selvirn/driver.h"

#include <string>
#include <string_view>

#include "common/casefile.h"
#include "common/console.h"
#include "common/model_names.h"
#include "common/numfmt.h"
#include "common/track_file.h"
#include "mapping/shpbytes.h"
#include "selvirn/polyline_shapefile.h"
#include "selvirn/track_reader.h"

namespace selvirn {

namespace {

void print_usage() {
  suite::say(" SELVIRN is run using the command: ");
  suite::say(" SELVIRN casefile shapefilebase");
  suite::say();
  suite::say(" where");
  suite::say();
  suite::say("    casefile      is a case file written by DAKOMPER,");
  suite::say("    shapefilebase is the basename for a particle track shapefile.");
  suite::say();
  suite::say(
      "    The particle track is that currently recorded in the binary MF6 PRT output file.");
}

// The model name comes from the case file, not from the user: the track file
// is read only when the name stays a plain file name in the current folder.
// A slash would reach into other folders, and a zero byte would make the
// system open another file than the one named in the messages.
bool is_plain_file_name(std::string_view name) {
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

void print_counts(const TrackCounts& counts) {
  suite::say(" Number of particles                       = " + suite::int_text(counts.NPART));
  suite::say(" Minimum vertices in a particle trajectory = " + suite::int_text(counts.NVERTMIN));
  suite::say(" Maximum vertices in a particle trajectory = " + suite::int_text(counts.NVERTMAX));
}

// Both passes over the track file, which stays open between them.
int read_tracks(const suite::CaseData& cd, Tracks& tracks, std::string& AMESSAGE) {
  // MODFLOW 6 writes the track file into the model's folder.
  const std::string trackfile = suite::track_file_name(suite::model_name(cd));
  suite::say();
  suite::print_reading(trackfile);
  suite::FilePtr f;
  if (is_plain_file_name(trackfile)) f = suite::open_file(trackfile, "rb");
  if (!f) {
    AMESSAGE = "Cannot open file " + trackfile + " to read particle tracks.";
    return 1;
  }
  TrackCounts counts;
  if (count_tracks(f.get(), trackfile, counts, AMESSAGE) != 0) return 1;
  suite::print_read_ok(trackfile);
  suite::say();
  print_counts(counts);

  if (allocate_tracks(counts, tracks, AMESSAGE) != 0) return 1;
  TrackPlacement place;
  place.XORIGIN = cd.XORIGIN;
  place.YORIGIN = cd.YORIGIN;
  place.target_cell = suite::feature_cell_number(cd);
  return fill_tracks(f.get(), trackfile, counts, place, tracks, AMESSAGE);
}

}  // namespace

int run(int argc, char** argv) {
  suite::print_banner("SELVIRN");
  if (argc != 3 || !suite::argument_fits(argv[1], suite::FILE_NAME_CAPACITY) ||
      !suite::argument_fits(argv[2], suite::FILE_NAME_CAPACITY)) {
    print_usage();
    return 0;
  }
  const std::string casefile = argv[1];
  // The program drops a trailing .shp of the name it is given; the writer then
  // drops any shapefile extension once more and names the files after the rest.
  const std::string filebase = suite::strip_shp_argument(argv[2]);

  std::string AMESSAGE;
  suite::CaseData cd;
  if (suite::read_case_file(casefile, cd, AMESSAGE) != 0) return suite::report_error(AMESSAGE);
  Tracks tracks;
  if (read_tracks(cd, tracks, AMESSAGE) != 0) return suite::report_error(AMESSAGE);

  if (CREATE_PARTICLE_SHAPEFILE(tracks.NPART, tracks.NVERTMAX, tracks.NUMVERT, tracks.FIRSTVERT,
                                tracks.XV, tracks.YV, tracks.ILABEL, filebase) != 0) {
    return suite::report_error("Error encountered in writing shapefile.");
  }
  const std::string base = suite::strip_shapefile_extension(filebase);
  suite::say();
  for (const char* ext : {".shp", ".shx", ".dbf"}) suite::print_written_ok(base + ext);
  return 0;
}

}  // namespace selvirn
