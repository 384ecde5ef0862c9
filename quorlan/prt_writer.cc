#include "quorlan/prt_writer.h"

#include "common/console.h"
#include "common/model_inputs.h"
#include "common/model_names.h"
#include "common/numfmt.h"
#include "quorlan/model_file.h"

namespace quorlan {

namespace {

// The exchange and the particle solver need no settings; MODFLOW 6 still
// wants the files to exist.
int write_blank_file(const QuorlanState& st, std::string_view name, std::string& AMESSAGE) {
  return write_lines(st, name, {"   "}, AMESSAGE);
}

int write_mip(const QuorlanState& st, std::string& AMESSAGE) {
  return write_array_package(st, st.model + ".mip", "POROSITY", suite::porosity_file_name(st.model),
                             AMESSAGE);
}

// Porosity is the background mean in active cells.
int write_porosity(const QuorlanState& st, std::string& AMESSAGE) {
  const suite::CaseData& cd = st.cd;
  return announce(
      suite::write_porosity_array(st.folder, cd, mean_cell_values(cd, cd.POR_BACK_MEAN), AMESSAGE),
      out_path(st, suite::porosity_file_name(st.model)));
}

int write_particle_oc(const QuorlanState& st, std::string& AMESSAGE) {
  return write_lines(st, st.PRT_MODEL_NAME + ".oc",
                     {"BEGIN OPTIONS", "  TRACK FILEOUT " + suite::track_file_name(st.model),
                      "  TRACK_EXIT", "  TRACK_TERMINATE", "END OPTIONS"},
                     AMESSAGE);
}

void put_coordinate(suite::OutputFile& f, double value) {
  // A coordinate too wide for 13 columns is written whole: asterisks would
  // stop MODFLOW 6 reading the file.
  f.text("  ").fix_w(value, 13, 3);
}

// One particle at mid-depth of every active cell, numbered in grid order so
// that release point n belongs to the n-th active cell. Coordinates are taken
// from the grid's south-west corner, the origin of the discretization.
int write_prp(const QuorlanState& st, std::string& AMESSAGE) {
  const suite::CaseData& cd = st.cd;
  suite::OutputFile f;
  if (open_model_file(st, st.model + ".prp", f, AMESSAGE) != 0) return 1;
  for (std::string_view l : {"BEGIN OPTIONS", "  EXTEND_TRACKING", "  STOP_AT_WEAK_SINK",
                             "  LOCAL_Z", "END OPTIONS", "", "BEGIN DIMENSIONS"}) {
    f.line(l);
  }
  f.text("  NRELEASEPTS ").int_w(cd.NACTIVE, 0).end_line();
  for (std::string_view l : {"END DIMENSIONS", "", "BEGIN PACKAGEDATA"}) f.line(l);
  long long point = 0;
  std::size_t n = 0;
  for (int i = 1; i <= cd.NROW; ++i) {
    const double y = cd.YC[i - 1] - cd.YORIGIN;
    for (int j = 1; j <= cd.NCOL; ++j, ++n) {
      if (cd.IDOMAIN[n] != 1) continue;
      f.int_w(++point, 8).int_after_number(1, 8).int_after_number(i, 8).int_after_number(j, 8);
      put_coordinate(f, cd.XC[j - 1] - cd.XORIGIN);
      put_coordinate(f, y);
      put_coordinate(f, 0.5);
      f.end_line();
    }
  }
  for (std::string_view l : {"END PACKAGEDATA", "", "BEGIN PERIOD 1", "  FIRST", "END PERIOD"}) {
    f.line(l);
  }
  return close_model_file(f, AMESSAGE);
}

}  // namespace

int write_coupled_simulation(const QuorlanState& st, std::string& AMESSAGE) {
  const std::string model = st.model;
  const std::string& prt = st.PRT_MODEL_NAME;
  if (write_lines(st, suite::kCoupledSimulationNameFile,
                  {"BEGIN OPTIONS",
                   "  CONTINUE",
                   "END OPTIONS",
                   "",
                   "BEGIN TIMING",
                   "  TDIS6 " + model + ".tdis",
                   "END TIMING",
                   "",
                   "BEGIN MODELS",
                   "  GWF6   " + model + ".nam   " + model,
                   "  PRT6   " + prt + ".nam   " + prt,
                   "END MODELS",
                   "",
                   "BEGIN EXCHANGES",
                   "  GWF6-PRT6   " + model + ".exg   " + model + "   " + prt,
                   "END EXCHANGES",
                   "",
                   "BEGIN SOLUTIONGROUP 1",
                   "  IMS6   " + model + ".ims   " + model,
                   "  EMS6   " + model + ".ems   " + prt,
                   "END SOLUTIONGROUP"},
                  AMESSAGE) != 0) {
    return 1;
  }
  return write_blank_file(st, model + ".exg", AMESSAGE);
}

int write_particle_solver(const QuorlanState& st, std::string& AMESSAGE) {
  return write_blank_file(st, st.model + ".ems", AMESSAGE);
}

// Only the output control carries the particle model's own name; the grid,
// input and release files are the flow model's.
int write_particle_name_file(const QuorlanState& st, std::string& AMESSAGE) {
  const std::string model = st.model;
  return write_lines(
      st, st.PRT_MODEL_NAME + ".nam",
      {"BEGIN OPTIONS", "END OPTIONS", "", "BEGIN PACKAGES", "  DIS6 " + model + ".dis",
       "  MIP6 " + model + ".mip", "  PRP6 " + model + ".prp",
       "  OC6  " + st.PRT_MODEL_NAME + ".oc", "END PACKAGES"},
      AMESSAGE);
}

int write_particle_packages(const QuorlanState& st, std::string& AMESSAGE) {
  if (write_mip(st, AMESSAGE) != 0) return 1;
  if (write_porosity(st, AMESSAGE) != 0) return 1;
  if (write_particle_oc(st, AMESSAGE) != 0) return 1;
  return write_prp(st, AMESSAGE);
}

int write_case_file(const QuorlanState& st, std::string& AMESSAGE) {
  // A failed write and a file that cannot be created are the same fault to
  // the user: the case file is not there to use.
  const std::string path = out_path(st, st.casefile);
  if (suite::write_case_file(path, st.cd) != 0) {
    AMESSAGE = "Cannot write to file " + path + ".";
    return 1;
  }
  suite::print_written_ok(path);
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
    suite::say(" See file " + suite::feature_observation_output_name(model, 's') +
               " for springflow.");
  } else {
    suite::say(" See file " + suite::feature_observation_output_name(model, 'w') +
               " for calculated well pumping rate.");
  }
  suite::say();
}

}  // namespace quorlan
