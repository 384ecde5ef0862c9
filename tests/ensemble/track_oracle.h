// What MODFLOW 6's own particle tracking says, for checking the built-in
// tracker against it: the termination record of every particle of a track
// file, decoded here independently of the suite's readers.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/casefile.h"
#include "ensemble/tracker.h"

namespace tracker_oracle {

struct Termination {
  bool found = false;
  int32_t icell = 0;  // full-grid cell number, from 1
  int32_t istatus = 0;
  double t = 0.0;
};

// One entry per release point (irpt 1..n at index 0..n-1). Returns false
// when the file cannot be read or is not whole 120-byte records.
bool read_terminations(const std::string& path, std::size_t nrelease,
                       std::vector<Termination>& out);

// How many particles end otherwise in b than in a: another cell, status or
// time, to the bit.
std::size_t count_different_ends(std::span<const ensemble::ParticleEnd> a,
                                 std::span<const ensemble::ParticleEnd> b);

// One value per line, NROW*NCOL lines, as the array files hold them.
bool read_array_file(const std::string& path, std::vector<double>& values);

struct Agreement {
  std::size_t particles = 0;
  std::size_t captured_ours = 0;
  std::size_t captured_mf6 = 0;
  std::size_t captured_mismatch = 0;  // captured by one and not by the other
  std::size_t end_mismatch = 0;       // other particles ending in another cell
  double worst_rel = 0.0;             // worst relative difference of captured times
  std::size_t worst_particle = 0;     // its release point number
  std::string message;                // set when something could not be read
};

// Runs the built-in tracker on a folder where MODFLOW 6 ran the flow model
// with its budget saved in {model}.cbc and the particle model beside it
// ({model}_part.bin), and compares. stop_time as the run used it (0: none).
// The tracker's ends must also equal those of its reference tracking to the
// bit; the message says so when they do not.
Agreement compare_folder(const suite::CaseData& cd, const std::string& folder,
                         double stop_time = 0.0);

}  // namespace tracker_oracle
