// Everything QUORLAN knows about the problem while it runs: the case data that
// travel on to the other programs, and the few settings that only the model
// builder needs.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "common/casefile.h"

namespace quorlan {

// The seven blocks of a control file, in the order of the block table.
enum Block : int {
  MODEL_BOUNDARY_HEADS = 0,
  WELL,
  SPRING,
  BACKGROUND_HYDRAULIC_PROPERTIES,
  SPATIAL_HETEROGENEITY,
  SPATIAL_CORRELATION,
  CONTROL,
  kBlockCount
};

struct QuorlanState {
  suite::CaseData cd;

  std::string infile;    // control file name as typed on the command line
  std::string casefile;  // case file name as typed on the command line
  // Folder the model files are written into; the program's own folder for a
  // run from the command line, so that their names are shown as written.
  std::string folder = ".";

  // 1 when vertex heads are given relative to the well or spring elevation,
  // 0 for absolute heads.
  int HEAD_REL = suite::INT_NOT_SUPPLIED;
  std::array<bool, kBlockCount> present{};  // START line of each block accepted
  long long vertices_start_line = 0;        // line number of START VERTICES

  std::string model;           // the text of MODEL_NAME, set with it by the grid stage
  std::string PRT_MODEL_NAME;  // the particle model's name, model followed by "_part"
};

}  // namespace quorlan
