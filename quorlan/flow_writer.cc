#include "quorlan/flow_writer.h"

#include <algorithm>
#include <cmath>

#include "common/numfmt.h"
#include "quorlan/grid.h"
#include "quorlan/model_file.h"
#include "quorlan/prt_writer.h"

namespace quorlan {

namespace {

// The drain conductance keeps pi to single precision, as the models built so
// far were, so that a control file gives the same model as it always has.
constexpr double kPiSingle = 3.1415927410125732;

// More values to a line would make the IDOMAIN file awkward for editors;
// MODFLOW 6 reads it free-format either way.
constexpr int kIdomainPerLine = 200;

int write_spc(const QuorlanState& st, std::string& AMESSAGE) {
  const suite::CaseData& cd = st.cd;
  const std::string w = suite::gen9(cd.GRID_CELL_WIDTH);
  char sizes[64];
  char* p = suite::fmt_int(sizes, cd.NROW, 5);
  // NCOL follows NROW with no blank of its own.
  p = fmt_int_after_number(p, cd.NCOL, 5);
  return write_lines(st.model + ".spc",
                     {std::string_view(sizes, static_cast<std::size_t>(p - sizes)),
                      suite::fix_w(cd.GRID_XLEFT, 15, 4) + "  " + suite::fix_w(cd.GRID_YTOP, 15, 4) +
                          "  " + suite::fix_w(0.0, 12, 3),
                      suite::int_text(cd.NCOL) + "*" + w, suite::int_text(cd.NROW) + "*" + w},
                     AMESSAGE);
}

int write_idomain(const QuorlanState& st, std::string& AMESSAGE) {
  const suite::CaseData& cd = st.cd;
  ModelFile f;
  if (f.open(st.model + "_idomain.inf", AMESSAGE) != 0) return 1;
  const int32_t* v = cd.IDOMAIN.data();
  for (int i = 1; i <= cd.NROW; ++i) {
    for (int j = 1; j <= cd.NCOL; j += kIdomainPerLine) {
      const int last = std::min(cd.NCOL, j + kIdomainPerLine - 1);
      // Values are 0 or 1, three columns each.
      char* p = f.room(static_cast<std::size_t>(last - j + 1) * 24 + 1);
      for (int c = j; c <= last; ++c) p = suite::fmt_int(p, *v++, 3);
      *p++ = '\n';
      f.advance(p);
    }
  }
  return f.close(AMESSAGE);
}

int write_flow_simulation(const std::string& name, const std::string& model,
                          std::string& AMESSAGE) {
  return write_lines(name,
                     {"BEGIN OPTIONS", "  CONTINUE", "END OPTIONS", "", "BEGIN TIMING",
                      "  TDIS6 " + model + ".tdis", "END TIMING", "", "BEGIN MODELS",
                      "  GWF6   " + model + ".nam   " + model, "END MODELS", "",
                      "BEGIN EXCHANGES", "END EXCHANGES", "", "BEGIN SOLUTIONGROUP 1",
                      "  IMS6   " + model + ".ims   " + model, "END SOLUTIONGROUP"},
                     AMESSAGE);
}

int write_tdis(const std::string& model, std::string& AMESSAGE) {
  return write_lines(model + ".tdis",
                     {"BEGIN OPTIONS", "END OPTIONS", "", "BEGIN DIMENSIONS", "  NPER  1",
                      "END DIMENSIONS", "", "BEGIN PERIODDATA",
                      "  1.0  1  1.0    PERLEN  NSTP  TSMULT", "END PERIODDATA"},
                     AMESSAGE);
}

int write_ims(const QuorlanState& st, std::string& AMESSAGE) {
  const suite::CaseData& cd = st.cd;
  return write_lines(st.model + ".ims",
                     {"BEGIN OPTIONS", "  COMPLEXITY MODERATE", "END OPTIONS", "",
                      "BEGIN NONLINEAR", "  OUTER_DVCLOSE " + suite::gen7(cd.OUTER_DVCLOSE),
                      "  OUTER_MAXIMUM " + suite::int_text(cd.OUTER_MAXIMUM), "END NONLINEAR", "",
                      "BEGIN LINEAR", "  INNER_MAXIMUM " + suite::int_text(cd.INNER_MAXIMUM),
                      "  INNER_DVCLOSE " + suite::gen7(cd.INNER_DVCLOSE),
                      "  INNER_RCLOSE " + suite::gen7(cd.INNER_RCLOSE), "END LINEAR"},
                     AMESSAGE);
}

// Package types start in column 3 and file names in column 8.
int write_flow_name_file(const QuorlanState& st, std::string& AMESSAGE) {
  const std::string model = st.model;
  const std::string feature = st.cd.MODEL_TYPE == 's' ? "  CHD6 " + model + "_spring.chd"
                                                       : "  DRN6 " + model + "_well.drn";
  return write_lines(model + ".nam",
                     {"BEGIN OPTIONS", "  NEWTON", "END OPTIONS", "", "BEGIN PACKAGES",
                      "  IC6  " + model + ".ic", "  NPF6 " + model + ".npf",
                      "  CHD6 " + model + ".chd", feature, "  OC6  " + model + ".oc",
                      "  DIS6 " + model + ".dis", "END PACKAGES"},
                     AMESSAGE);
}

int write_dis(const QuorlanState& st, std::string& AMESSAGE) {
  const suite::CaseData& cd = st.cd;
  const std::string model = st.model;
  const std::string w = suite::gen9(cd.GRID_CELL_WIDTH);
  // An origin too wide for its 12 columns is written whole rather than as
  // asterisks, which MODFLOW 6 could not read.
  return write_lines(model + ".dis",
                     {"BEGIN OPTIONS", "    NOGRB", "    XORIGIN  " + suite::fix_w(cd.XORIGIN, 12, 3),
                      "    YORIGIN  " + suite::fix_w(cd.YORIGIN, 12, 3),
                      "    ANGROT   " + suite::fix_w(0.0, 12, 3), "END OPTIONS", "",
                      "BEGIN DIMENSIONS", "  NLAY  1", "  NROW  " + suite::int_text(cd.NROW),
                      "  NCOL  " + suite::int_text(cd.NCOL), "END DIMENSIONS", "",
                      "BEGIN GRIDDATA", "  DELR", "    CONSTANT  " + w, "  DELC",
                      "    CONSTANT  " + w, "  TOP LAYERED", "    CONSTANT  " + suite::gen9(cd.TOP),
                      "  BOTM LAYERED", "    CONSTANT  " + suite::gen9(cd.BOTM),
                      "  IDOMAIN LAYERED", "    OPEN/CLOSE  " + model + "_idomain.inf",
                      "END GRIDDATA"},
                     AMESSAGE);
}

int write_npf(const std::string& model, std::string& AMESSAGE) {
  return write_lines(model + ".npf",
                     {"BEGIN OPTIONS", "END OPTIONS", "", "BEGIN GRIDDATA", "  ICELLTYPE LAYERED",
                      "    CONSTANT  0", "  K LAYERED", "    OPEN/CLOSE  " + model + "_k.ref",
                      "END GRIDDATA"},
                     AMESSAGE);
}

int write_conductivity(QuorlanState& st, std::string& AMESSAGE) {
  st.work.assign(st.work.size(), st.cd.K_BACK_MEAN);
  return write_array_file(st.model + "_k.ref", st.work, AMESSAGE);
}

// The well (a drain) or the spring (a constant head) in its cell, with an
// observation of the flow through it.
int write_feature_files(const QuorlanState& st, std::string& AMESSAGE) {
  const suite::CaseData& cd = st.cd;
  const std::string model = st.model;
  const bool spring = cd.MODEL_TYPE == 's';
  const std::string package = model + (spring ? "_spring.chd" : "_well.drn");
  const std::string cell = "    " + suite::int_w(1, 5) + " " + suite::int_w(cd.FEATURE_ROW, 5) + " " +
                           suite::int_w(cd.FEATURE_COL, 5) + " ";
  std::string feature_line;
  if (spring) {
    feature_line = cell + suite::gen9(cd.SPRING_ELEV) + "    spring";
  } else {
    double DRN_COND = 0.0;
    if (drain_conductance(cd, DRN_COND, AMESSAGE) != 0) return 1;
    const double DRN_ELEV = cd.WELL_TOP_ELEV - (cd.DRAWDOWN_MAX + cd.DRAWDOWN_MIN) * 0.5;
    feature_line = cell + suite::gen9(DRN_ELEV) + " " + suite::gen9(DRN_COND) + "   well";
  }
  if (write_lines(package,
                  {"BEGIN OPTIONS", "  BOUNDNAMES", "  OBS6 FILEIN " + package + ".obs",
                   "END OPTIONS", "", "BEGIN DIMENSIONS", "  MAXBOUND  1", "END DIMENSIONS", "",
                   "BEGIN PERIOD 1", feature_line, "END PERIOD"},
                  AMESSAGE) != 0) {
    return 1;
  }
  return write_lines(package + ".obs",
                     {"BEGIN OPTIONS", "  DIGITS  10", "END OPTIONS", "",
                      "BEGIN CONTINUOUS FILEOUT " + package + ".obs.csv",
                      spring ? "  spring CHD  spring" : "  well DRN  well", "END CONTINUOUS"},
                     AMESSAGE);
}

int write_ic(const std::string& model, std::string& AMESSAGE) {
  return write_array_package(model + ".ic", "STRT", model + "_init.ref", AMESSAGE);
}

int write_starting_heads(QuorlanState& st, std::string& AMESSAGE) {
  set_starting_heads(st);
  return write_array_file(st.model + "_init.ref", st.work, AMESSAGE);
}

int write_chd(const QuorlanState& st, std::string& AMESSAGE) {
  const suite::CaseData& cd = st.cd;
  ModelFile f;
  if (f.open(st.model + ".chd", AMESSAGE) != 0) return 1;
  for (std::string_view l : {"BEGIN OPTIONS", "END OPTIONS", "", "BEGIN DIMENSIONS"}) f.line(l);
  f.line("  MAXBOUND  " + suite::int_text(cd.NCHD));
  for (std::string_view l : {"END DIMENSIONS", "", "BEGIN PERIOD 1"}) f.line(l);
  for (int b = 0; b < cd.NCHD; ++b) {
    char* p = f.room(128);
    for (long long v : {1, cd.CHDROW[b], cd.CHDCOL[b]}) {
      *p++ = ' ';
      *p++ = ' ';
      p = suite::fmt_int(p, v, 5);
    }
    *p++ = ' ';
    *p++ = ' ';
    p = suite::fmt_gen(p, cd.CHD[b], 9);
    *p++ = '\n';
    f.advance(p);
  }
  f.line("END PERIOD");
  return f.close(AMESSAGE);
}

int write_flow_oc(const std::string& model, std::string& AMESSAGE) {
  return write_lines(model + ".oc",
                     {"BEGIN OPTIONS", "  HEAD FILEOUT " + model + ".hds", "END OPTIONS", "",
                      "BEGIN PERIOD 1", "  SAVE HEAD LAST", "END PERIOD"},
                     AMESSAGE);
}

}  // namespace

int drain_conductance(const suite::CaseData& cd, double& DRN_COND, std::string& AMESSAGE) {
  // r0 is the equivalent radius of a square cell; rw is twice the diameter,
  // as every model built so far has had it.
  const double r0 = std::exp(-kPiSingle * 0.5) * cd.GRID_CELL_WIDTH;
  const double rw = cd.WELL_DIAMETER + cd.WELL_DIAMETER;
  if (!(rw < r0)) {
    AMESSAGE =
        "WELL_DIAMETER is too large for GRID_CELL_WIDTH: twice the well diameter must be less "
        "than 0.2079 times the grid cell width, or the conductance of the well's drain is not "
        "finite and positive. Supply a smaller WELL_DIAMETER or a larger GRID_CELL_WIDTH.";
    return 1;
  }
  const double f = std::log(r0 / rw) * 0.5 / kPiSingle / (cd.THICKNESS * cd.K_BACK_MEAN);
  DRN_COND = 1.0 / f;
  return 0;
}

int write_grid_files(const QuorlanState& st, std::string& AMESSAGE) {
  if (write_spc(st, AMESSAGE) != 0) return 1;
  return write_idomain(st, AMESSAGE);
}

int write_model_files(QuorlanState& st, std::string& AMESSAGE) {
  const std::string model = st.model;
  if (write_flow_simulation("mfsim.nam", model, AMESSAGE) != 0) return 1;
  if (write_flow_simulation("mfsim.nam.nopart", model, AMESSAGE) != 0) return 1;
  if (write_coupled_simulation(st, AMESSAGE) != 0) return 1;
  if (write_tdis(model, AMESSAGE) != 0) return 1;
  if (write_ims(st, AMESSAGE) != 0) return 1;
  if (write_particle_solver(st, AMESSAGE) != 0) return 1;
  if (write_flow_name_file(st, AMESSAGE) != 0) return 1;
  if (write_particle_name_file(st, AMESSAGE) != 0) return 1;
  if (write_dis(st, AMESSAGE) != 0) return 1;
  if (write_npf(model, AMESSAGE) != 0) return 1;
  if (write_conductivity(st, AMESSAGE) != 0) return 1;
  if (write_feature_files(st, AMESSAGE) != 0) return 1;
  if (write_ic(model, AMESSAGE) != 0) return 1;
  if (write_starting_heads(st, AMESSAGE) != 0) return 1;
  if (write_chd(st, AMESSAGE) != 0) return 1;
  if (write_flow_oc(model, AMESSAGE) != 0) return 1;
  return write_particle_packages(st, AMESSAGE);
}

}  // namespace quorlan
