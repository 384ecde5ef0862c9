// The names of the MODFLOW 6 files of a case. QUORLAN writes them, MODFLOW 6
// reads and writes them, and the programs that run or read the model find
// them again: every name is built here from the model name that the case
// file carries, so that the writer and its readers cannot drift apart.
#pragma once

#include <string>
#include <string_view>

#include "common/casefile.h"

namespace suite {

// The simulation name files. MODFLOW 6 runs "mfsim.nam"; QUORLAN writes it
// for the flow model alone and keeps copies for the flow model alone and for
// the flow model coupled with particle tracking, to be copied over it.
inline constexpr std::string_view kSimulationNameFile = "mfsim.nam";
inline constexpr std::string_view kFlowSimulationNameFile = "mfsim.nam.nopart";
inline constexpr std::string_view kCoupledSimulationNameFile = "mfsim.nam.part";

// The flow model's name as QUORLAN gives it for a model type ('s' spring,
// anything else a well).
inline std::string model_name_for(char MODEL_TYPE) {
  return MODEL_TYPE == 's' ? "springmodel" : "wellmodel";
}

// The flow model's name as the case file holds it.
inline std::string model_name(const CaseData& cd) { return text_of(cd.MODEL_NAME); }

// The particle-tracking model is named after the flow model.
inline std::string particle_model_name(std::string_view model) {
  return std::string(model) + "_part";
}

// The particle tracks MODFLOW 6 writes, named by the particle model's output
// control.
inline std::string track_file_name(std::string_view model) {
  return particle_model_name(model) + ".bin";
}

// The flow model's cell-by-cell flows, when its output control saves them
// (the built-in tracker of ENSEMBLE reads them).
inline std::string budget_file_name(std::string_view model) { return std::string(model) + ".cbc"; }

// Files whose values change from one realization to the next.
inline std::string conductivity_file_name(std::string_view model) {
  return std::string(model) + "_k.ref";
}
inline std::string porosity_file_name(std::string_view model) {
  return std::string(model) + "_por.ref";
}
inline std::string starting_heads_file_name(std::string_view model) {
  return std::string(model) + "_init.ref";
}
inline std::string constant_heads_file_name(std::string_view model) {
  return std::string(model) + ".chd";
}
inline std::string drain_file_name(std::string_view model) {
  return std::string(model) + "_well.drn";
}

// The package of the well (a drain) or of the spring (a constant head), and
// the continuous observation of the flow through it that MODFLOW 6 writes.
inline std::string spring_file_name(std::string_view model) {
  return std::string(model) + "_spring.chd";
}
inline std::string feature_file_name(std::string_view model, char MODEL_TYPE) {
  return MODEL_TYPE == 's' ? spring_file_name(model) : drain_file_name(model);
}
inline std::string feature_observation_input_name(std::string_view model, char MODEL_TYPE) {
  return feature_file_name(model, MODEL_TYPE) + ".obs";
}
inline std::string feature_observation_output_name(std::string_view model, char MODEL_TYPE) {
  return feature_file_name(model, MODEL_TYPE) + ".obs.csv";
}

// The heads MODFLOW 6 saves at the end of the flow simulation.
inline std::string head_file_name(std::string_view model) { return std::string(model) + ".hds"; }

// A file name resolved against an output folder. The process's own folder
// ("" or ".") and an absolute name leave the name as it is, so that screen
// messages show it as the user gave it.
inline std::string path_in(std::string_view folder, std::string_view name) {
  if (folder.empty() || folder == "." || name.starts_with('/')) return std::string(name);
  std::string path(folder);
  if (path.back() != '/') path += '/';
  path += name;
  return path;
}

}  // namespace suite
