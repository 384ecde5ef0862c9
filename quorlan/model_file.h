// How QUORLAN writes each of its model files: named within the output folder
// of the run, written through the suite's checked output file, and announced
// on the screen once closed.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "common/output_file.h"
#include "quorlan/state.h"

namespace quorlan {

// The name of a file within the run's output folder.
std::string out_path(const QuorlanState& st, std::string_view name);

// Prints " - file {path} written ok." after a writer that returned status 0;
// returns the status.
int announce(int status, const std::string& path);

// Creates the file in the output folder. Returns 0, or 1 with the message in
// AMESSAGE.
int open_model_file(const QuorlanState& st, std::string_view name, suite::OutputFile& f,
                    std::string& AMESSAGE);
// Closes the file and announces it. Returns 0, or 1 with the message.
int close_model_file(suite::OutputFile& f, std::string& AMESSAGE);

// The mean value once for every active cell: QUORLAN's model is the one
// realization whose conductivity and porosity are the background means.
std::vector<double> mean_cell_values(const suite::CaseData& cd, double mean);

// A whole file of fixed lines.
int write_lines(const QuorlanState& st, std::string_view name,
                std::initializer_list<std::string_view> lines, std::string& AMESSAGE);

// A whole file of the given text.
int write_text(const QuorlanState& st, std::string_view name, std::string_view text,
               std::string& AMESSAGE);

// A package whose only content is one layered array read from an array
// file: the initial conditions and the particle model input.
int write_array_package(const QuorlanState& st, std::string_view name, std::string_view array,
                        const std::string& array_file, std::string& AMESSAGE);

}  // namespace quorlan
