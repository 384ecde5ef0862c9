// Starting child processes: MODFLOW 6, the worker of the built-in tracker
// and sbatch all start through start_child, so what every child inherits,
// and what it is spared, is set in one place.
//
// Every child starts without a shell, with standard input from /dev/null
// (unless it is given a pipe), no
// signal blocked and the signals ENSEMBLE handles itself back at their
// defaults. A child in a process group of its own can be stopped together
// with anything it started (a timeout, an interrupted run), and Ctrl-C at the
// terminal then reaches ENSEMBLE alone, which stops its children in order.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace ensemble {

struct ChildSetup {
  std::string exe;                // path of the program, or its name with search_path
  std::vector<std::string> args;  // after the program name
  bool search_path = false;       // look exe up on PATH
  std::string folder;             // folder the child runs in; "" for this process's
  // File in folder taking standard output and error; "" to share this
  // process's.
  std::string screen;
  // Descriptors that become the child's standard input and output (the
  // child's ends of pipes, say); -1: /dev/null, and the screen as above.
  int input_fd = -1;
  int output_fd = -1;
  bool own_group = false;  // a new process group whose number is the child's pid
  // How a failure to start is reported: "Cannot start {exe}" (and " in
  // {folder}") when empty.
  std::string failure;
};

// Starts the child. Returns 0, or 1 with "{failure}: {the system's reason}."
// in AMESSAGE ("{failure}: it is not on PATH." for a program looked up on
// PATH and not found).
int start_child(const ChildSetup& setup, pid_t& pid, std::string& AMESSAGE);

// Waits for the child to end, through interrupted waits, and leaves its wait
// status in status.
void wait_child(pid_t pid, int& status);

// Runs the child to its end with its standard output and error captured
// (setup.screen is not used), both drained together so that a chatty child
// cannot block on a full pipe. Returns 0 with the wait status in status, or
// 1 with the reason in AMESSAGE when the child could not be started.
int run_captured(const ChildSetup& setup, std::string& out, std::string& err, int& status,
                 std::string& AMESSAGE);

// Sends sig to the process group of a child started with own_group.
void signal_group(pid_t pid, int sig);

}  // namespace ensemble
