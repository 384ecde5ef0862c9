#include "quorlan/driver.h"

#include <string>

#include "common/console.h"
#include "quorlan/boundary_blocks.h"
#include "quorlan/control_reader.h"
#include "quorlan/flow_writer.h"
#include "quorlan/grid.h"
#include "quorlan/polygon.h"
#include "quorlan/prt_writer.h"
#include "quorlan/state.h"

namespace quorlan {

namespace {

void print_usage() {
  suite::say(" QUORLAN is run using the command: ");
  suite::say(" QUORLAN infile casefile");
  suite::say();
  suite::say(" where");
  suite::say();
  suite::say("    infile   is the name of its input control file, and");
  suite::say("    casefile is the name of its output case file.");
}

// The stages in their fixed order. Each either completes or leaves its message
// in AMESSAGE; the control file stays open until the elevation checks have
// passed, because the vertex pass reads it a second time.
int run_stages(QuorlanState& st, suite::FilePtr& ctl, std::string& AMESSAGE) {
  if (read_control_file(ctl.get(), st, AMESSAGE) != 0) return 1;
  if (read_vertices(ctl.get(), st, AMESSAGE) != 0) return 1;
  if (check_polygon(st, AMESSAGE) != 0) return 1;
  // Relative heads are converted only once the polygon is known to be sound,
  // and before the elevation checks compare them with the well or spring.
  adjust_heads(st);
  if (check_feature_inside(st, AMESSAGE) != 0) return 1;
  if (check_elevations(st, AMESSAGE) != 0) return 1;
  ctl.reset();
  suite::print_read_ok(st.infile);
  return build_model(st, AMESSAGE);
}

}  // namespace

int build_model(QuorlanState& st, std::string& AMESSAGE) {
  if (build_grid(st, AMESSAGE) != 0) return 1;
  if (write_model_files(st, AMESSAGE) != 0) return 1;
  if (write_case_file(st, AMESSAGE) != 0) return 1;
  print_closing_instructions(st);
  return 0;
}

int run(int argc, char** argv) {
  QuorlanState st;
  suite::print_banner("QUORLAN");

  if (argc != 3 || !suite::argument_fits(argv[1], suite::FILE_NAME_CAPACITY) ||
      !suite::argument_fits(argv[2], suite::FILE_NAME_CAPACITY)) {
    print_usage();
    return 0;
  }
  st.infile = argv[1];
  st.casefile = argv[2];

  suite::print_reading(st.infile);
  suite::FilePtr ctl = suite::open_file(st.infile, "rb");
  if (!ctl) return suite::report_error("Cannot open file " + st.infile + ".");

  std::string AMESSAGE;
  if (run_stages(st, ctl, AMESSAGE) != 0) return suite::report_error(AMESSAGE);
  return 0;
}

}  // namespace quorlan
