/*
 * Builds the text of MODFLOW 6 input files as strings. It makes simulation name files for a flow
 * model alone or coupled with a particle tracking model, the flow model's name file and both
 * output controls, and a release file with one particle per active cell. lines joins its fixed
 * lines, each ended with a newline. Package and file names come from the model name through the
 * helpers in model_names.h. The exchange and particle solver names defined here are the ones the
 * coupled text refers to.
 */
#include "common/simulation_files.h"

#include <initializer_list>

#include "common/model_names.h"
#include "common/numfmt.h"

namespace suite {

namespace {

std::string lines(std::initializer_list<std::string_view> list) {
  std::string text;
  for (std::string_view l : list) {
    text += l;
    text += '\n';
  }
  return text;
}

// A coordinate too wide for 13 columns is written whole: asterisks would
// stop MODFLOW 6 reading the file.
char* put_coordinate(char* p, double value) {
  *p++ = ' ';
  *p++ = ' ';
  // Two blanks keep a coordinate apart from the field before it, even when the number fills all 13
  // columns.
  return fmt_fix(p, value, 13, 3);
}

}  // namespace

std::string flow_simulation_text(std::string_view model_view) {
  const std::string model(model_view);
  // The empty exchange block is still written, and every package name is derived from the one
  // model name.
  return lines({"BEGIN OPTIONS", "  CONTINUE", "END OPTIONS", "", "BEGIN TIMING",
                "  TDIS6 " + model + ".tdis", "END TIMING", "", "BEGIN MODELS",
                "  GWF6   " + model + ".nam   " + model, "END MODELS", "", "BEGIN EXCHANGES",
                "END EXCHANGES", "", "BEGIN SOLUTIONGROUP 1",
                "  IMS6   " + model + ".ims   " + model, "END SOLUTIONGROUP"});
}

std::string exchange_file_name(std::string_view model) { return std::string(model) + ".exg"; }
std::string particle_solver_file_name(std::string_view model) {
  return std::string(model) + ".ems";
}

std::string coupled_simulation_text(std::string_view model_view) {
  const std::string model(model_view);
  const std::string prt = particle_model_name(model);
  // The particle model takes its name from particle_model_name, and the GWF6-PRT6 exchange joins
  // it to the flow model inside one solution group with IMS6 and EMS6.
  return lines({"BEGIN OPTIONS",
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
                "  GWF6-PRT6   " + exchange_file_name(model) + "   " + model + "   " + prt,
                "END EXCHANGES",
                "",
                "BEGIN SOLUTIONGROUP 1",
                "  IMS6   " + model + ".ims   " + model,
                "  EMS6   " + particle_solver_file_name(model) + "   " + prt,
                "END SOLUTIONGROUP"});
}

// Package types start in column 3 and file names in column 8.
std::string flow_name_file_text(const CaseData& cd, bool save_flows) {
  const std::string model = model_name(cd);
  // A case of type 's' uses a constant-head package for its spring; every other type uses a drain.
  const std::string feature = cd.MODEL_TYPE == 's' ? "  CHD6 " + spring_file_name(model)
                                                   : "  DRN6 " + drain_file_name(model);
  std::string text = lines({"BEGIN OPTIONS", "  NEWTON"});
  if (save_flows) text += lines({"  SAVE_FLOWS"});
  text += lines({"END OPTIONS", "", "BEGIN PACKAGES", "  IC6  " + model + ".ic",
                 "  NPF6 " + model + ".npf", "  CHD6 " + constant_heads_file_name(model), feature,
                 "  OC6  " + model + ".oc", "  DIS6 " + model + ".dis", "END PACKAGES"});
  return text;
}

std::string flow_output_control_text(std::string_view model, bool save_budget) {
  std::string text = lines({"BEGIN OPTIONS", "  HEAD FILEOUT " + head_file_name(model)});
  if (save_budget) text += lines({"  BUDGET FILEOUT " + budget_file_name(model)});
  text += lines({"END OPTIONS", "", "BEGIN PERIOD 1", "  SAVE HEAD LAST"});
  if (save_budget) text += lines({"  SAVE BUDGET ALL"});
  text += lines({"END PERIOD"});
  return text;
}

std::string particle_output_control_text(std::string_view model, TrackEvents events) {
  std::string text = lines({"BEGIN OPTIONS", "  TRACK FILEOUT " + track_file_name(model)});
  // Exit events are recorded only when all events are asked for; termination events are always
  // recorded.
  if (events == TrackEvents::all) text += lines({"  TRACK_EXIT"});
  text += lines({"  TRACK_TERMINATE", "END OPTIONS"});
  return text;
}

std::string release_file_text(const CaseData& cd, double stop_travel_time) {
  std::string text =
      lines({"BEGIN OPTIONS", "  EXTEND_TRACKING", "  STOP_AT_WEAK_SINK", "  LOCAL_Z"});
  // A stop time of zero or less writes no STOPTRAVELTIME, which leaves tracking unlimited.
  if (stop_travel_time > 0.0) text += lines({"  STOPTRAVELTIME " + gen9(stop_travel_time)});
  text += lines({"END OPTIONS", "", "BEGIN DIMENSIONS", "  NRELEASEPTS " + int_w(cd.NACTIVE, 0),
                 "END DIMENSIONS", "", "BEGIN PACKAGEDATA"});
  // One line of four integer fields and three coordinates each.
  char line[4 * (int_room(8) + 1) + 3 * (fix_room(13) + 2) + 1];
  long long point = 0;
  std::size_t n = 0;
  // n walks IDOMAIN over the whole grid in row order and advances through the loop header even for
  // skipped cells. Points are numbered 1 upward over the active cells only, so NACTIVE must equal
  // the count of cells whose IDOMAIN is 1.
  for (int i = 1; i <= cd.NROW; ++i) {
    // Coordinates are measured from the grid origin, and y depends only on the row, so it is
    // worked out once per row.
    const double y = cd.YC[i - 1] - cd.YORIGIN;
    for (int j = 1; j <= cd.NCOL; ++j, ++n) {
      if (cd.IDOMAIN[n] != 1) continue;
      char* p = fmt_int(line, ++point, 8);
      p = fmt_int_after_number(p, 1, 8);
      p = fmt_int_after_number(p, i, 8);
      p = fmt_int_after_number(p, j, 8);
      p = put_coordinate(p, cd.XC[j - 1] - cd.XORIGIN);
      p = put_coordinate(p, y);
      // Under LOCAL_Z the third coordinate is a fraction of the cell's thickness, so 0.5 releases
      // each particle at mid-height in layer 1.
      p = put_coordinate(p, 0.5);
      *p++ = '\n';
      text.append(line, static_cast<std::size_t>(p - line));
    }
  }
  text += lines({"END PACKAGEDATA", "", "BEGIN PERIOD 1", "  FIRST", "END PERIOD"});
  return text;
}

}  // namespace suite
