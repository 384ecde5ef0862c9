#include "ensemble/slurm_values.h"

#include <filesystem>
#include <system_error>

#include "common/console.h"

namespace ensemble {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Two digits below the limit.
bool two_digits_below(std::string_view s, int limit) {
  return s.size() == 2 && is_digit(s[0]) && is_digit(s[1]) &&
         (s[0] - '0') * 10 + (s[1] - '0') < limit;
}

}  // namespace

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!is_digit(c)) return false;
  }
  return true;
}

// A positive integer no larger than `most`, written in plain digits.
bool read_count(const std::string& text, int32_t most, int32_t& value) {
  int v = 0;
  if (!all_digits(text) || suite::INTREAD(text, v) != 0 || v < 1 || v > most) return false;
  value = v;
  return true;
}

// Slurm's own partition names are letters, digits, '_', '-' and '.'; sbatch
// takes a comma-separated list of them and runs the job on the first that can.
bool is_partition_list(std::string_view s) {
  if (s.empty() || s.size() > 256) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = s.find(',', start);
    const std::string_view name =
        s.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (name.empty() || name.front() == '-' || name.front() == '.') return false;
    for (char c : name) {
      const bool ok = is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
                      c == '-' || c == '.';
      if (!ok) return false;
    }
    if (comma == std::string_view::npos) return true;
    start = comma + 1;
  }
}

// HH:MM:SS (hours of one to five digits) or D-HH:MM:SS, not zero: the forms
// every Slurm reads the same way, and none that a typo turns into minutes.
bool is_time_limit(std::string_view s) {
  std::string_view hms = s;
  bool days = false;
  int hour_limit = 100000;
  if (const std::size_t dash = s.find('-'); dash != std::string_view::npos) {
    const std::string_view d = s.substr(0, dash);
    if (!all_digits(d) || d.size() > 3) return false;
    days = d.find_first_not_of('0') != std::string_view::npos;
    hms = s.substr(dash + 1);
    hour_limit = 24;
  }
  if (hms.size() < 7 || hms[hms.size() - 3] != ':' || hms[hms.size() - 6] != ':') return false;
  const std::string_view h = hms.substr(0, hms.size() - 6);
  const std::string_view m = hms.substr(hms.size() - 5, 2);
  const std::string_view sec = hms.substr(hms.size() - 2, 2);
  if (!all_digits(h) || h.size() > 5 || !two_digits_below(m, 60) || !two_digits_below(sec, 60)) {
    return false;
  }
  if (hour_limit == 24 && (h.size() != 2 || !two_digits_below(h, 24))) return false;
  const bool nonzero =
      days || h.find_first_not_of('0') != std::string_view::npos || m != "00" || sec != "00";
  return nonzero;
}

// A positive whole number of megabytes, or of the unit its suffix names.
bool is_memory_size(std::string_view s, std::string& normalised) {
  std::string_view digits = s;
  char unit = 0;
  if (!s.empty() && !is_digit(s.back())) {
    unit = s.back();
    if (unit >= 'a' && unit <= 'z') unit = static_cast<char>(unit - 'a' + 'A');
    if (unit != 'K' && unit != 'M' && unit != 'G' && unit != 'T') return false;
    digits = s.substr(0, s.size() - 1);
  }
  if (!all_digits(digits) || digits.size() > 9 ||
      digits.find_first_not_of('0') == std::string_view::npos) {
    return false;
  }
  normalised = std::string(digits);
  if (unit != 0) normalised += unit;
  return true;
}

// Seconds as plain decimal digits with an optional fraction, above zero.
bool is_seconds(std::string_view s) {
  const std::size_t point = s.find('.');
  const std::string_view whole = s.substr(0, point);
  const std::string_view frac =
      point == std::string_view::npos ? std::string_view{} : s.substr(point + 1);
  if (whole.size() > 9 || (whole.empty() && frac.empty())) return false;
  if (!whole.empty() && !all_digits(whole)) return false;
  if (point != std::string_view::npos && (frac.empty() || !all_digits(frac))) return false;
  return s.find_first_not_of("0.") != std::string_view::npos;
}

// sbatch reads #SBATCH lines itself: inside double quotes a backslash takes
// the next character literally. Output file names also expand %-patterns, so
// there a literal % of the folder is written %% and the pattern that follows
// goes in as it is.
std::string directive_quote(std::string_view text, bool file_pattern, std::string_view pattern) {
  std::string q = "\"";
  for (char c : text) {
    if (c == '"') q += '\\';
    if (c == '%' && file_pattern) q += '%';
    q += c;
  }
  q += pattern;
  q += '"';
  return q;
}

// Slurm cannot name files in a folder whose path holds a backslash (its file
// name patterns swallow it), and no line of the script may be broken by a
// control character.
bool slurm_can_name(std::string_view path) {
  for (char c : path) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f || c == '\\') return false;
  }
  return true;
}

std::string absolute_path(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  if (ec) p = path;
  std::string s = p.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

std::string one_line(std::string text, std::size_t most) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  if (text.size() > most) text = text.substr(0, most) + "...";
  return text;
}

}  // namespace ensemble
