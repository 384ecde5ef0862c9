/*
 * Writes the MODFLOW 6 flow model input files for one state into st.folder, with the
 * particle-tracking files from prt_writer interleaved among them. Each writer reads the state
 * without changing it and returns 0, or 1 with its message in AMESSAGE. write_model_files and
 * write_grid_files call the writers in a fixed order and stop at the first failure. Several
 * packages name a file through OPEN/CLOSE instead of holding the array: DIS names the IDOMAIN
 * file, NPF the conductivity file and IC the starting-heads file, so each pair must build the same
 * name.
 */
#include "quorlan/flow_writer.h"

#include <algorithm>

#include "common/model_inputs.h"
#include "common/model_names.h"
#include "common/numfmt.h"
#include "common/simulation_files.h"
#include "quorlan/model_file.h"
#include "quorlan/prt_writer.h"

namespace quorlan {

namespace {

// More values to a line would make the IDOMAIN file awkward for editors;
// MODFLOW 6 reads it free-format either way.
constexpr int kIdomainPerLine = 200;

// The grid specification holds the row and column counts on one line, then the left and top
// coordinates with a rotation of zero. It then gives the column and row widths in repeat-count
// form (count, "*", width), since every cell has the same width.
int write_spc(const QuorlanState& st, std::string& AMESSAGE) {
  const suite::CaseData& cd = st.cd;
  const std::string w = suite::gen9(cd.GRID_CELL_WIDTH);
  // NCOL follows NROW with no blank of its own.
  char sizes[2 * suite::int_room(5) + 1];
  // fmt_int returns the position after its digits, where NCOL is written in turn; the view takes p
  // - sizes characters, so the buffer needs no terminating null.
  char* p = suite::fmt_int_after_number(suite::fmt_int(sizes, cd.NROW, 5), cd.NCOL, 5);
  return write_lines(st, st.model + ".spc",
                     {std::string_view(sizes, static_cast<std::size_t>(p - sizes)),
                      suite::fix_w(cd.GRID_XLEFT, 15, 4) + "  " +
                          suite::fix_w(cd.GRID_YTOP, 15, 4) + "  " + suite::fix_w(0.0, 12, 3),
                      suite::int_text(cd.NCOL) + "*" + w, suite::int_text(cd.NROW) + "*" + w},
                     AMESSAGE);
}

// IDOMAIN is written row by row, three columns per value, and each row is broken into lines of at
// most kIdomainPerLine values; v walks the array in row order, so it must hold NROW times NCOL
// values.
int write_idomain(const QuorlanState& st, std::string& AMESSAGE) {
  const suite::CaseData& cd = st.cd;
  suite::OutputFile f;
  if (open_model_file(st, st.model + "_idomain.inf", f, AMESSAGE) != 0) return 1;
  const int32_t* v = cd.IDOMAIN.data();
  for (int i = 1; i <= cd.NROW; ++i) {
    for (int j = 1; j <= cd.NCOL; j += kIdomainPerLine) {
      // For NCOL 450 the chunks start at 1, 201 and 401 and end at 200, 400 and min(450, 600) =
      // 450.
      const int last = std::min(cd.NCOL, j + kIdomainPerLine - 1);
      for (int c = j; c <= last; ++c) f.int_w(*v++, 3);
      f.end_line();
    }
  }
  return close_model_file(f, AMESSAGE);
}

// Writes the one simulation text under the name given; write_model_files calls it for both
// simulation name files.
int write_flow_simulation(const QuorlanState& st, std::string_view name, std::string& AMESSAGE) {
  return write_text(st, name, suite::flow_simulation_text(st.model), AMESSAGE);
}

// A single stress period of length 1.0 with one time step and a step multiplier of 1.0.
int write_tdis(const QuorlanState& st, std::string& AMESSAGE) {
  return write_lines(
      st, st.model + ".tdis",
      {"BEGIN OPTIONS", "END OPTIONS", "", "BEGIN DIMENSIONS", "  NPER  1", "END DIMENSIONS", "",
       "BEGIN PERIODDATA", "  1.0  1  1.0    PERLEN  NSTP  TSMULT", "END PERIODDATA"},
      AMESSAGE);
}

// Closure criteria and iteration limits come from the case data, which holds the solver defaults
// when no CONTROL block was read.
int write_ims(const QuorlanState& st, std::string& AMESSAGE) {
  const suite::CaseData& cd = st.cd;
  return write_lines(st, st.model + ".ims",
                     {"BEGIN OPTIONS", "  COMPLEXITY MODERATE", "END OPTIONS", "",
                      "BEGIN NONLINEAR", "  OUTER_DVCLOSE " + suite::gen7(cd.OUTER_DVCLOSE),
                      "  OUTER_MAXIMUM " + suite::int_text(cd.OUTER_MAXIMUM), "END NONLINEAR", "",
                      "BEGIN LINEAR", "  INNER_MAXIMUM " + suite::int_text(cd.INNER_MAXIMUM),
                      "  INNER_DVCLOSE " + suite::gen7(cd.INNER_DVCLOSE),
                      "  INNER_RCLOSE " + suite::gen7(cd.INNER_RCLOSE), "END LINEAR"},
                     AMESSAGE);
}

int write_flow_name_file(const QuorlanState& st, std::string& AMESSAGE) {
  return write_text(st, st.model + ".nam", suite::flow_name_file_text(st.cd, false), AMESSAGE);
}

// One layer of square cells of GRID_CELL_WIDTH, with a constant top and bottom; IDOMAIN is read
// from the file write_idomain writes, both names being built from st.model.
int write_dis(const QuorlanState& st, std::string& AMESSAGE) {
  const suite::CaseData& cd = st.cd;
  const std::string& model = st.model;
  const std::string w = suite::gen9(cd.GRID_CELL_WIDTH);
  // An origin too wide for its 12 columns is written whole rather than as
  // asterisks, which MODFLOW 6 could not read.
  return write_lines(st, model + ".dis",
                     {"BEGIN OPTIONS",
                      "    NOGRB",
                      "    XORIGIN  " + suite::fix_w(cd.XORIGIN, 12, 3),
                      "    YORIGIN  " + suite::fix_w(cd.YORIGIN, 12, 3),
                      "    ANGROT   " + suite::fix_w(0.0, 12, 3),
                      "END OPTIONS",
                      "",
                      "BEGIN DIMENSIONS",
                      "  NLAY  1",
                      "  NROW  " + suite::int_text(cd.NROW),
                      "  NCOL  " + suite::int_text(cd.NCOL),
                      "END DIMENSIONS",
                      "",
                      "BEGIN GRIDDATA",
                      "  DELR",
                      "    CONSTANT  " + w,
                      "  DELC",
                      "    CONSTANT  " + w,
                      "  TOP LAYERED",
                      "    CONSTANT  " + suite::gen9(cd.TOP),
                      "  BOTM LAYERED",
                      "    CONSTANT  " + suite::gen9(cd.BOTM),
                      "  IDOMAIN LAYERED",
                      "    OPEN/CLOSE  " + model + "_idomain.inf",
                      "END GRIDDATA"},
                     AMESSAGE);
}

// Conductivity is read through OPEN/CLOSE from the file write_conductivity writes under
// conductivity_file_name.
int write_npf(const QuorlanState& st, std::string& AMESSAGE) {
  return write_lines(st, st.model + ".npf",
                     {"BEGIN OPTIONS", "END OPTIONS", "", "BEGIN GRIDDATA", "  ICELLTYPE LAYERED",
                      "    CONSTANT  0", "  K LAYERED",
                      "    OPEN/CLOSE  " + suite::conductivity_file_name(st.model), "END GRIDDATA"},
                     AMESSAGE);
}

// The mean conductivity in every cell.
int write_conductivity(const QuorlanState& st, std::string& AMESSAGE) {
  const suite::CaseData& cd = st.cd;
  // Every cell gets the background mean K_BACK_MEAN.
  return announce(suite::write_conductivity_array(st.folder, cd,
                                                  mean_cell_values(cd, cd.K_BACK_MEAN), AMESSAGE),
                  out_path(st, suite::conductivity_file_name(st.model)));
}

// The well (a drain at the mean drawdown) or the spring (a constant head) in
// its cell, with an observation of the flow through it.
int write_feature_files(const QuorlanState& st, std::string& AMESSAGE) {
  const suite::CaseData& cd = st.cd;
  const std::string& model = st.model;
  const char type = cd.MODEL_TYPE;
  // A well becomes a drain set at the midpoint of the drawdown range, e.g. DRAWDOWN_MIN 2 and
  // DRAWDOWN_MAX 6 give 4; any MODEL_TYPE other than 's' takes this branch.
  const int status =
      type == 's' ? suite::write_spring(st.folder, cd, AMESSAGE)
                  : suite::write_drain(st.folder, cd, (cd.DRAWDOWN_MAX + cd.DRAWDOWN_MIN) * 0.5,
                                       cd.K_BACK_MEAN, AMESSAGE);
  if (announce(status, out_path(st, suite::feature_file_name(model, type))) != 0) return 1;
  // The observation input names the continuous output file and one observation, spring CHD or well
  // DRN, whose type must agree with the package just written.
  return write_lines(
      st, suite::feature_observation_input_name(model, type),
      {"BEGIN OPTIONS", "  DIGITS  " + suite::int_text(suite::kObservationDigits), "END OPTIONS",
       "", "BEGIN CONTINUOUS FILEOUT " + suite::feature_observation_output_name(model, type),
       type == 's' ? "  spring CHD  spring" : "  well DRN  well", "END CONTINUOUS"},
      AMESSAGE);
}

int write_ic(const QuorlanState& st, std::string& AMESSAGE) {
  return write_array_package(st, st.model + ".ic", "STRT",
                             suite::starting_heads_file_name(st.model), AMESSAGE);
}

// Starting and constant heads both come from HEADMEAN, which holds absolute heads once
// adjust_heads has run.
int write_starting_heads(const QuorlanState& st, std::string& AMESSAGE) {
  return announce(suite::write_starting_heads_array(st.folder, st.cd, st.cd.HEADMEAN, AMESSAGE),
                  out_path(st, suite::starting_heads_file_name(st.model)));
}

int write_chd(const QuorlanState& st, std::string& AMESSAGE) {
  return announce(suite::write_constant_heads(st.folder, st.cd, st.cd.HEADMEAN, AMESSAGE),
                  out_path(st, suite::constant_heads_file_name(st.model)));
}

int write_flow_oc(const QuorlanState& st, std::string& AMESSAGE) {
  return write_text(st, st.model + ".oc", suite::flow_output_control_text(st.model, false),
                    AMESSAGE);
}

}  // namespace

int write_grid_files(const QuorlanState& st, std::string& AMESSAGE) {
  if (write_spc(st, AMESSAGE) != 0) return 1;
  return write_idomain(st, AMESSAGE);
}

// Particle files from prt_writer are interleaved with the flow files in this order; the first
// failure ends the sequence.
int write_model_files(const QuorlanState& st, std::string& AMESSAGE) {
  if (write_flow_simulation(st, suite::kSimulationNameFile, AMESSAGE) != 0) return 1;
  if (write_flow_simulation(st, suite::kFlowSimulationNameFile, AMESSAGE) != 0) return 1;
  if (write_coupled_simulation(st, AMESSAGE) != 0) return 1;
  if (write_tdis(st, AMESSAGE) != 0) return 1;
  if (write_ims(st, AMESSAGE) != 0) return 1;
  if (write_particle_solver(st, AMESSAGE) != 0) return 1;
  if (write_flow_name_file(st, AMESSAGE) != 0) return 1;
  if (write_particle_name_file(st, AMESSAGE) != 0) return 1;
  if (write_dis(st, AMESSAGE) != 0) return 1;
  if (write_npf(st, AMESSAGE) != 0) return 1;
  if (write_conductivity(st, AMESSAGE) != 0) return 1;
  if (write_feature_files(st, AMESSAGE) != 0) return 1;
  if (write_ic(st, AMESSAGE) != 0) return 1;
  if (write_starting_heads(st, AMESSAGE) != 0) return 1;
  if (write_chd(st, AMESSAGE) != 0) return 1;
  if (write_flow_oc(st, AMESSAGE) != 0) return 1;
  return write_particle_packages(st, AMESSAGE);
}

}  // namespace quorlan
