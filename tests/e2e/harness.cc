/*
 * Runs the suite's built programs and outside tools as child processes inside a fresh temporary
 * directory, and supplies helpers for checking what they printed. Workdir owns that directory: its
 * run subdirectory is the child's working directory, and the stdout and stderr capture files sit
 * one level up, so files() never lists them. run and run_tool fork, point the child's standard
 * streams at /dev/null and those files, wait, then read the files back. ScreenCapture swaps in a
 * memory stream for the suite's screen while it lives. lines_of, flattened and last_message turn a
 * wrapped screen transcript into text that compares the same however it was wrapped.
 */
#include "tests/e2e/harness.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/console.h"

namespace e2e {

namespace fs = std::filesystem;

ScreenCapture::ScreenCapture() {
  stream_ = open_memstream(&buf_, &size_);
  if (stream_ == nullptr) throw std::runtime_error("open_memstream failed");
  // The stream set_screen hands back is kept so the destructor can put it back.
  previous_ = suite::set_screen(stream_);
}

ScreenCapture::~ScreenCapture() {
  // The old screen is restored before the memory stream is closed, so nothing is printed to a
  // closed stream; buf_ is freed only after fclose.
  suite::set_screen(previous_);
  std::fclose(stream_);
  std::free(buf_);
}

std::string ScreenCapture::text() {
  // An open_memstream stream updates buf_ and size_ only on a flush, so without this the text
  // could be stale.
  std::fflush(stream_);
  return std::string(buf_, size_);
}

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

Workdir::Workdir() {
  std::string pattern = (fs::temp_directory_path() / "suite-e2e-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so pattern then holds the created directory's name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  run_dir_ = root_ / "run";
  fs::create_directory(run_dir_);
}

Workdir::~Workdir() {
  // Setting SUITE_KEEP_WORKDIR keeps the directory for inspection; the error_code form keeps the
  // destructor from throwing.
  if (std::getenv("SUITE_KEEP_WORKDIR") == nullptr) {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
}

void Workdir::write(std::string_view name, std::string_view content) const {
  std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string Workdir::read(std::string_view name) const { return slurp(file(name)); }

bool Workdir::exists(std::string_view name) const { return fs::exists(file(name)); }

void Workdir::copy_in(const fs::path& from, std::string_view name) const {
  const fs::path to = name.empty() ? run_dir_ / from.filename() : file(name);
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  // Owner read and write are added so a copy of a read-only source can still be overwritten by a
  // later copy or by the program.
  fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
}

std::vector<std::string> Workdir::files() const {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(run_dir_)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

RunResult Workdir::run(std::string_view program, const std::vector<std::string>& args) const {
  return run_tool(program_path(program), args);
}

RunResult Workdir::run_tool(const std::string& exe, const std::vector<std::string>& args) const {
  const std::string program = fs::path(exe).filename().string();
  const fs::path out_path = root_ / "stdout";
  const fs::path err_path = root_ / "stderr";

  std::vector<std::string> argv_text;
  // argv[0] is the bare file name, not the full path.
  argv_text.push_back(std::string(program));
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A setup failure exits with 127, the same as a failed exec, so a status of 127 means the
    // program never started.
    if (in < 0 || out < 0 || err < 0 || chdir(run_dir_.c_str()) != 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execvp(exe.c_str(), argv.data());
    _exit(127);
  }
  int wstatus = 0;
  // Only an interrupted wait is tried again; any other failure would repeat
  // for ever.
  while (waitpid(pid, &wstatus, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  RunResult r;
  // A run ended by a signal leaves status at -1 and fills signal instead.
  if (WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) r.signal = WTERMSIG(wstatus);
  // Each run truncates both capture files, so a result holds only that run's output.
  r.out = slurp(out_path);
  r.err = slurp(err_path);
  return r;
}

std::string ogrinfo_path() {
  for (const char* p : {"/usr/bin/ogrinfo", "/usr/local/bin/ogrinfo"}) {
    if (access(p, X_OK) == 0) return p;
  }
  return {};
}

std::string pyshp_python_path() {
  const char* python = "/usr/bin/python3";
  if (access(python, X_OK) != 0) return {};
  // A throwaway Workdir runs the interpreter; status 0 means the shapefile module imported.
  Workdir probe;
  const RunResult r = probe.run_tool(python, {"-c", "import shapefile"});
  return r.status == 0 ? python : std::string();
}

std::string program_path(std::string_view program) {
  return (fs::path(SUITE_BIN_DIR) / program).string();
}

std::string screen(std::initializer_list<std::string_view> lines) {
  std::string s;
  for (auto l : lines) {
    s += l;
    s += '\n';
  }
  return s;
}

std::string banner(std::string_view program) {
  std::string s = " ";
  s += program;
  s += " version 2.00. Zantiver.\n\n";
  return s;
}

fs::path mf6_fixtures() {
  const fs::path p = fs::path(SUITE_SOURCE_DIR) / ".." / "shared" / "fixtures" / "mf6";
  std::error_code ec;
  return fs::is_directory(p, ec) ? p : fs::path();
}

std::string mf6_path() {
  // A user's own MODFLOW 6 on PATH wins; the shared build beside the project
  // serves where none is installed.
  if (const char* path = std::getenv("PATH")) {
    // Each colon-separated entry is tried in order; an empty entry, as in "/a::/b", is skipped, so
    // only /a/mf6 and then /b/mf6 are checked.
    std::string_view rest(path);
    while (true) {
      const std::size_t colon = rest.find(':');
      const std::string_view dir = rest.substr(0, colon);
      if (!dir.empty()) {
        const fs::path candidate = fs::path(dir) / "mf6";
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
      }
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  const fs::path shared = fs::path(SUITE_SOURCE_DIR) / ".." / "shared" / "tools" / "mf6" / "mf6";
  // weakly_canonical removes the ".." parts from the returned path.
  if (access(shared.c_str(), X_OK) == 0) return fs::weakly_canonical(shared).string();
  return {};
}

fs::path examples_dir() { return fs::path(SUITE_SOURCE_DIR) / "examples"; }

// A final line feed adds no empty line: "a\n\nb\n" gives {"a", "", "b"}. A trailing carriage
// return is dropped from each line.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

// Leading blanks vanish and each run collapses to one, so "  a \n b\n" becomes "a b " with one
// blank kept at the end.
std::string flattened(std::string_view screen) {
  std::string flat;
  for (char c : screen) {
    const bool blank = c == ' ' || c == '\n';
    if (blank && (flat.empty() || flat.back() == ' ')) continue;
    flat += blank ? ' ' : c;
  }
  return flat;
}

std::string last_message(const std::string& screen) {
  const std::vector<std::string> lines = lines_of(screen);
  std::size_t first = lines.size();
  while (first > 0 && !lines[first - 1].empty()) --first;
  std::string m;
  for (std::size_t i = first; i < lines.size(); ++i) {
    const std::size_t b = lines[i].find_first_not_of(' ');
    if (b == std::string::npos) continue;
    if (!m.empty()) m += ' ';
    // For lines {"x", "", " a", "   b "} this builds "a b".
    m += lines[i].substr(b, lines[i].find_last_not_of(' ') + 1 - b);
  }
  return m;
}

}  // namespace e2e
