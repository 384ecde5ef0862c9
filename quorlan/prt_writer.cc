#include "quorlan/prt_writer.h"

#include "common/console.h"
#include "common/model_names.h"
#include "common/numfmt.h"
#include "quorlan/model_file.h"

namespace quorlan {

namespace {

// The exchange and the particle solver need no settings; MODFLOW 6 still
// wants the files to exist.
int write_blank_file(const std::string& name, std::string& AMESSAGE) {
  return write_lines(name, {"   "}, AMESSAGE);
}

int write_mip(const std::string& model, std::string& AMESSAGE) {
  return write_array_package(model + ".mip", "POROSITY", model + "_por.ref", AMESSAGE);
}

// Porosity is the background mean in active cells and 0 where no water flows.
int write_porosity(QuorlanState& st, std::string& AMESSAGE) {
  const suite::CaseData& cd = st.cd;
  for (std::size_t n = 0; n < st.work.size(); ++n) {
    st.work[n] = cd.IDOMAIN[n] == 0 ? 0.0 : cd.POR_BACK_MEAN;
  }
  return write_array_file(st.model + "_por.ref", st.work, AMESSAGE);
}

int write_particle_oc(const QuorlanState& st, std::string& AMESSAGE) {
  return write_lines(st.PRT_MODEL_NAME + ".oc",
                     {"BEGIN OPTIONS", "  TRACK FILEOUT " + suite::track_file_name(st.model),
                      "  TRACK_EXIT", "  TRACK_TERMINATE", "END OPTIONS"},
                     AMESSAGE);
}

char* put_coordinate(char* p, double value) {
  *p++ = ' ';
  *p++ = ' ';
  // A coordinate too wide for 13 columns is written whole: asterisks would
  // stop MODFLOW 6 reading the file.
  return suite::fmt_fix(p, value, 13, 3);
}

// One particle at mid-depth of every active cell, numbered in grid order so
// that release point n belongs to the n-th active cell. Coordinates are taken
// from the grid's south-west corner, the origin of the discretization.
int write_prp(const QuorlanState& st, std::string& AMESSAGE) {
  const suite::CaseData& cd = st.cd;
  ModelFile f;
  if (f.open(st.model + ".prp", AMESSAGE) != 0) return 1;
  for (std::string_view l : {"BEGIN OPTIONS", "  EXTEND_TRACKING", "  STOP_AT_WEAK_SINK",
                             "  LOCAL_Z", "END OPTIONS", "", "BEGIN DIMENSIONS"}) {
    f.line(l);
  }
  f.line("  NRELEASEPTS " + suite::int_text(cd.NACTIVE));
  for (std::string_view l : {"END DIMENSIONS", "", "BEGIN PACKAGEDATA"}) f.line(l);
  long long point = 0;
  std::size_t n = 0;
  for (int i = 1; i <= cd.NROW; ++i) {
    const double y = cd.YC[i - 1] - cd.YORIGIN;
    for (int j = 1; j <= cd.NCOL; ++j, ++n) {
      if (cd.IDOMAIN[n] != 1) continue;
      // Four integer fields of 8 columns, then three reals each needing up to
      // 330 characters when widened.
      char* p = f.room(4 * 24 + 3 * 340 + 1);
      p = suite::fmt_int(p, ++point, 8);
      p = fmt_int_after_number(p, 1, 8);
      p = fmt_int_after_number(p, i, 8);
      p = fmt_int_after_number(p, j, 8);
      p = put_coordinate(p, cd.XC[j - 1] - cd.XORIGIN);
      p = put_coordinate(p, y);
      p = put_coordinate(p, 0.5);
      *p++ = '\n';
      f.advance(p);
    }
  }
  for (std::string_view l : {"END PACKAGEDATA", "", "BEGIN PERIOD 1", "  FIRST", "END PERIOD"}) {
    f.line(l);
  }
  return f.close(AMESSAGE);
}

}  // namespace

int write_coupled_simulation(const QuorlanState& st, std::string& AMESSAGE) {
  const std::string model = st.model;
  const std::string& prt = st.PRT_MODEL_NAME;
  if (write_lines("mfsim.nam.part",
                  {"BEGIN OPTIONS", "  CONTINUE", "END OPTIONS", "", "BEGIN TIMING",
                   "  TDIS6 " + model + ".tdis", "END TIMING", "", "BEGIN MODELS",
                   "  GWF6   " + model + ".nam   " + model, "  PRT6   " + prt + ".nam   " + prt,
                   "END MODELS", "", "BEGIN EXCHANGES",
                   "  GWF6-PRT6   " + model + ".exg   " + model + "   " + prt, "END EXCHANGES",
                   "", "BEGIN SOLUTIONGROUP 1", "  IMS6   " + model + ".ims   " + model,
                   "  EMS6   " + model + ".ems   " + prt, "END SOLUTIONGROUP"},
                  AMESSAGE) != 0) {
    return 1;
  }
  return write_blank_file(model + ".exg", AMESSAGE);
}

int write_particle_solver(const QuorlanState& st, std::string& AMESSAGE) {
  return write_blank_file(st.model + ".ems", AMESSAGE);
}

// Only the output control carries the particle model's own name; the grid,
// input and release files are the flow model's.
int write_particle_name_file(const QuorlanState& st, std::string& AMESSAGE) {
  const std::string model = st.model;
  return write_lines(st.PRT_MODEL_NAME + ".nam",
                     {"BEGIN OPTIONS", "END OPTIONS", "", "BEGIN PACKAGES",
                      "  DIS6 " + model + ".dis", "  MIP6 " + model + ".mip",
                      "  PRP6 " + model + ".prp", "  OC6  " + st.PRT_MODEL_NAME + ".oc",
                      "END PACKAGES"},
                     AMESSAGE);
}

int write_particle_packages(QuorlanState& st, std::string& AMESSAGE) {
  if (write_mip(st.model, AMESSAGE) != 0) return 1;
  if (write_porosity(st, AMESSAGE) != 0) return 1;
  if (write_particle_oc(st, AMESSAGE) != 0) return 1;
  return write_prp(st, AMESSAGE);
}

int write_case_file(const QuorlanState& st, std::string& AMESSAGE) {
  // A failed write and a file that cannot be created are the same fault to
  // the user: the case file is not there to use.
  if (suite::write_case_file(st.casefile, st.cd) != 0) {
    AMESSAGE = "Cannot write to file " + st.casefile + ".";
    return 1;
  }
  suite::print_written_ok(st.casefile);
  return 0;
}

void print_closing_instructions(const QuorlanState& st) {
  const std::string model = st.model;
  suite::say();
  suite::say(" Run MODFLOW 6 based on mean heads and mean hydraulic conductivity by typing");
  suite::say(" The following command at the screen prompt:");
  suite::say();
  suite::say("   mf6");
  suite::say();
  if (st.cd.MODEL_TYPE == 's') {
    suite::say(" See file " + model + "_spring.chd.obs.csv for springflow.");
  } else {
    suite::say(" See file " + model + "_well.drn.obs.csv for calculated well pumping rate.");
  }
  suite::say();
}

}  // namespace quorlan
