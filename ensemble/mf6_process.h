// MODFLOW 6 as a child of ENSEMBLE: finding the program, and starting the
// worker that runs it in a realization's run folder.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace ensemble {

// Full path of the MODFLOW 6 program: the given path, made absolute, when it
// names a file (with a slash), else that name looked up on PATH. Returns 0, or 1 with
// "MODFLOW 6 ({name}) was not found ..." in AMESSAGE.
int find_mf6(const std::string& given, std::string& exe, std::string& AMESSAGE);

// The file in a run folder that takes the screen of the worker and of the
// MODFLOW 6 it runs.
inline constexpr const char* kScreenFile = "mf6.screen";

// Starts exe with args in the run folder, its screen to kScreenFile, in a
// process group of its own (see child_process.h), so that a timeout or an
// interrupt stops it with whatever it started. It is the worker, which ends
// its MODFLOW 6 before it goes: it gets SIGTERM when this process ends.
// Returns 0, or 1 with "Cannot start {exe} in {folder}: {reason}." in
// AMESSAGE.
int start_in_run_folder(const std::string& exe, const std::vector<std::string>& args,
                        const std::string& folder, pid_t& pid, std::string& AMESSAGE);

}  // namespace ensemble
