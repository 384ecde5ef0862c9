// Starting MODFLOW 6 as a child process and stopping it again.
//
// Every child is started without a shell, in a process group of its own, so
// that a timeout or an interrupted run can stop it together with anything it
// started, and so that Ctrl-C at the terminal reaches ENSEMBLE alone, which
// then stops its children in order.
#pragma once

#include <sys/types.h>

#include <string>

namespace ensemble {

// Full path of the MODFLOW 6 program: the given path when it names a file
// (with a slash), else that name looked up on PATH. Returns 0, or 1 with
// "MODFLOW 6 ({name}) was not found ..." in AMESSAGE.
int find_mf6(const std::string& given, std::string& exe, std::string& AMESSAGE);

// Starts exe in folder, standard input from /dev/null, standard output and
// error to folder/mf6.screen, in a new process group whose number is the
// child's pid. The signals ENSEMBLE blocks are unblocked in the child.
// Returns 0, or 1 with the reason in AMESSAGE.
int start_in_folder(const std::string& exe, const std::string& folder, pid_t& pid,
                    std::string& AMESSAGE);

// Sends sig to the process group of a child started above.
void signal_group(pid_t pid, int sig);

}  // namespace ensemble
