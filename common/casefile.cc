#include "common/casefile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "common/bytes.h"
#include "common/console.h"
#include "common/output_file.h"

namespace suite {

namespace {

constexpr std::size_t kReadChunk = std::size_t{1} << 20;

// The scalars after the two texts, in file order. One list serves writing and
// reading so the two can never disagree on the layout.
template <class CD, class IntF, class RealF>
void visit_scalars(CD& cd, IntF&& on_int, RealF&& on_real) {
  for (auto* p :
       {&cd.NVERT, &cd.NCHD, &cd.NROW, &cd.NCOL, &cd.NACTIVE, &cd.FEATURE_COL, &cd.FEATURE_ROW,
        &cd.AHMAX_DIST, &cd.HANIS_DIST, &cd.BEARING_DIST, &cd.INNER_MAXIMUM, &cd.OUTER_MAXIMUM,
        &cd.IVERT_XMAX, &cd.IVERT_XMIN, &cd.IVERT_YMAX, &cd.IVERT_YMIN}) {
    on_int(*p);
  }
  for (auto* p : {&cd.FLOW_MEAN,     &cd.FLOW_MAX,       &cd.FLOW_MIN,      &cd.FLOW_STDEV,
                  &cd.RESERVED_1,    &cd.DRAWDOWN_MAX,   &cd.DRAWDOWN_MIN,  &cd.RESERVED_2,
                  &cd.K_BACK_MEAN,   &cd.K_BACK_MIN,     &cd.K_BACK_MAX,    &cd.K_BACK_LOGSTDEV,
                  &cd.POR_BACK_MEAN, &cd.POR_BACK_MIN,   &cd.POR_BACK_MAX,  &cd.POR_BACK_STDEV,
                  &cd.THICKNESS,     &cd.K_MUL_LOGSTDEV, &cd.K_MIN,         &cd.K_MAX,
                  &cd.POR_ADD_STDEV, &cd.POR_MIN,        &cd.POR_MAX,       &cd.AHMAX_MEAN,
                  &cd.AHMAX_MIN,     &cd.AHMAX_MAX,      &cd.AHMAX_STDEV,   &cd.HANIS_MEAN,
                  &cd.HANIS_MIN,     &cd.HANIS_MAX,      &cd.HANIS_STDEV,   &cd.BEARING_MEAN,
                  &cd.BEARING_MIN,   &cd.BEARING_MAX,    &cd.BEARING_STDEV, &cd.GRID_CELL_WIDTH,
                  &cd.SPRING_X,      &cd.SPRING_Y,       &cd.SPRING_ELEV,   &cd.WELL_X,
                  &cd.WELL_Y,        &cd.WELL_TOP_ELEV,  &cd.WELL_DIAMETER, &cd.WELL_RATE,
                  &cd.XMAX,          &cd.XMIN,           &cd.YMAX,          &cd.YMIN,
                  &cd.GRID_XLEFT,    &cd.GRID_YTOP,      &cd.INNER_DVCLOSE, &cd.OUTER_DVCLOSE,
                  &cd.INNER_RCLOSE,  &cd.XORIGIN,        &cd.YORIGIN,       &cd.TOP,
                  &cd.BOTM,          &cd.RESERVED_3}) {
    on_real(*p);
  }
}

std::size_t positive(long long n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }

struct ArraySizes {
  std::size_t grid, nchd, ncol, nrow, nvert;
};

ArraySizes array_sizes(const CaseData& cd) {
  return {positive(cd.NCOL) * positive(cd.NROW), positive(cd.NCHD), positive(cd.NCOL),
          positive(cd.NROW), positive(cd.NVERT)};
}

// The arrays in file order with the number of elements each must hold.
template <class CD, class IntF, class RealF>
void visit_arrays(CD& cd, const ArraySizes& n, IntF&& on_ints, RealF&& on_reals) {
  on_ints(cd.IDOMAIN, n.grid);
  on_ints(cd.IVERTARRAY, n.grid);
  on_ints(cd.CHDROW, n.nchd);
  on_ints(cd.CHDCOL, n.nchd);
  on_ints(cd.CHDVERT, n.nchd);
  on_reals(cd.XC, n.ncol);
  on_reals(cd.YC, n.nrow);
  on_reals(cd.XVERT, n.nvert);
  on_reals(cd.YVERT, n.nvert);
  on_reals(cd.HEADMEAN, n.nvert);
  on_reals(cd.HEADMIN, n.nvert);
  on_reals(cd.HEADMAX, n.nvert);
  on_reals(cd.HEADSTDEV, n.nvert);
  on_reals(cd.BOUNDFAC1, n.nchd);
  on_reals(cd.BOUNDFAC2, n.nchd);
  on_reals(cd.CHD, n.nchd);
}

std::string reading_message(std::string_view casefile) {
  std::string m = "Error reading case data from file ";
  m += casefile;
  m += ".";
  return m;
}

// The counts that size arrays; a file that states one below zero was not
// written by QUORLAN and would leave programs computing sizes from it.
bool counts_valid(const CaseData& cd) {
  for (const int32_t n : {cd.NVERT, cd.NCHD, cd.NROW, cd.NCOL, cd.NACTIVE}) {
    if (n < 0) return false;
  }
  return true;
}

bool all_within(const std::vector<int32_t>& a, int32_t lo, int32_t hi) {
  return std::all_of(a.begin(), a.end(), [&](int32_t v) { return v >= lo && v <= hi; });
}

// Every index that a program later uses to address an array must point
// inside it: the feature's cell, the rows and columns of the boundary cells,
// and the vertices that start their polygon edges (the edge from v to v + 1,
// so v stops one short of NVERT; 0 in IVERTARRAY marks no boundary cell).
// QUORLAN writes nothing else, so only a damaged or foreign file fails here.
bool indices_valid(const CaseData& cd) {
  return cd.FEATURE_COL >= 1 && cd.FEATURE_COL <= cd.NCOL && cd.FEATURE_ROW >= 1 &&
         cd.FEATURE_ROW <= cd.NROW && all_within(cd.CHDROW, 1, cd.NROW) &&
         all_within(cd.CHDCOL, 1, cd.NCOL) && all_within(cd.CHDVERT, 1, cd.NVERT - 1) &&
         std::all_of(cd.IVERTARRAY.begin(), cd.IVERTARRAY.end(),
                     [&](int32_t v) { return v == 0 || (v >= 1 && v <= cd.NVERT - 1); });
}

// Centre on a grid line, `steps` widths from the grid's edge, up to the
// rounding of however it was computed (QUORLAN sums (j w - w / 2) + edge).
bool on_grid(double centre, double edge, double steps, double width) {
  const double eps = std::numeric_limits<double>::epsilon();
  const double offset = steps * width;
  const double scale = std::fabs(edge) + std::fabs(centre) + std::fabs(offset);
  return std::fabs(centre - (edge + offset)) <= 16.0 * eps * scale;
}

}  // namespace

bool grid_centres_regular(const CaseData& cd) {
  for (std::size_t j = 0; j < cd.XC.size(); ++j) {
    if (!on_grid(cd.XC[j], cd.GRID_XLEFT, static_cast<double>(j) + 0.5, cd.GRID_CELL_WIDTH)) {
      return false;
    }
  }
  // Rows count southwards from the northern edge.
  for (std::size_t i = 0; i < cd.YC.size(); ++i) {
    if (!on_grid(cd.YC[i], cd.GRID_YTOP, -(static_cast<double>(i) + 0.5), cd.GRID_CELL_WIDTH)) {
      return false;
    }
  }
  return true;
}

namespace {

// Reads exactly n bytes, growing the buffer as the data arrive: a count that
// promises more than the file holds fails at the file's end instead of
// reserving memory for data that does not exist.
bool read_exactly(std::FILE* f, unsigned long long n, std::vector<unsigned char>& bytes) {
  bytes.clear();
  while (bytes.size() < n) {
    const std::size_t chunk =
        static_cast<std::size_t>(std::min<unsigned long long>(n - bytes.size(), kReadChunk));
    const std::size_t old = bytes.size();
    bytes.resize(old + chunk);
    if (std::fread(bytes.data() + old, 1, chunk, f) != chunk) return false;
  }
  return true;
}

}  // namespace

unsigned long long case_file_length(long long NVERT, long long NCHD, long long NROW,
                                    long long NCOL) {
  const unsigned __int128 nc = positive(NCOL), nr = positive(NROW);
  const unsigned __int128 total = kCaseFixedBytes + 8 * nc * nr + 8 * (nc + nr) +
                                  48 * static_cast<unsigned __int128>(positive(NVERT)) +
                                  36 * static_cast<unsigned __int128>(positive(NCHD));
  const unsigned __int128 cap = ~0ULL;
  return static_cast<unsigned long long>(total > cap ? cap : total);
}

int WRITCASE(std::FILE* f, const CaseData& cd) {
  unsigned char fixed[kCaseFixedBytes];
  unsigned char* p = fixed;
  std::memcpy(p, cd.VERSION.data(), 12);
  p += 12;
  *p++ = static_cast<unsigned char>(cd.MODEL_TYPE);
  std::memcpy(p, cd.MODEL_NAME.data(), 50);
  p += 50;
  visit_scalars(
      cd, [&](const int32_t& v) { put_i32_le(p, v), p += 4; },
      [&](const double& v) { put_f64_le(p, v), p += 8; });
  if (std::fwrite(fixed, 1, sizeof fixed, f) != sizeof fixed) return 1;

  bool ok = true;
  std::vector<unsigned char> block;
  auto write_block = [&](std::size_t n) {
    if (ok && n > 0 && std::fwrite(block.data(), 1, n, f) != n) ok = false;
  };
  visit_arrays(
      cd, array_sizes(cd),
      [&](const std::vector<int32_t>& a, std::size_t n) {
        if (a.size() != n) ok = false;
        if (!ok) return;
        block.resize(4 * n);
        for (std::size_t i = 0; i < n; ++i) put_i32_le(block.data() + 4 * i, a[i]);
        write_block(4 * n);
      },
      [&](const std::vector<double>& a, std::size_t n) {
        if (a.size() != n) ok = false;
        if (!ok) return;
        block.resize(8 * n);
        for (std::size_t i = 0; i < n; ++i) put_f64_le(block.data() + 8 * i, a[i]);
        write_block(8 * n);
      });
  return ok ? 0 : 1;
}

int READCASE(std::FILE* f, std::string_view casefile, CaseData& cd, std::string& AMESSAGE) {
  unsigned char fixed[kCaseFixedBytes];
  if (std::fread(fixed, 1, 12, f) != 12) {
    AMESSAGE = reading_message(casefile);
    return 1;
  }
  if (std::memcmp(fixed, cd.VERSION.data(), 12) != 0) {
    AMESSAGE = "Version number for QUORLAN that wrote case file ";
    AMESSAGE += casefile;
    AMESSAGE += " differs from that of this program.";
    return 1;
  }
  if (std::fread(fixed + 12, 1, kCaseFixedBytes - 12, f) != kCaseFixedBytes - 12) {
    AMESSAGE = reading_message(casefile);
    return 1;
  }
  const unsigned char* p = fixed + 12;
  cd.MODEL_TYPE = static_cast<char>(*p++);
  std::memcpy(cd.MODEL_NAME.data(), p, 50);
  p += 50;
  visit_scalars(
      cd, [&](int32_t& v) { v = get_i32_le(p), p += 4; },
      [&](double& v) { v = get_f64_le(p), p += 8; });

  // Counts come from a file that may be damaged or foreign. A grid whose cell
  // count does not fit 32 bits cannot be numbered by any program of the suite,
  // and every array is read before it is allocated, so a lying count ends at
  // the end of the file with the reading message.
  if (!counts_valid(cd) || static_cast<long long>(cd.NCOL) * cd.NROW > 2147483647LL) {
    AMESSAGE = reading_message(casefile);
    return 1;
  }
  const unsigned long long array_bytes =
      case_file_length(cd.NVERT, cd.NCHD, cd.NROW, cd.NCOL) - kCaseFixedBytes;
  std::vector<unsigned char> bytes;
  try {
    if (!read_exactly(f, array_bytes, bytes)) {
      AMESSAGE = reading_message(casefile);
      return 1;
    }
  } catch (const std::bad_alloc&) {
    AMESSAGE = "Memory allocation error.";
    return 1;
  }

  const unsigned char* q = bytes.data();
  try {
    visit_arrays(
        cd, array_sizes(cd),
        [&](std::vector<int32_t>& a, std::size_t n) {
          a.resize(n);
          for (std::size_t i = 0; i < n; ++i, q += 4) a[i] = get_i32_le(q);
        },
        [&](std::vector<double>& a, std::size_t n) {
          a.resize(n);
          for (std::size_t i = 0; i < n; ++i, q += 8) a[i] = get_f64_le(q);
        });
  } catch (const std::bad_alloc&) {
    AMESSAGE = "Memory allocation error.";
    return 1;
  }

  // Every reading program sizes its per-cell arrays by NACTIVE and walks the
  // active cells through IDOMAIN; a file in which the two disagree would send
  // it past the end of its arrays.
  const auto active =
      std::count_if(cd.IDOMAIN.begin(), cd.IDOMAIN.end(), [](int32_t v) { return v != 0; });
  // LOBRADE and MIRVOTH draw the cells from the grid's edges and width, FENTISK
  // correlates its fields over the centres: centres off the grid would map
  // fields computed for another geometry.
  if (active != cd.NACTIVE || !indices_valid(cd) || !grid_centres_regular(cd)) {
    AMESSAGE = reading_message(casefile);
    return 1;
  }
  return 0;
}

int write_case_file(const std::string& casefile, const CaseData& cd) {
  FilePtr f = open_file(casefile, "wb");
  if (!f || WRITCASE(f.get(), cd) != 0) return 1;
  return close_checked(f) ? 0 : 1;
}

int read_case_file(const std::string& casefile, CaseData& cd, std::string& AMESSAGE) {
  print_reading(casefile);
  if (read_case_file_quietly(casefile, cd, AMESSAGE) != 0) return 1;
  print_read_ok(casefile);
  return 0;
}

int read_case_file_quietly(const std::string& casefile, CaseData& cd, std::string& AMESSAGE) {
  FilePtr f = open_file(casefile, "rb");
  if (!f) {
    AMESSAGE = "Cannot open file " + casefile + ".";
    return 1;
  }
  return READCASE(f.get(), casefile, cd, AMESSAGE);
}

void FREECASE(CaseData& cd) {
  for (auto* a : {&cd.IDOMAIN, &cd.IVERTARRAY, &cd.CHDROW, &cd.CHDCOL, &cd.CHDVERT}) {
    std::vector<int32_t>().swap(*a);
  }
  for (auto* a : {&cd.XC, &cd.YC, &cd.XVERT, &cd.YVERT, &cd.HEADMEAN, &cd.HEADMIN, &cd.HEADMAX,
                  &cd.HEADSTDEV, &cd.BOUNDFAC1, &cd.BOUNDFAC2, &cd.CHD}) {
    std::vector<double>().swap(*a);
  }
}

}  // namespace suite
