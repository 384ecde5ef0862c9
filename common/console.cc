#include "common/console.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>

namespace suite {

namespace {

constexpr int kLineWidth = 78;
constexpr int kIndentStock = 20;

bool is_separator(char c) { return c == ' ' || c == ',' || c == '\t'; }

// Position (1-based) of the last non-blank character, 0 for a blank text.
int last_nonblank(std::string_view s) {
  for (std::size_t i = s.size(); i > 0; --i) {
    if (s[i - 1] != ' ') return static_cast<int>(i);
  }
  return 0;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A value beyond the range of a double becomes an infinity, one too small a
// zero, as strtod has it.
double out_of_range_value(const char* b, const char* e) {
  return std::strtod(std::string(b, e).c_str(), nullptr);
}

// The whole of [b, e) through from_chars.
RealRead convert_real(const char* b, const char* e, double& v) {
  const auto res = std::from_chars(b, e, v);
  if (res.ptr != e) return RealRead::invalid;
  if (res.ec == std::errc::result_out_of_range) {
    v = out_of_range_value(b, e);
    return RealRead::out_of_range;
  }
  return res.ec == std::errc() ? RealRead::ok : RealRead::invalid;
}

void write_chars(std::FILE* out, std::string_view s) {
  if (!s.empty()) std::fwrite(s.data(), 1, s.size(), out);
}

}  // namespace

void WRITMESS(std::FILE* out, std::string_view AMESSAGE) {
  const int N = last_nonblank(AMESSAGE);
  if (N == 0) {
    std::fputc('\n', out);
    return;
  }
  std::fputc('\n', out);

  const int stock = std::min<int>(kIndentStock, static_cast<int>(AMESSAGE.size()));
  int L = stock;
  for (int i = 0; i < stock; ++i) {
    if (AMESSAGE[i] != ' ') {
      L = i;
      break;
    }
  }

  const std::string indent(static_cast<std::size_t>(L + 2), ' ');
  int J = 0;  // characters already written
  int T = 0;  // 0 while the first line is pending, L + 2 afterwards
  for (;;) {
    const int E = J + kLineWidth - T;
    if (T != 0) write_chars(out, indent);
    if (E >= N) {
      write_chars(out, AMESSAGE.substr(J, N - J));
      std::fputc('\n', out);
      return;
    }
    int I = 0;
    for (int p = E; p >= J + 1; --p) {
      if (AMESSAGE[p - 1] == ' ') {
        I = p;
        break;
      }
    }
    const int end = (I != 0) ? I : E;  // a break after the blank, or hard inside a word
    write_chars(out, AMESSAGE.substr(J, end - J));
    std::fputc('\n', out);
    T = L + 2;
    J = end;
  }
}

void LOWCASE(std::string& ASTRNG) {
  for (char& c : ASTRNG) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

void TABREM(std::string& CLINE) { REPCHAR(CLINE, '\t', ' '); }

void REPCHAR(std::string& ASTRING, char AA, char REPLACEMENT) {
  std::replace(ASTRING.begin(), ASTRING.end(), AA, REPLACEMENT);
}

int LINESPLIT(int NUM, int* LW, int* RW, std::string& CLINE) {
  int W = 0;
  int N = last_nonblank(CLINE);
  if (N != 0 && CLINE.find('\t') != std::string::npos) {
    TABREM(CLINE);
    N = last_nonblank(CLINE);
  }
  if (N == 0) return -1;

  int J = 0;
  for (;;) {
    if (W == NUM) return 0;
    int I = 0;
    for (int p = J + 1; p <= N; ++p) {
      if (!is_separator(CLINE[p - 1])) {
        I = p;
        break;
      }
    }
    if (I == 0) return 1;
    ++W;
    LW[W - 1] = I;
    int K = 0;
    for (int p = I + 1; p <= N; ++p) {
      if (is_separator(CLINE[p - 1])) {
        K = p;
        break;
      }
    }
    if (K != 0) {
      RW[W - 1] = K - 1;
      J = K - 1;
    } else {
      RW[W - 1] = N;
      return (W < NUM) ? 1 : 0;
    }
  }
}

std::string_view word_at(std::string_view CLINE, int lw, int rw) {
  return CLINE.substr(static_cast<std::size_t>(lw - 1), static_cast<std::size_t>(rw - lw + 1));
}

int INTREAD(std::string_view text, int& value) {
  if (text.empty()) return 1;
  std::string_view digits = text;
  bool negative = false;
  if (digits.front() == '+' || digits.front() == '-') {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return 1;
  for (char c : digits) {
    if (!is_digit(c)) return 1;
  }
  long long magnitude = 0;
  for (char c : digits) {
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > 2147483648LL) return 1;
  }
  const long long v = negative ? -magnitude : magnitude;
  if (v > 2147483647LL || v < -2147483648LL) return 1;
  value = static_cast<int>(v);
  return 0;
}

int DREALREAD(std::string_view text, double& value) {
  // Only the characters up to the last non-blank count; a word never holds
  // blanks, but a caller may pass a padded field.
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  double v = 0.0;
  if (read_real(text, v) != RealRead::ok) return 1;
  value = v;
  return 0;
}

RealRead read_real(std::string_view text, double& value) {
  const char* const b = text.data();
  const char* const e = b + text.size();
  // Most values go straight through from_chars, which takes a leading minus
  // but no plus and reads an exponent only when written E.
  const char* lead = b < e && *b == '-' ? b + 1 : b;
  if (lead < e && (is_digit(*lead) || *lead == '.')) {
    const RealRead r = convert_real(b, e, value);
    if (r != RealRead::invalid) return r;
  }

  // Rewrite the field into the form from_chars understands: the mantissa as
  // it stands, then 'e' and the exponent, whichever of the accepted spellings
  // (E, D, or a bare sign) introduced it.
  char small[128];
  std::string large;
  char* out = small;
  if (text.size() + 2 > sizeof small) {
    large.resize(text.size() + 2);
    out = large.data();
  }
  char* const start = out;
  const char* p = b;
  if (p < e && (*p == '+' || *p == '-')) {
    if (*p == '-') *out++ = '-';
    ++p;
  }
  int digits = 0;
  bool point = false;
  for (; p < e; ++p) {
    if (is_digit(*p)) {
      ++digits;
    } else if (*p == '.' && !point) {
      point = true;
    } else {
      break;
    }
    *out++ = *p;
  }
  if (digits == 0) return RealRead::invalid;
  if (p < e) {
    if (*p == 'e' || *p == 'E' || *p == 'd' || *p == 'D') {
      ++p;
    } else if (*p != '+' && *p != '-') {
      return RealRead::invalid;
    }
    *out++ = 'e';
    if (p < e && (*p == '+' || *p == '-')) *out++ = *p++;
    if (p == e) return RealRead::invalid;
    for (; p < e; ++p) {
      if (!is_digit(*p)) return RealRead::invalid;
      *out++ = *p;
    }
  }
  return convert_real(start, out, value);
}

namespace {

std::atomic<std::FILE*> screen_stream{nullptr};

std::FILE* screen() {
  std::FILE* out = screen_stream.load(std::memory_order_relaxed);
  return out != nullptr ? out : stdout;
}

}  // namespace

std::FILE* set_screen(std::FILE* out) { return screen_stream.exchange(out); }

void flush_screen() { std::fflush(screen()); }

void say(std::string_view line) {
  std::FILE* out = screen();
  write_chars(out, line);
  std::fputc('\n', out);
}

std::string number_ranges(const std::vector<int32_t>& n, std::size_t most) {
  std::string s;
  std::size_t shown = 0;
  for (std::size_t i = 0; i < n.size();) {
    std::size_t j = i;
    while (j + 1 < n.size() && n[j + 1] == n[j] + 1) ++j;
    if (shown == most) {
      s += ", ...";
      break;
    }
    if (!s.empty()) s += ", ";
    s += std::to_string(n[i]);
    if (j > i) {
      s += '-';
      s += std::to_string(n[j]);
    }
    ++shown;
    i = j + 1;
  }
  return s;
}

void print_banner(std::string_view program) {
  std::string line = " ";
  line += program;
  line += " version ";
  line += VERSION_TEXT;
  line += ". Zantiver.";
  say(line);
  say();
}

void print_reading(std::string_view file) {
  std::string line = " - reading file ";
  line += file;
  line += "...";
  say(line);
}

void print_read_ok(std::string_view file) {
  std::string line = " - file ";
  line += file;
  line += " read ok.";
  say(line);
}

void print_written_ok(std::string_view file) {
  std::string line = " - file ";
  line += file;
  line += " written ok.";
  say(line);
}

int report_error(std::string_view AMESSAGE) {
  std::string text = " ";
  text += AMESSAGE;
  WRITMESS(screen(), text);
  flush_screen();
  return 1;
}

std::string_view first_free_item(std::string_view arg) {
  std::size_t i = 0;
  while (i < arg.size() && (arg[i] == ' ' || arg[i] == '\t')) ++i;
  std::size_t j = i;
  while (j < arg.size() && arg[j] != ' ' && arg[j] != '\t' && arg[j] != ',' && arg[j] != '/') ++j;
  return arg.substr(i, j - i);
}

bool argument_fits(const char* arg, std::size_t capacity) {
  return arg != nullptr && std::strlen(arg) <= capacity;
}

FilePtr open_file(const std::string& name, const char* mode) {
  FilePtr f(std::fopen(name.c_str(), mode));
  // A directory opens for reading on POSIX systems and only fails at the first
  // read; to the user it is a file that cannot be opened.
  if (f && mode[0] == 'r') {
    struct stat st {};
    if (fstat(fileno(f.get()), &st) == 0 && S_ISDIR(st.st_mode)) f.reset();
  }
  return f;
}

std::string_view trim_right(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace suite
