// End-to-end harness: runs a built program of the suite in a fresh temporary
// directory and hands back its exit status and everything it printed, so a
// test can compare the whole screen transcript and the files left behind.
//
//   e2e::Workdir dir;
//   dir.write("control.txt", "...");
//   auto r = dir.run("quorlan", {"control.txt", "case.bin"});
//   EXPECT_EQ(r.status, 0);
//   EXPECT_EQ(r.out, e2e::banner("QUORLAN") + e2e::screen({" - reading file control.txt..."}));
#pragma once

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

struct RunResult {
  int status = -1;  // exit status; -1 when the program did not exit normally
  int signal = 0;   // the signal that ended it, if any
  std::string out;  // everything written to standard output
  std::string err;  // everything written to standard error
};

class Workdir {
 public:
  Workdir();
  ~Workdir();
  Workdir(const Workdir&) = delete;
  Workdir& operator=(const Workdir&) = delete;

  // The directory the programs run in.
  const std::filesystem::path& path() const { return run_dir_; }
  std::filesystem::path file(std::string_view name) const { return run_dir_ / name; }

  void write(std::string_view name, std::string_view content) const;
  std::string read(std::string_view name) const;  // whole file, bytes as they are
  bool exists(std::string_view name) const;
  // Copies a file into the run directory, under its own name unless one is given.
  void copy_in(const std::filesystem::path& from, std::string_view name = {}) const;
  // Names of the files in the run directory, sorted.
  std::vector<std::string> files() const;

  // Runs one of the suite's programs (by name: "quorlan", "fentisk", ...) with
  // the given arguments, standard input from /dev/null.
  RunResult run(std::string_view program, const std::vector<std::string>& args) const;
  // Runs any executable (absolute path, or a name looked up on PATH) the same
  // way, for example a shapefile reader over the files a program wrote.
  RunResult run_tool(const std::string& exe, const std::vector<std::string>& args) const;

 private:
  std::filesystem::path root_;
  std::filesystem::path run_dir_;
};

// Collects what the suite's routines print on the screen while it lives, for
// tests that run a stage in process rather than a whole program.
class ScreenCapture {
 public:
  ScreenCapture();
  ~ScreenCapture();
  ScreenCapture(const ScreenCapture&) = delete;
  ScreenCapture& operator=(const ScreenCapture&) = delete;

  // Everything printed so far.
  std::string text();

 private:
  std::FILE* stream_ = nullptr;
  std::FILE* previous_ = nullptr;
  char* buf_ = nullptr;
  std::size_t size_ = 0;
};

// Path of an outside tool, or empty when it is not installed: GDAL's ogrinfo,
// and the Debian Python that carries pyshp (not any other python on PATH).
std::string ogrinfo_path();
std::string pyshp_python_path();

// Full path of a built program.
std::string program_path(std::string_view program);

// The lines joined, each followed by a line feed.
std::string screen(std::initializer_list<std::string_view> lines);

// The banner every program prints first, with the empty line after it.
std::string banner(std::string_view program);

// The folder of MODFLOW 6 sample runs shared with the project, or an empty
// path when it is not there (tests that need it skip).
std::filesystem::path mf6_fixtures();

// Path of a MODFLOW 6 executable: `mf6` on PATH first, then the shared build
// beside the project; empty when neither exists (tests that need it skip).
std::string mf6_path();

// Folder of the shipped example control files.
std::filesystem::path examples_dir();

// The screen with every run of blanks and line ends made one blank, so a
// message reads the same however it was wrapped.
std::string flattened(std::string_view screen);

// The message a failed run ends with, unwrapped: the last paragraph of the
// screen, each line without its leading and trailing blanks (the message's
// leading blank, the continuation indents, the blank WRITMESS leaves at a
// break), joined by one blank.
std::string last_message(const std::string& screen);

// Lines of a text, without their line ends.
std::vector<std::string> lines_of(std::string_view text);

}  // namespace e2e
