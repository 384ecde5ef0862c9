// The MODFLOW 6 files that say how a case's simulation runs, beside the files
// of the values it runs on (common/model_inputs.h): the simulation name
// files, the flow model's name file and output control, and the particle
// model's output control and release file. QUORLAN writes them for the mean
// model with the default options; a run of realizations asks for the
// options it needs (which particle records, a stop travel time, the saved
// flow budget) and gets its files from the same functions, never by editing
// QUORLAN's text.
//
// Each function returns the whole text of its file, lines ended by a line
// feed.
#pragma once

#include <string>
#include <string_view>

#include "common/casefile.h"

namespace suite {

// Significant digits of the observed flow of the well or spring in the
// observation file MODFLOW 6 writes (its DIGITS option). The flow a run
// records is that text read back, whichever engine solved the flow.
inline constexpr int kObservationDigits = 10;

// Which particle records MODFLOW 6 writes: the termination records only
// (small track files, all that travel times need) or every cell exit too
// (the tracks SELVIRN draws).
enum class TrackEvents { terminate, all };

// mfsim.nam of the flow model alone: QUORLAN's mfsim.nam and
// mfsim.nam.nopart.
std::string flow_simulation_text(std::string_view model);

// mfsim.nam.part: the flow model and its particle-tracking model, solved
// together. The exchange that couples them and the particle solver are
// blank files of these names.
std::string coupled_simulation_text(std::string_view model);
std::string exchange_file_name(std::string_view model);
std::string particle_solver_file_name(std::string_view model);

// {model}.nam; with save_flows the model hands its cell-by-cell flows to
// the output control.
std::string flow_name_file_text(const CaseData& cd, bool save_flows);

// {model}.oc: the heads at the end of the run; with save_budget also every
// cell-by-cell flow, into the budget file.
std::string flow_output_control_text(std::string_view model, bool save_budget);

// {prt}.oc: the track file, with the records asked for.
std::string particle_output_control_text(std::string_view model, TrackEvents events);

// {model}.prp: one particle at mid-depth of every active cell, numbered in
// grid order so that release point n belongs to the n-th active cell, with
// coordinates from the grid's south-west corner. A stop_travel_time above 0
// ends every particle at that travel time.
std::string release_file_text(const CaseData& cd, double stop_travel_time);

}  // namespace suite
