// Starting child processes: MODFLOW 6, the worker in each run folder and
// sbatch all start through start_child, so what every child inherits, and
// what it is spared, is set in one place.
//
// Every child starts without a shell, with standard input from /dev/null
// (unless it is given a pipe), no
// signal blocked and the signals ENSEMBLE handles itself back at their
// defaults. A child in a process group of its own can be stopped together
// with anything it started (a timeout, an interrupted run), and Ctrl-C at the
// terminal then reaches ENSEMBLE alone, which stops its children in order.
//
// No process may outlive the run that started it, even one killed with
// SIGKILL, which no process can catch:
//   - every child gets a signal from the kernel when its parent ends
//     (PR_SET_PDEATHSIG), so each level of the tree ends with the level
//     above it: `ensemble run`, the worker of each run folder, MODFLOW 6;
//   - `ensemble run` and each worker are child subreapers: what a child
//     leaves behind when it ends (also a process that left its group with
//     setsid) becomes their child instead of init's, and is ended as soon as
//     it is found (end_strays, end_all_children). The worker runs MODFLOW 6
//     under run_guarded, which on SIGTERM, from its parent's death or from
//     a timeout, ends MODFLOW 6 and all it started before it goes itself.
// A program that starts a daemon of its own and hides it from both (another
// subreaper below us) is beyond what a parent can see.
#pragma once

#include <signal.h>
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
  // Sent to the child by the kernel when the thread that started it ends:
  // SIGKILL, or SIGTERM for a child that ends its own children first.
  int parent_death_signal = SIGKILL;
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

// Makes this process a child subreaper: orphans of its descendants become
// its children.
void become_subreaper();

// Takes one child that has ended, if any: true with its pid and wait status.
// What is left of the process group it led is killed first, while the
// unreaped child still holds the group's number, so the number cannot have
// passed to anyone else.
bool reap_ended_child(pid_t& pid, int& status);

// Sends SIGKILL to every child of this process, and to the group it leads,
// except those in keep: orphans adopted as subreaper. Their ends are taken
// by reap_ended_child like any other.
void end_strays(const std::vector<pid_t>& keep);

// Kills every child of this process with its group and takes their ends,
// again as long as ending them hands on orphans of theirs, for at most
// `seconds`.
void end_all_children(double seconds);

// The worker's way of running MODFLOW 6: as a subreaper, the child in a
// process group of its own, waiting for it while SIGTERM, SIGINT and SIGHUP
// are held. When the child ends, whatever it left behind is ended too; when
// one of those signals arrives first, the child and everything it started
// are ended and stopped_by is the signal, for the caller to end by in turn.
// Returns 0 with the child's wait status (stopped_by 0), or 1 with the
// reason in AMESSAGE when the child could not be started.
int run_guarded(const ChildSetup& setup, int& status, int& stopped_by, std::string& AMESSAGE);

// Whether the process pid runs and started at start_time (clock ticks after
// boot, as in /proc/PID/stat): a pid alone may since have gone to another
// process. A zombie counts as ended.
bool process_running(pid_t pid, unsigned long long start_time);

// Start time of this process in clock ticks after boot, as
// process_running compares it; 0 when /proc cannot tell.
unsigned long long own_start_time();

}  // namespace ensemble
