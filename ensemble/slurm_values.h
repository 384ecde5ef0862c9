// The value grammars of `ensemble slurm`: what each option may hold before it
// reaches a batch script or sbatch, and how a value is quoted there. Slurm
// reads some forms in ways a typo can turn into something else (minutes for
// hours), so only the forms every Slurm reads the same way pass.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ensemble {

bool all_digits(std::string_view s);

// A positive integer no larger than `most`, written in plain digits.
bool read_count(const std::string& text, int32_t most, int32_t& value);

// A comma-separated list of Slurm partition names.
bool is_partition_list(std::string_view s);

// HH:MM:SS (hours of one to five digits) or D-HH:MM:SS, not zero.
bool is_time_limit(std::string_view s);

// A positive whole number of megabytes, or of the unit its suffix names
// (K, M, G or T, either case); normalised gets the upper-case form.
bool is_memory_size(std::string_view s, std::string& normalised);

// Seconds as plain decimal digits with an optional fraction, above zero.
bool is_seconds(std::string_view s);

// A value inside double quotes as sbatch reads #SBATCH lines; an output file
// name pattern (file_pattern) gets its literal % doubled, then the pattern.
std::string directive_quote(std::string_view text, bool file_pattern = false,
                            std::string_view pattern = {});

// Whether Slurm can name files in a folder of this path.
bool slurm_can_name(std::string_view path);

// The path made absolute and normal, without a trailing slash.
std::string absolute_path(const std::string& path);

// A program's complaint as one line: line ends turned into blanks, trailing
// blanks dropped, cut after `most` characters.
std::string one_line(std::string text, std::size_t most);

}  // namespace ensemble
