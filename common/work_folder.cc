/*
 * Keeps the work folder's manifest and engine record, and the file helpers both use.
 * write_manifest builds a versioned line-per-key text ending in "end" and puts it in place by
 * writing a temporary file and renaming it; parse_manifest reads it back strictly, refusing any
 * line it does not know, and takes an FNV-1a hash of the whole text as the fingerprint.
 * open_workdir then rehashes each listed file and reads the case, which must agree with the
 * manifest. The engine record is made once by a hard link, so the first writer's choice stands and
 * later callers read it back.
 */
#include "common/work_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/bytes.h"
#include "common/console.h"
#include "common/output_file.h"

namespace suite {

namespace {

// The first line of every manifest; a later layout gets a new number, and a
// folder prepared by another layout is refused rather than misread.
constexpr std::string_view kManifestHead = "ENSEMBLE work folder 1";

// Pieces of 1 MiB.
constexpr std::size_t kWritePiece = std::size_t{1} << 20;

std::string hex64(uint64_t v) {
  char buf[24];
  // Always 16 zero-padded hex digits, the length parse_manifest demands of a file line.
  std::snprintf(buf, sizeof buf, "%016" PRIx64, v);
  return buf;
}

// Doubles are kept in the manifest as C99 hexadecimal floats: the option must
// come back as the very number the user gave, not a rounded decimal.
std::string hex_double(double v) {
  char buf[48];
  // %a gives every bit of the double, and strtod reads the hexadecimal form back to the same
  // value.
  std::snprintf(buf, sizeof buf, "%a", v);
  return buf;
}

// Splits on spaces alone: " a  b " gives {"a", "b"}, no empty words, and a tab stays inside its
// word.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> w;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    const std::size_t j = line.find(' ', i);
    const std::size_t e = j == std::string::npos ? line.size() : j;
    if (e > i) w.push_back(line.substr(i, e - i));
    i = e;
  }
  return w;
}

bool to_int(const std::string& s, int32_t& v) {
  int x = 0;
  if (INTREAD(s, x) != 0) return false;
  // v is left untouched when INTREAD fails.
  v = x;
  return true;
}

int not_prepared(const std::string& workdir, std::string& AMESSAGE) {
  AMESSAGE = "Folder " + workdir +
             " is not a work folder prepared by this version of ENSEMBLE (see ensemble prepare).";
  return 1;
}

int parse_manifest(const std::string& workdir, Manifest& m, std::string& AMESSAGE) {
  std::string text;
  if (read_file(in_workdir(workdir, kManifestName), text, AMESSAGE) != 0) {
    return not_prepared(workdir, AMESSAGE);
  }
  std::vector<std::string> lines;
  std::size_t start = 0;
  // A text ending "end\n" gives a last line of "end", not an empty one, because the loop stops at
  // the end of the text.
  while (start < text.size()) {
    std::size_t e = text.find('\n', start);
    if (e == std::string::npos) e = text.size();
    lines.push_back(text.substr(start, e - start));
    start = e + 1;
  }
  if (lines.empty() || lines.front() != kManifestHead || lines.back() != "end") {
    return not_prepared(workdir, AMESSAGE);
  }
  // Flags for the required keys; the seed line may be absent.
  bool model = false, counts[3] = {false, false, false}, mtt = false, tracks = false;
  bool seed = false;
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    const std::vector<std::string> w = words(lines[i]);
    bool ok = false;
    if (w.size() == 3 && w[0] == "model" && w[2].size() == 1) {
      m.model_name = w[1];
      m.model_type = w[2][0];
      ok = model = true;
    } else if (w.size() == 2 && w[0] == "nreal") {
      // A repeated nreal, nvert, nactive or model line is accepted and the last one wins.
      ok = counts[0] = to_int(w[1], m.NREAL);
    } else if (w.size() == 2 && w[0] == "seed" && !seed) {
      // Digits alone: the seed as FENTISK takes it is never negative.
      m.ISEED = std::strtoll(w[1].c_str(), nullptr, 10);
      // A second seed line falls through to refusal; at most 18 digits keeps the value below the
      // largest long long, and a valid seed marks the realizations as drawn.
      ok = seed = m.drawn =
          w[1].size() <= 18 && w[1].find_first_not_of("0123456789") == std::string::npos;
    } else if (w.size() == 2 && w[0] == "nvert") {
      ok = counts[1] = to_int(w[1], m.NVERT);
    } else if (w.size() == 2 && w[0] == "nactive") {
      ok = counts[2] = to_int(w[1], m.NACTIVE);
    } else if (w.size() == 2 && w[0] == "max_travel_time") {
      char* end = nullptr;
      m.max_travel_time = std::strtod(w[1].c_str(), &end);
      // The whole word must be consumed, which also reads the hexadecimal form hex_double writes.
      ok = mtt = end != w[1].c_str() && *end == '\0';
    } else if (w.size() == 2 && w[0] == "tracks") {
      m.tracks = w[1] == "all" ? TrackEvents::all : TrackEvents::terminate;
      // Any word other than all or terminate leaves the line refused.
      ok = tracks = w[1] == "all" || w[1] == "terminate";
    } else if (w.size() == 3 && w[0] == "file" && w[2].size() == 16) {
      char* end = nullptr;
      const uint64_t h = std::strtoull(w[2].c_str(), &end, 16);
      ok = *end == '\0';
      m.files.emplace_back(w[1], h);
    }
    if (!ok) return not_prepared(workdir, AMESSAGE);
  }
  // NVERT may be 0, but at least one realization and one active cell are required.
  if (!model || !counts[0] || !counts[1] || !counts[2] || !mtt || !tracks || m.NREAL < 1 ||
      m.NACTIVE < 1 || m.NVERT < 0) {
    return not_prepared(workdir, AMESSAGE);
  }
  // Taken over the exact bytes read, so any edit to the manifest changes the fingerprint.
  m.fingerprint = fnv1a(text.data(), text.size());
  return 0;
}

// The first line of the engine record; the words after its name follow.
constexpr std::string_view kEngineHead = "ENSEMBLE engine 1";

std::string engine_text(const EngineChoice& c) {
  // For mf6 tracking with the builtin flow engine: "ENSEMBLE engine 1\ntracker mf6\nflow
  // builtin\n".
  return std::string(kEngineHead) + "\ntracker " + std::string(tracker_name(c.tracker)) +
         "\nflow " + std::string(flow_engine_name(c.flow)) + "\n";
}

bool engine_of(const std::string& text, EngineChoice& c) {
  for (Tracker t : {Tracker::mf6, Tracker::builtin}) {
    for (FlowEngine f : {FlowEngine::mf6, FlowEngine::builtin}) {
      // Compared with all four exact texts, so an extra space or a missing final line feed makes
      // the record unreadable.
      if (text == engine_text({t, f})) {
        c = {t, f};
        return true;
      }
    }
  }
  return false;
}

}  // namespace

uint64_t fnv1a(const void* data, std::size_t n, uint64_t h) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < n; ++i) {
    // FNV-1a: xor each byte, then multiply by the 64-bit FNV prime; passing a previous h continues
    // a hash over further bytes.
    h ^= p[i];
    h *= 0x100000001b3ULL;
  }
  return h;
}

int fingerprint_file(const std::string& name, uint64_t& hash, std::string& AMESSAGE) {
  FilePtr f = open_file(name, "rb");
  if (!f) {
    AMESSAGE = "Cannot open file " + name + ".";
    return 1;
  }
  std::vector<unsigned char> buf(std::size_t{1} << 16);
  // Hashing the 64 KiB blocks in turn gives the same value as one pass over the whole file.
  uint64_t h = 0xcbf29ce484222325ULL;
  std::size_t n = 0;
  while ((n = std::fread(buf.data(), 1, buf.size(), f.get())) > 0) h = fnv1a(buf.data(), n, h);
  // A short fread ends the loop on error as well as at the end of the file; ferror tells them
  // apart.
  if (std::ferror(f.get())) {
    AMESSAGE = "Error reading file " + name + ".";
    return 1;
  }
  hash = h;
  return 0;
}

std::string_view tracker_name(Tracker t) { return t == Tracker::builtin ? "builtin" : "mf6"; }

std::string_view flow_engine_name(FlowEngine f) {
  return f == FlowEngine::builtin ? "builtin" : "mf6";
}

int read_file(const std::string& name, std::string& bytes, std::string& AMESSAGE) {
  FilePtr f = open_file(name, "rb");
  if (f) {
    // Room for the whole file at once: result files of large models are
    // read by every step, and growing the text by doubling copies each twice.
    struct stat st {};
    // Appends to whatever bytes holds; an empty file or a size of 0 reserves nothing.
    if (fstat(fileno(f.get()), &st) == 0 && st.st_size > 0) {
      bytes.reserve(bytes.size() + static_cast<std::size_t>(st.st_size));
    }
    char buf[1 << 16];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) bytes.append(buf, n);
    if (!std::ferror(f.get())) return 0;
  }
  // Both an open failure and a read error report this message.
  AMESSAGE = "Cannot open file " + name + ".";
  return 1;
}

int write_file(const std::string& name, const void* data, std::size_t n, std::string& AMESSAGE) {
  OutputFile f;
  if (f.open(name, AMESSAGE) != 0) return 1;
  // In pieces, so that a large file does not take a second copy in memory.
  const char* p = static_cast<const char*>(data);
  // An empty buffer writes nothing and leaves an empty file.
  for (std::size_t at = 0; at < n; at += kWritePiece)
    f.bytes(p + at, std::min(kWritePiece, n - at));
  return f.close(AMESSAGE);
}

int write_file_atomic(const std::string& name, const void* data, std::size_t n,
                      std::string& AMESSAGE) {
  // The process id keeps two processes from sharing a temporary name; the rename replaces name in
  // one step, so readers never see a half-written file.
  const std::string tmp = name + ".tmp" + std::to_string(static_cast<long>(getpid()));
  if (write_file(tmp, data, n, AMESSAGE) != 0 || std::rename(tmp.c_str(), name.c_str()) != 0) {
    std::remove(tmp.c_str());
    AMESSAGE = "Cannot write to file " + name + ".";
    return 1;
  }
  return 0;
}

int write_file_exclusive(const std::string& name, const void* data, std::size_t n, bool& created,
                         std::string& AMESSAGE) {
  created = false;
  const std::string tmp = name + ".tmp" + std::to_string(static_cast<long>(getpid()));
  if (write_file(tmp, data, n, AMESSAGE) != 0) {
    std::remove(tmp.c_str());
    AMESSAGE = "Cannot write to file " + name + ".";
    return 1;
  }
  // link fails with EEXIST when name already exists, so only one process creates it, and the file
  // is complete before it appears under name.
  const int rc = link(tmp.c_str(), name.c_str());
  // errno is saved before the remove, which may change it.
  const int err = errno;
  std::remove(tmp.c_str());
  if (rc == 0) {
    created = true;
    return 0;
  }
  // Another process recorded first: success with created false, and the caller reads that record.
  if (err == EEXIST) return 0;
  AMESSAGE = "Cannot write to file " + name + ".";
  return 1;
}

std::string in_workdir(const std::string& workdir, std::string_view name) {
  std::string p = workdir;
  // A slash is added only when missing; an empty workdir gives the bare name.
  if (!p.empty() && p.back() != '/') p += '/';
  p += name;
  return p;
}

int write_manifest(const std::string& workdir, const Manifest& m, std::string& AMESSAGE) {
  std::string text(kManifestHead);
  text += "\nmodel " + m.model_name + " " + std::string(1, m.model_type);
  text += "\nnreal " + std::to_string(m.NREAL);
  if (m.drawn) text += "\nseed " + std::to_string(m.ISEED);
  text += "\nnvert " + std::to_string(m.NVERT);
  text += "\nnactive " + std::to_string(m.NACTIVE);
  text += "\nmax_travel_time " + hex_double(m.max_travel_time);
  text += std::string("\ntracks ") + (m.tracks == TrackEvents::all ? "all" : "terminate");
  for (const auto& [name, hash] : m.files) text += "\nfile " + name + " " + hex64(hash);
  // The final line feed makes "end" the last line parse_manifest splits off.
  text += "\nend\n";
  // Written under a temporary name and renamed: a folder whose manifest
  // exists was prepared completely.
  return write_file_atomic(in_workdir(workdir, kManifestName), text.data(), text.size(), AMESSAGE);
}

bool same_manifest(const Manifest& a, const Manifest& b) {
  return a.model_name == b.model_name && a.model_type == b.model_type && a.NREAL == b.NREAL &&
         a.NVERT == b.NVERT && a.NACTIVE == b.NACTIVE &&
         std::memcmp(&a.max_travel_time, &b.max_travel_time, sizeof(double)) == 0 &&
         a.drawn == b.drawn && a.ISEED == b.ISEED && a.tracks == b.tracks && a.files == b.files;
}

int read_manifest(const std::string& workdir, Manifest& m, std::string& AMESSAGE) {
  // Reset first, because parsing appends to files and sets drawn only on a seed line.
  m = Manifest{};
  return parse_manifest(workdir, m, AMESSAGE);
}

bool listed_fingerprint(const Manifest& m, std::string_view name, uint64_t& hash) {
  for (const auto& [file, h] : m.files) {
    if (file == name) {
      hash = h;
      return true;
    }
  }
  return false;
}

int open_workdir(const std::string& workdir, Manifest& m, CaseData& cd, std::string& AMESSAGE) {
  if (read_manifest(workdir, m, AMESSAGE) != 0) return 1;
  for (const auto& [name, hash] : m.files) {
    uint64_t h = 0;
    std::string ignored;
    // fingerprint_file's own message is dropped: a file that cannot be read counts as changed.
    if (fingerprint_file(in_workdir(workdir, name), h, ignored) != 0 || h != hash) {
      AMESSAGE = "File " + in_workdir(workdir, name) +
                 " has changed since the work folder was prepared. Prepare a new work folder.";
      return 1;
    }
  }
  const std::string casefile = in_workdir(workdir, kCaseName);
  FilePtr f = open_file(casefile, "rb");
  if (!f) {
    AMESSAGE = "Cannot open file " + casefile + ".";
    return 1;
  }
  if (READCASE(f.get(), casefile, cd, AMESSAGE) != 0) return 1;
  // A case that differs from the manifest means the folder was not prepared for it.
  if (text_of(cd.MODEL_NAME) != m.model_name || cd.MODEL_TYPE != m.model_type ||
      cd.NACTIVE != m.NACTIVE || cd.NVERT != m.NVERT) {
    return not_prepared(workdir, AMESSAGE);
  }
  return 0;
}

int read_engine_choice(const std::string& workdir, bool& found, EngineChoice& choice,
                       std::string& AMESSAGE) {
  const std::string name = in_workdir(workdir, kEngineName);
  found = false;
  struct stat st {};
  // Only a missing file means no record; any other lstat failure goes on to read_file, which
  // reports it.
  if (lstat(name.c_str(), &st) != 0 && errno == ENOENT) return 0;
  std::string text;
  if (read_file(name, text, AMESSAGE) != 0) return 1;
  if (!engine_of(text, choice)) {
    AMESSAGE = "File " + name +
               " does not say which tracker and flow engine the work folder uses. Start its "
               "results afresh with ensemble reset " +
               workdir + ".";
    return 1;
  }
  found = true;
  return 0;
}

int fix_engine_choice(const std::string& workdir, const EngineChoice& wanted,
                      EngineChoice& recorded, std::string& AMESSAGE) {
  const std::string text = engine_text(wanted);
  bool created = false;
  if (write_file_exclusive(in_workdir(workdir, kEngineName), text.data(), text.size(), created,
                           AMESSAGE) != 0) {
    return 1;
  }
  if (created) {
    recorded = wanted;
    return 0;
  }
  bool found = false;
  // recorded gets the other process's choice, which may differ from wanted; the caller compares
  // them.
  if (read_engine_choice(workdir, found, recorded, AMESSAGE) != 0) return 1;
  if (!found) {
    AMESSAGE = "Cannot write to file " + in_workdir(workdir, kEngineName) + ".";
    return 1;
  }
  return 0;
}

}  // namespace suite
