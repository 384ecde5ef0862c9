/*
 * Supplies the mapping tests with inputs and with readers for their outputs. It builds a tiny
 * in-memory case, writes case files or copies them from the sample fixtures, and generates a
 * stochastic CSV whose rows match a case. read_dbf unpacks a dBase table from its bytes for direct
 * checks. The two dump functions run an outside tool on a shapefile and return an empty result
 * when that tool is not available.
 */
#include "tests/mapping/fixtures.h"

#include <cstdio>
#include <cstdlib>

#include "common/bytes.h"
#include "common/stochastic_csv.h"

namespace mapfix {

// The grid has 2 rows and 3 columns of width 10 from (1000, 5000), so it spans x 1000..1030 and y
// 4980..5000. XC and YC hold the cell centres. IDOMAIN has four ones, matching NACTIVE. The five
// vertices trace the grid outline with the first repeated as the last, and each head array has one
// entry per vertex.
suite::CaseData small_case(char model_type) {
  suite::CaseData cd;
  cd.MODEL_TYPE = model_type;
  suite::set_text(cd.MODEL_NAME, model_type == 's' ? "springmodel" : "wellmodel");
  cd.NVERT = 5;
  cd.NCHD = 0;
  cd.NROW = 2;
  cd.NCOL = 3;
  cd.NACTIVE = 4;
  cd.FEATURE_COL = 2;
  cd.FEATURE_ROW = 1;
  cd.GRID_CELL_WIDTH = 10.0;
  cd.GRID_XLEFT = 1000.0;
  cd.GRID_YTOP = 5000.0;
  cd.XORIGIN = 1000.0;
  cd.YORIGIN = 4980.0;
  cd.IDOMAIN = {0, 1, 1, 1, 1, 0};
  cd.IVERTARRAY = {0, 0, 0, 0, 0, 0};
  cd.XC = {1005.0, 1015.0, 1025.0};
  cd.YC = {4995.0, 4985.0};
  cd.XVERT = {1000, 1030, 1030, 1000, 1000};
  cd.YVERT = {4980, 4980, 5000, 5000, 4980};
  cd.HEADMEAN = {10, 11, 12, 13, 10};
  cd.HEADMIN = {9, 10, 11, 12, 9};
  cd.HEADMAX = {11, 12, 13, 14, 11};
  cd.HEADSTDEV = {0.5, 0.5, 0.5, 0.5, 0.5};
  return cd;
}

void write_case(const e2e::Workdir& dir, std::string_view name, const suite::CaseData& cd) {
  // Tests cannot go on without the case file, so a write failure aborts the run.
  if (suite::write_case_file(dir.file(name).string(), cd) != 0) std::abort();
}

bool copy_sample_case(const e2e::Workdir& dir, const std::string& model, suite::CaseData& cd) {
  dir.copy_in(e2e::mf6_fixtures() / model / "case.bin", "case.bin");
  std::FILE* f = std::fopen(dir.file("case.bin").c_str(), "rb");
  if (f == nullptr) return false;
  std::string msg;
  const int rc = suite::READCASE(f, "case.bin", cd, msg);
  std::fclose(f);
  return rc == 0;
}

std::vector<int> active_cells(const suite::CaseData& cd) {
  const std::vector<long long> numbers = suite::active_cell_numbers(cd);
  return std::vector<int>(numbers.begin(), numbers.end());
}

namespace {

std::string number_text(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.9g", v);
  return buf;
}

}  // namespace

// After the header label come realization numbers 1..nreal. Next come one head row per vertex,
// then conductivity and porosity rows per active cell. Each value encodes its cell and
// realization, so a test can tell where a number came from. For cell 7 and realization 3,
// conductivity is 703 and porosity is 0.073. Well models add a drawdown row before the flow row.
std::string stoch_csv(const suite::CaseData& cd, int nreal) {
  std::string s(suite::kCsvHeaderLabel);
  for (int r = 1; r <= nreal; ++r) s.append(1, ',').append(std::to_string(r));
  s += '\n';
  auto row = [&](std::string_view label, int number, auto&& value) {
    s.append(label);
    // A row number of 0 leaves the label bare, as for the drawdown and flow rows.
    if (number > 0) s.append(std::to_string(number));
    for (int r = 1; r <= nreal; ++r) s.append(1, ',').append(number_text(value(r)));
    s += '\n';
  };
  for (int v = 1; v <= cd.NVERT; ++v) row(suite::kHeadRow, v, [](int) { return 12.5; });
  const std::vector<int> cells = active_cells(cd);
  for (int n : cells) row(suite::kConductivityRow, n, [n](int r) { return n * 100.0 + r; });
  for (int n : cells) row(suite::kPorosityRow, n, [n](int r) { return n / 100.0 + r / 1000.0; });
  const std::string_view flow = suite::observed_flow_row(cd.MODEL_TYPE);
  if (cd.MODEL_TYPE == 'w') {
    row(suite::kDrawdownRow, 0, [](int) { return 1.5; });
    row(flow, 0, [](int) { return 500.0; });
  } else {
    row(flow, 0, [](int) { return 80.0; });
  }
  return s;
}

// Bytes 4-7 hold the record count, 8-9 the header length and 10-11 the record length, all
// little-endian. Field descriptors of 32 bytes each start at byte 32 and run until a 13 byte. Each
// type is stored as letter, width and decimals, for example "N10.3". A file shorter than 33 bytes
// yields an empty Dbf.
Dbf read_dbf(const std::string& b) {
  Dbf d;
  if (b.size() < 33) return d;
  const auto* u = reinterpret_cast<const unsigned char*>(b.data());
  d.version = u[0];
  d.date[0] = u[1];
  d.date[1] = u[2];
  d.date[2] = u[3];
  d.records = suite::get_i32_le(u + 4);
  d.header_length = u[8] | (u[9] << 8);
  d.record_length = u[10] | (u[11] << 8);
  std::size_t p = 32;
  while (p + 32 <= b.size() && u[p] != 13) {
    std::string name(b.data() + p, 11);
    name.resize(name.find('\0') == std::string::npos ? 11 : name.find('\0'));
    d.names.push_back(name);
    std::string type(1, b[p + 11]);
    type.append(std::to_string(u[p + 16])).append(1, '.').append(std::to_string(u[p + 17]));
    d.types.push_back(type);
    p += 32;
  }
  const bool header_ok = p < b.size() && u[p] == 13 && static_cast<int>(p) + 1 == d.header_length;
  std::size_t r = static_cast<std::size_t>(d.header_length);
  for (long k = 0; k < d.records && r + d.record_length <= b.size(); ++k) {
    std::vector<std::string> fields;
    // Each record starts with one flag byte before its fields. The width is read back by atoi from
    // the type text, which stops at the point.
    std::size_t f = r + 1;
    for (const auto& t : d.types) {
      const std::size_t w = static_cast<std::size_t>(std::atoi(t.c_str() + 1));
      fields.push_back(b.substr(f, w));
      f += w;
    }
    d.rows.push_back(fields);
    r += static_cast<std::size_t>(d.record_length);
  }
  // `terminated` holds only when the header ends exactly at header_length and one 26 byte follows
  // the last record as the final byte.
  d.terminated = header_ok && r + 1 == b.size() && u[r] == 26;
  return d;
}

e2e::RunResult pyshp_dump(const e2e::Workdir& dir, const std::string& base) {
  const std::string python = e2e::pyshp_python_path();
  if (python.empty()) return {};
  // Running with "-W error" turns any warning from the library into a failed run. Field names skip
  // the first entry, the library's deletion-flag field.
  static const char* script = R"(
import sys, shapefile
r = shapefile.Reader(sys.argv[1])
print("TYPE", r.shapeType)
print("FIELDS", " ".join(f[0] for f in r.fields[1:]))
print("COUNT", len(r))
for sr in r.iterShapeRecords():
    print("SHAPE", " ".join("%r,%r" % (x, y) for x, y in sr.shape.points))
    print("RECORD", " ".join(repr(v) for v in sr.record))
r.close()
)";
  return dir.run_tool(python, {"-W", "error", "-c", script, base});
}

e2e::RunResult ogrinfo_dump(const e2e::Workdir& dir, const std::string& base) {
  const std::string ogrinfo = e2e::ogrinfo_path();
  if (ogrinfo.empty()) return {};
  // "-ro" opens the file read-only and "-al" lists every layer with all its features.
  return dir.run_tool(ogrinfo, {"-ro", "-al", base + ".shp"});
}

}  // namespace mapfix
