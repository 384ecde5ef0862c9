// The MODFLOW 6 input files that carry the values of the uncertain
// quantities: the conductivity and porosity arrays, the starting heads, the
// constant heads of the boundary cells and the well's drain. QUORLAN writes
// them with the mean values of the case; a run of one realization writes
// them again with that realization's values, which is why they live here as
// pure functions of the case data and the values, written into a given
// folder.
//
// Values come as the stochastic CSV file holds them: one head per polygon
// vertex (NVERT of them, the last repeating the first) and one conductivity
// or porosity per active cell (IDOMAIN not 0) in grid order.
//
// Every writer returns 0, or 1 with the message in AMESSAGE ("Cannot write to
// file {path}." when the file cannot be written). None prints anything.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "common/casefile.h"

namespace suite {

// {folder}/{model}_k.ref: the cell's conductivity in active cells and
// K_BACK_MEAN in inactive ones, one value to a line in grid order.
int write_conductivity_array(const std::string& folder, const CaseData& cd,
                             std::span<const double> kcell, std::string& AMESSAGE);

// {folder}/{model}_por.ref: the cell's porosity in active cells, 0 in
// inactive ones, where no water flows.
int write_porosity_array(const std::string& folder, const CaseData& cd,
                         std::span<const double> pcell, std::string& AMESSAGE);

// Reads {folder}/{model}_por.ref back: one porosity per grid cell, as
// MODFLOW 6 reads them. Returns 0, or 1 with "Cannot open file {path}." or
// "Error reading file {path}." in AMESSAGE.
int read_porosity_array(const std::string& folder, const CaseData& cd, std::vector<double>& por,
                        std::string& AMESSAGE);

// The head of boundary cell k (0-based, k < NCHD), interpolated between the
// two ends of its polygon edge v = CHDVERT(k):
// BOUNDFAC1(k) * heads(v) + BOUNDFAC2(k) * heads(v + 1).
double boundary_head(const CaseData& cd, std::span<const double> heads, int k);

// The starting heads of every grid cell: 0 in inactive cells, the mean of
// the vertex heads (the closing vertex not counted twice) in active cells,
// and the boundary head in boundary cells.
void starting_heads(const CaseData& cd, std::span<const double> heads, std::vector<double>& STRT);

// {folder}/{model}_init.ref: the starting heads, one value to a line.
int write_starting_heads_array(const std::string& folder, const CaseData& cd,
                               std::span<const double> heads, std::string& AMESSAGE);

// {folder}/{model}.chd: the constant-head package with one boundary head
// per boundary cell.
int write_constant_heads(const std::string& folder, const CaseData& cd,
                         std::span<const double> heads, std::string& AMESSAGE);

// Checks that the well is narrow enough for its cell to have a drain of
// finite positive conductance. Returns 0, or 1 with the message in AMESSAGE.
int check_drain_fits(const CaseData& cd, std::string& AMESSAGE);

// Conductance of the drain that stands for the well: radial flow to a well of
// radius 2 x WELL_DIAMETER in a square cell of conductivity K. Meaningful
// once check_drain_fits has passed.
double drain_conductance(const CaseData& cd, double K);

// Elevation of the drain that stands for the well at a drawdown.
double drain_elevation(const CaseData& cd, double drawdown);

// {folder}/{model}_well.drn: the well's drain in its cell, at the elevation
// for the drawdown, with the conductance for the well cell's
// conductivity K, and its flow observed.
int write_drain(const std::string& folder, const CaseData& cd, double drawdown, double K,
                std::string& AMESSAGE);

// {folder}/{model}_spring.chd: the spring as a constant head at SPRING_ELEV
// in its cell, with its flow observed; the same package layout as the drain.
int write_spring(const std::string& folder, const CaseData& cd, std::string& AMESSAGE);

}  // namespace suite
