/*
 * Names the files a realization's run folder takes from the case's templates, builds the text of
 * the control files written for each realization or for a flow-only run, and writes one
 * realization's drawn values into a folder. The drawn values of RealizationInputs come in this
 * order: NVERT vertex heads, then NACTIVE conductivities, then NACTIVE porosities, then the
 * drawdown, then a flow value. mean_inputs fills that same layout with the case's mean values.
 */
#include "ensemble/model_files.h"

#include <span>

#include "common/console.h"
#include "common/model_inputs.h"
#include "common/model_names.h"

namespace ensemble {

std::vector<TemplateFile> template_files(const suite::CaseData& cd) {
  const std::string model = suite::model_name(cd);
  const std::string prt = suite::particle_model_name(model);
  // Only this first entry pairs two different names; every later entry uses the same name for
  // both.
  std::vector<TemplateFile> files = {
      {std::string(suite::kCoupledSimulationNameFile), std::string(suite::kSimulationNameFile)}};
  for (const char* suffix : {".tdis", ".ims", ".ems", ".exg", ".nam", ".dis", "_idomain.inf",
                             ".npf", ".ic", ".oc", ".mip", ".prp"}) {
    files.push_back({model + suffix, model + suffix});
  }
  files.push_back({prt + ".nam", prt + ".nam"});
  files.push_back({prt + ".oc", prt + ".oc"});
  // The spring's constant head is QUORLAN's in every realization; the
  // well's drain is written for each.
  if (cd.MODEL_TYPE == 's') {
    files.push_back({suite::spring_file_name(model), suite::spring_file_name(model)});
  }
  const std::string obs = suite::feature_observation_input_name(model, cd.MODEL_TYPE);
  files.push_back({obs, obs});
  return files;
}

std::vector<NamedText> realization_control_files(const suite::CaseData& cd,
                                                 suite::TrackEvents events,
                                                 double max_travel_time) {
  const std::string model = suite::model_name(cd);
  return {
      {std::string(suite::kSimulationNameFile), suite::coupled_simulation_text(model)},
      {suite::particle_model_name(model) + ".oc",
       suite::particle_output_control_text(model, events)},
      {model + ".prp", suite::release_file_text(cd, max_travel_time)},
  };
}

std::vector<NamedText> flow_only_files(const suite::CaseData& cd) {
  const std::string model = suite::model_name(cd);
  return {
      {std::string(suite::kSimulationNameFile), suite::flow_simulation_text(model)},
      {model + ".nam", suite::flow_name_file_text(cd, true)},
      {model + ".oc", suite::flow_output_control_text(model, true)},
  };
}

int write_realization_files(const std::string& folder, const suite::CaseData& cd, const Manifest& m,
                            const RealizationInputs& in, std::string& AMESSAGE) {
  const std::span<const double> heads(in.heads(), static_cast<std::size_t>(m.NVERT));
  const std::span<const double> k(in.k(m), static_cast<std::size_t>(m.NACTIVE));
  const std::span<const double> por(in.porosity(m), static_cast<std::size_t>(m.NACTIVE));
  if (suite::write_conductivity_array(folder, cd, k, AMESSAGE) != 0 ||
      suite::write_porosity_array(folder, cd, por, AMESSAGE) != 0 ||
      suite::write_starting_heads_array(folder, cd, heads, AMESSAGE) != 0 ||
      suite::write_constant_heads(folder, cd, heads, AMESSAGE) != 0) {
    return 1;
  }
  // A spring case has no drain to write, so it is complete once the arrays and constant heads are
  // written.
  if (cd.MODEL_TYPE == 's') return 0;
  // The drain's conductance follows the conductivity of the well's own cell
  // in this realization.
  const std::size_t well = suite::cell_index(cd, cd.FEATURE_COL, cd.FEATURE_ROW);
  // Counts the active cells before the well to find its position among the NACTIVE conductivities.
  // With IDOMAIN 1,0,1,1 and the well at grid index 3, a is 2.
  std::size_t a = 0;
  for (std::size_t n = 0; n < well; ++n) a += cd.IDOMAIN[n] != 0 ? 1 : 0;
  // An inactive well cell has no conductivity of its own. The check a >= k.size() also catches a
  // conductivity span shorter than the well's position requires.
  if (cd.IDOMAIN[well] == 0 || a >= k.size()) {
    AMESSAGE = "The well lies in an inactive cell.";
    return 1;
  }
  return suite::write_drain(folder, cd, in.drawdown(m), k[a], AMESSAGE);
}

RealizationInputs mean_inputs(const suite::CaseData& cd, const Manifest& m) {
  RealizationInputs in;
  in.values.assign(record_values(m), 0.0);
  for (int v = 0; v < m.NVERT; ++v) in.values[v] = cd.HEADMEAN[v];
  for (int a = 0; a < m.NACTIVE; ++a) {
    in.values[m.NVERT + a] = cd.K_BACK_MEAN;
    in.values[m.NVERT + m.NACTIVE + a] = cd.POR_BACK_MEAN;
  }
  // The slot after the porosities holds the midpoint of the drawdown range for a well and 0 for a
  // spring. For example, DRAWDOWN_MIN 1 and DRAWDOWN_MAX 3 give 2.
  in.values[m.NVERT + 2 * m.NACTIVE] =
      cd.MODEL_TYPE == 's' ? 0.0 : (cd.DRAWDOWN_MAX + cd.DRAWDOWN_MIN) * 0.5;
  // The next slot holds FLOW_MEAN when the case supplies one, and 0 otherwise.
  in.values[m.NVERT + 2 * m.NACTIVE + 1] = suite::supplied(cd.FLOW_MEAN) ? cd.FLOW_MEAN : 0.0;
  return in;
}

}  // namespace ensemble
