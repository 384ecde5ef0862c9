#include "quorlan/prt_writer.h"

#include "common/console.h"
#include "common/model_inputs.h"
#include "common/model_names.h"
#include "common/numfmt.h"
#include "common/simulation_files.h"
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
  return write_text(st, st.PRT_MODEL_NAME + ".oc",
                    suite::particle_output_control_text(st.model, suite::TrackEvents::all),
                    AMESSAGE);
}

// QUORLAN's particles run until they end.
int write_prp(const QuorlanState& st, std::string& AMESSAGE) {
  return write_text(st, st.model + ".prp", suite::release_file_text(st.cd, 0.0), AMESSAGE);
}

}  // namespace

int write_coupled_simulation(const QuorlanState& st, std::string& AMESSAGE) {
  if (write_text(st, suite::kCoupledSimulationNameFile, suite::coupled_simulation_text(st.model),
                 AMESSAGE) != 0) {
    return 1;
  }
  return write_blank_file(st, suite::exchange_file_name(st.model), AMESSAGE);
}

int write_particle_solver(const QuorlanState& st, std::string& AMESSAGE) {
  return write_blank_file(st, suite::particle_solver_file_name(st.model), AMESSAGE);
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
