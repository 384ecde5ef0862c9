#include "mapping/csvreader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "common/numfmt.h"

namespace suite {

namespace {

// Bytes read from the file at a time; also the longest single item a row may
// hold, far beyond any number.
constexpr std::size_t kChunk = std::size_t{1} << 20;
// The header buffer: a header may hold at most 49999 characters up to its
// last non-blank one, so that its last position is always a blank.
constexpr int64_t kHeaderWidth = 50000;

// Free format knows three kinds of character: those that make up an item,
// blanks (a line end counts as one), and the comma.
enum : unsigned char { kItem = 0, kBlank = 1, kComma = 2 };

struct CharClasses {
  unsigned char of[256];
  constexpr CharClasses() : of{} {
    of[static_cast<unsigned char>(' ')] = kBlank;
    of[static_cast<unsigned char>('\t')] = kBlank;
    of[static_cast<unsigned char>('\r')] = kBlank;
    of[static_cast<unsigned char>('\n')] = kBlank;
    of[static_cast<unsigned char>(',')] = kComma;
  }
};
constexpr CharClasses kClasses;

inline unsigned char class_of(char ch) { return kClasses.of[static_cast<unsigned char>(ch)]; }
inline bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

std::string file_text(const CsvFile& c) { return std::string(trim_right(c.name)); }

std::string eof_message(const CsvFile& c, CsvRows rows) {
  if (rows == CsvRows::travel_times) {
    return "Particle travel times are insufficient or absent from file " + file_text(c) + ".";
  }
  return "Unexpected end encountered to file " + file_text(c) + ".";
}

std::string read_error_message(const CsvFile& c, CsvRows rows) {
  if (rows == CsvRows::travel_times) {
    return "Error reading particle travel times from line " + int_text(c.line) + " of file " +
           file_text(c) + ".";
  }
  return "Error reading line " + int_text(c.line) + " of file " + file_text(c) + ".";
}

// Drops the bytes before `keep` and reads the next chunk behind what is left.
// Returns false when nothing more arrived: end of file, a read error (then
// `failed` is set), or no room because one item fills the whole buffer.
bool refill(CsvFile& c, std::size_t keep) {
  if (c.at_eof) return false;
  const std::size_t live = c.end - keep;
  if (keep > 0) {
    if (live > 0) std::memmove(c.buf.data(), c.buf.data() + keep, live);
    c.pos -= keep;
    c.end = live;
  }
  if (c.end == c.buf.size()) return false;
  const std::size_t n = std::fread(c.buf.data() + c.end, 1, c.buf.size() - c.end, c.f.get());
  if (n == 0) {
    c.at_eof = true;
    c.failed = std::ferror(c.f.get()) != 0;
    return false;
  }
  c.end += n;
  return true;
}

// Moves past the next line end (or to the end of the file).
void skip_rest_of_line(CsvFile& c) {
  for (;;) {
    const void* nl = std::memchr(c.buf.data() + c.pos, '\n', c.end - c.pos);
    if (nl != nullptr) {
      c.pos = static_cast<std::size_t>(static_cast<const char*>(nl) - c.buf.data()) + 1;
      return;
    }
    c.pos = c.end;
    if (!refill(c, c.pos)) return;
  }
}

constexpr double kPowersOfTen[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                     1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A decimal number [sign] digits [. digits] [E|e [sign] digits] whose digits
// form an integer of at most 2^53 and whose power of ten lies within 10^22:
// both are then exact doubles and one multiplication or division rounds the
// value correctly. Returns the end of the number, or nullptr for anything
// else (left to the general reader).
const char* parse_plain_number(const char* p, const char* e, double& v) {
  bool negative = false;
  if (p < e && (*p == '-' || *p == '+')) negative = *p++ == '-';
  const char* const int_begin = p;
  while (p < e && is_digit(*p)) ++p;
  const char* const int_end = p;
  const char* frac_begin = p;
  if (p < e && *p == '.') {
    frac_begin = ++p;
    while (p < e && is_digit(*p)) ++p;
  }
  const char* const frac_end = p;
  if (int_begin == int_end && frac_begin == frac_end) return nullptr;
  // Leading zeros carry no digits of the value.
  const char* q = int_begin;
  while (q < int_end && *q == '0') ++q;
  const char* f = frac_begin;
  if (q == int_end) {
    while (f < frac_end && *f == '0') ++f;
  }
  if ((int_end - q) + (frac_end - f) > 19) return nullptr;
  uint64_t m = 0;
  for (; q < int_end; ++q) m = m * 10 + static_cast<uint64_t>(*q - '0');
  for (; f < frac_end; ++f) m = m * 10 + static_cast<uint64_t>(*f - '0');
  int exponent = -static_cast<int>(frac_end - frac_begin);
  if (p < e && (*p == 'e' || *p == 'E')) {
    ++p;
    bool down = false;
    if (p < e && (*p == '-' || *p == '+')) down = *p++ == '-';
    int x = 0, n = 0;
    for (; p < e && is_digit(*p); ++p) {
      if (++n > 4) return nullptr;
      x = x * 10 + (*p - '0');
    }
    if (n == 0) return nullptr;
    exponent += down ? -x : x;
  }
  double d = 0.0;
  if (m != 0) {
    if (m > (uint64_t{1} << 53) || exponent < -22 || exponent > 22) return nullptr;
    d = static_cast<double>(m);
    d = exponent < 0 ? d / kPowersOfTen[-exponent] : d * kPowersOfTen[exponent];
  }
  v = negative ? -d : d;
  return p;
}

enum class Item { value, null, end_of_file, read_error };

// Hands out the items of one free-format read, one after another, going on
// into the following lines as long as items are wanted.
class ItemScanner {
 public:
  explicit ItemScanner(CsvFile& c) : c_(c) {}

  // The first item of a read: the row's name, kept in text when it is not
  // null, else thrown away. A name in quotes may hold blanks and commas;
  // the quotes are not part of it.
  Item name(std::string* text) {
    if (!skip_blanks()) return at_end();
    const char q = c_.buf[c_.pos];
    if (q == ',') {
      ++c_.pos;
      return Item::null;
    }
    need_separator_ = true;
    if (q == '"' || q == '\'') {
      ++c_.pos;
      if (!skip_quoted(q, text)) return at_end();
    }
    const Item it = item(text != nullptr);
    if (text != nullptr && it == Item::value) text->append(first(), last());
    return it;
  }

  // The next item; on Item::value its characters are [first(), last()) until
  // the next call.
  Item next() {
    if (!skip_blanks()) return at_end();
    if (need_separator_ && c_.buf[c_.pos] == ',') {
      ++c_.pos;
      if (!skip_blanks()) return at_end();
    }
    if (c_.buf[c_.pos] == ',') {
      // Two commas with nothing but blanks between them: an empty item.
      ++c_.pos;
      need_separator_ = false;
      return Item::null;
    }
    need_separator_ = true;
    return item(true);
  }

  // The next item when it is a plain decimal number lying whole in the
  // buffer, the form nearly every value takes; false, with nothing consumed,
  // for anything else, which then goes through next().
  bool next_plain_number(double& v) {
    const char* p = c_.buf.data() + c_.pos;
    const char* const e = c_.buf.data() + c_.end;
    while (p < e && class_of(*p) == kBlank) ++p;
    if (need_separator_ && p < e && *p == ',') {
      ++p;
      while (p < e && class_of(*p) == kBlank) ++p;
    }
    const char* const end = parse_plain_number(p, e, v);
    // The item must end right there, inside the buffer.
    if (end == nullptr || end == e || class_of(*end) == kItem) return false;
    c_.pos = static_cast<std::size_t>(end - c_.buf.data());
    need_separator_ = true;
    return true;
  }

  const char* first() const { return c_.buf.data() + first_; }
  const char* last() const { return c_.buf.data() + c_.pos; }

 private:
  Item at_end() const { return c_.failed ? Item::read_error : Item::end_of_file; }

  bool skip_blanks() {
    for (;;) {
      const char* p = c_.buf.data() + c_.pos;
      const char* e = c_.buf.data() + c_.end;
      while (p < e && class_of(*p) == kBlank) ++p;
      c_.pos = static_cast<std::size_t>(p - c_.buf.data());
      if (p < e) return true;
      if (!refill(c_, c_.pos)) return false;
    }
  }

  // Runs up to the next blank or comma. Kept items stay whole in the buffer;
  // an item that would not fit it is no number and counts as a read error.
  Item item(bool keep) {
    first_ = c_.pos;
    for (;;) {
      const char* p = c_.buf.data() + c_.pos;
      const char* e = c_.buf.data() + c_.end;
      while (p < e && class_of(*p) == kItem) ++p;
      c_.pos = static_cast<std::size_t>(p - c_.buf.data());
      if (p < e || c_.at_eof) return Item::value;
      if (!keep) first_ = c_.pos;
      const std::size_t keep_from = first_;
      if (!refill(c_, keep_from)) {
        if (c_.failed || !c_.at_eof) return Item::read_error;
        first_ -= keep_from;
        return Item::value;
      }
      first_ -= keep_from;
    }
  }

  // Past the closing quote; a doubled quote stands for one quote character.
  // The characters in between go to text when it is not null.
  bool skip_quoted(char q, std::string* text) {
    for (;;) {
      while (c_.pos < c_.end) {
        const char ch = c_.buf[c_.pos++];
        if (ch != q) {
          if (text != nullptr) text->push_back(ch);
          continue;
        }
        if (c_.pos < c_.end && c_.buf[c_.pos] == q) {
          ++c_.pos;
          if (text != nullptr) text->push_back(q);
          continue;
        }
        if (c_.pos == c_.end && !c_.at_eof) {
          // The closing quote may be the first of a doubled pair split by
          // the buffer; look at the next byte first.
          if (!refill(c_, c_.pos)) return !c_.failed;
          if (c_.buf[c_.pos] == q) {
            ++c_.pos;
            if (text != nullptr) text->push_back(q);
            continue;
          }
        }
        return true;
      }
      if (!refill(c_, c_.pos)) return false;
    }
  }

  CsvFile& c_;
  std::size_t first_ = 0;
  bool need_separator_ = false;
};

bool equals_lower(const char* b, const char* e, std::string_view lower) {
  if (static_cast<std::size_t>(e - b) != lower.size()) return false;
  for (std::size_t i = 0; i < lower.size(); ++i) {
    char ch = b[i];
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    if (ch != lower[i]) return false;
  }
  return true;
}

// NaN (optionally followed by parenthesised text), Inf or Infinity, in any
// letter case, with an optional sign.
bool parse_non_finite(const char* b, const char* e, double& v) {
  bool negative = false;
  if (b < e && (*b == '+' || *b == '-')) negative = *b++ == '-';
  if (e - b >= 3 && equals_lower(b, b + 3, "nan")) {
    const char* rest = b + 3;
    if (rest == e || (*rest == '(' && e[-1] == ')')) {
      v = std::numeric_limits<double>::quiet_NaN();
      return true;
    }
    return false;
  }
  if (equals_lower(b, e, "inf") || equals_lower(b, e, "infinity")) {
    v = negative ? -std::numeric_limits<double>::infinity()
                 : std::numeric_limits<double>::infinity();
    return true;
  }
  return false;
}

// A value in any spelling the suite reads, or one of the spellings of a
// value that is not finite: FENTISK writes NaN and Infinity for those, and
// the readers must take back what the suite writes.
bool parse_real(const char* b, const char* e, double& v) {
  const std::string_view text(b, static_cast<std::size_t>(e - b));
  return read_real(text, v) != RealRead::invalid || parse_non_finite(b, e, v);
}

// A repeat count r*value (r of at least 1). Returns 0 when the item holds no
// star; -1 when it has a malformed count or no value after the star.
int64_t repeat_count(const char* b, const char* e, const char*& value) {
  const void* star = std::memchr(b, '*', static_cast<std::size_t>(e - b));
  if (star == nullptr) return 0;
  const char* s = static_cast<const char*>(star);
  if (s == b || s + 1 == e) return -1;
  int64_t r = 0;
  for (const char* p = b; p < s; ++p) {
    if (!is_digit(*p)) return -1;
    r = r * 10 + (*p - '0');
    if (r > (int64_t{1} << 40)) return -1;
  }
  if (r < 1) return -1;
  value = s + 1;
  return r;
}

}  // namespace

int CSV_OPEN(CsvFile& csv, std::string_view file, std::string& AMESSAGE) {
  csv.name = std::string(file);
  std::string line = " - reading CSV file ";
  line += trim_right(file);
  line += "...";
  say(line);
  FilePtr f = open_file(std::string(trim_right(file)), "rb");
  if (!f) {
    AMESSAGE = "Cannot open CSV file " + file_text(csv) + ".";
    return 1;
  }
  return CSV_ATTACH(csv, file, std::move(f), AMESSAGE);
}

int CSV_ATTACH(CsvFile& csv, std::string_view file, FilePtr f, std::string& AMESSAGE) {
  csv.name = std::string(file);
  csv.f = std::move(f);
  try {
    csv.buf.resize(kChunk);
  } catch (const std::bad_alloc&) {
    AMESSAGE = "Memory allocation error.";
    return 1;
  }
  csv.pos = csv.end = 0;
  csv.at_eof = csv.failed = false;
  csv.line = 0;
  return 0;
}

int CSV_READHEADER(CsvFile& c, int32_t& NDIM, std::string& AMESSAGE) {
  c.line = 1;
  c.DLINE.clear();
  bool any = false;
  int64_t length = 0;         // characters of the line seen so far
  int64_t last_nonblank = 0;  // position of the last non-blank other than CR
  int64_t last_cr = 0, cr_before = 0;
  for (;;) {
    if (c.pos == c.end && !refill(c, c.pos)) break;
    any = true;
    const char* p = c.buf.data() + c.pos;
    const char* e = c.buf.data() + c.end;
    const char* nl =
        static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(e - p)));
    const char* stop = nl != nullptr ? nl : e;
    for (const char* q = p; q < stop; ++q) {
      ++length;
      if (*q == '\r') {
        cr_before = last_cr;
        last_cr = length;
      } else if (*q != ' ') {
        last_nonblank = length;
      }
      if (length <= kHeaderWidth) c.DLINE.push_back(*q);
    }
    c.pos = static_cast<std::size_t>((nl != nullptr ? nl + 1 : e) - c.buf.data());
    if (nl != nullptr) break;
  }
  if (c.failed) {
    AMESSAGE = read_error_message(c, CsvRows::general);
    return 1;
  }
  if (!any) {
    AMESSAGE = eof_message(c, CsvRows::general);
    return 1;
  }
  // A carriage return at the very end is part of a CR LF line end.
  if (length > 0 && last_cr == length) {
    --length;
    last_cr = cr_before;
    if (static_cast<int64_t>(c.DLINE.size()) > length)
      c.DLINE.resize(static_cast<std::size_t>(length));
  }
  // The text of the header must end before the 50000th position. Text that a
  // longer line carries beyond the buffer counts too: cutting it off would
  // silently drop realizations.
  const int64_t NB = std::max(last_nonblank, last_cr);
  if (NB >= kHeaderWidth) {
    AMESSAGE = "File " + file_text(c) + " is too wide to read. Contact programmer for fix.";
    return 1;
  }
  int32_t commas = 0;
  for (int64_t i = 0; i < NB; ++i) {
    if (c.DLINE[static_cast<std::size_t>(i)] == ',') ++commas;
  }
  NDIM = commas - 1 + ((NB > 0 && c.DLINE[static_cast<std::size_t>(NB - 1)] != ',') ? 1 : 0);
  if (NDIM < 1) {
    AMESSAGE = "File " + file_text(c) + " appears to contain no realizations.";
    return 1;
  }
  return 0;
}

int CSV_READIDS(const CsvFile& csv, int32_t NDIMREAL, std::vector<int32_t>& IDREAL,
                std::string& AMESSAGE) {
  try {
    IDREAL.assign(static_cast<std::size_t>(NDIMREAL > 0 ? NDIMREAL : 0), 0);
  } catch (const std::bad_alloc&) {
    AMESSAGE = "Memory allocation error.";
    return 1;
  }
  // The header is read as one line of its own: it ends where DLINE ends.
  CsvFile header;
  header.buf.assign(csv.DLINE.begin(), csv.DLINE.end());
  header.end = header.buf.size();
  header.at_eof = true;
  const std::string unreadable =
      "Error reading integer realization identifiers on line 1 of file " + file_text(csv) + ".";
  ItemScanner items(header);
  const Item label = items.name(nullptr);
  if (label != Item::value && label != Item::null) {
    AMESSAGE = unreadable;
    return 1;
  }
  for (auto& id : IDREAL) {
    if (items.next() != Item::value ||
        INTREAD(
            std::string_view(items.first(), static_cast<std::size_t>(items.last() - items.first())),
            id) != 0) {
      AMESSAGE = unreadable;
      return 1;
    }
  }
  for (std::size_t i = 1; i < IDREAL.size(); ++i) {
    if (IDREAL[i] <= IDREAL[i - 1]) {
      AMESSAGE = "Realization numbers are not in increasing order on first line of file " +
                 file_text(csv) + ".";
      return 1;
    }
  }
  return 0;
}

int CSV_SELECT(const CsvFile& csv, const std::vector<int32_t>& IDREAL, int32_t NREAL1,
               int32_t NREAL2, int32_t& IREAL1, int32_t& IREAL2, std::string& AMESSAGE) {
  const int32_t n = static_cast<int32_t>(IDREAL.size());
  IREAL1 = 0;
  for (int32_t i = 1; i <= n; ++i) {
    if (IDREAL[static_cast<std::size_t>(i - 1)] >= NREAL1) {
      IREAL1 = i;
      break;
    }
  }
  if (IREAL1 == 0 || IDREAL[static_cast<std::size_t>(IREAL1 - 1)] > NREAL2) {
    AMESSAGE = "No realization numbers listed on first line of file " + file_text(csv) +
               " fall within the realization interval defined on the command-line of this "
               "program.";
    return 1;
  }
  IREAL2 = n;
  for (int32_t i = IREAL1 + 1; i <= n; ++i) {
    if (IDREAL[static_cast<std::size_t>(i - 1)] > NREAL2) {
      IREAL2 = i - 1;
      break;
    }
  }
  return 0;
}

int CSV_SKIPROWS(CsvFile& c, int64_t NROWS, std::string& AMESSAGE) {
  for (int64_t k = 0; k < NROWS; ++k) {
    ++c.line;
    if (c.pos == c.end && !refill(c, c.pos)) {
      AMESSAGE =
          c.failed ? read_error_message(c, CsvRows::general) : eof_message(c, CsvRows::general);
      return 1;
    }
    skip_rest_of_line(c);
    if (c.failed) {
      AMESSAGE = read_error_message(c, CsvRows::general);
      return 1;
    }
  }
  return 0;
}

bool CSV_MOREROWS(CsvFile& c) {
  for (;;) {
    for (; c.pos < c.end; ++c.pos) {
      if (class_of(c.buf[c.pos]) != kBlank) return true;
    }
    if (!refill(c, c.pos)) return c.failed;
  }
}

int CSV_READROW(CsvFile& c, int32_t NDIM, double* VALUES, CsvRows rows, std::string& AMESSAGE,
                std::string* NAME) {
  ++c.line;
  ItemScanner items(c);
  auto fail = [&](Item why) {
    AMESSAGE = why == Item::end_of_file ? eof_message(c, rows) : read_error_message(c, rows);
    return 1;
  };
  if (NAME != nullptr) NAME->clear();
  const Item name = items.name(NAME);
  if (name == Item::end_of_file || name == Item::read_error) return fail(name);

  int32_t i = 0;
  while (i < NDIM) {
    if (items.next_plain_number(VALUES[i])) {
      ++i;
      continue;
    }
    const Item it = items.next();
    if (it != Item::value) return fail(it == Item::null ? Item::read_error : it);
    const char* b = items.first();
    const char* e = items.last();
    if (parse_real(b, e, VALUES[i])) {
      ++i;
      continue;
    }
    const char* value = nullptr;
    const int64_t r = repeat_count(b, e, value);
    double v = 0.0;
    if (r <= 0 || !parse_real(value, e, v)) return fail(Item::read_error);
    for (int64_t k = 0; k < r && i < NDIM; ++k) VALUES[i++] = v;
  }
  skip_rest_of_line(c);
  return 0;
}

void CSV_CLOSE(CsvFile& csv) {
  csv.f.reset();
  std::vector<char>().swap(csv.buf);
  print_read_ok(trim_right(csv.name));
}

}  // namespace suite
