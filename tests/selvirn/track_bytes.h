// Test helpers: track-file records and shapefile fields spelled out byte by
// byte, independently of the code under test, so a test compares the files
// with what the formats prescribe.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace selvirn_test {

inline std::string le32(int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
  return s;
}

inline std::string be32(int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((u >> (8 * (3 - i))) & 0xFF);
  return s;
}

inline std::string le64(double v) {
  uint64_t u = 0;
  std::memcpy(&u, &v, 8);
  std::string s(8, '\0');
  for (int i = 0; i < 8; ++i) s[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
  return s;
}

inline int32_t read_le32(const std::string& s, std::size_t at) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i)
    u |= static_cast<uint32_t>(static_cast<unsigned char>(s[at + i])) << (8 * i);
  return static_cast<int32_t>(u);
}

inline int32_t read_be32(const std::string& s, std::size_t at) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u = (u << 8) | static_cast<unsigned char>(s[at + i]);
  return static_cast<int32_t>(u);
}

inline double read_le64(const std::string& s, std::size_t at) {
  uint64_t u = 0;
  for (int i = 0; i < 8; ++i)
    u |= static_cast<uint64_t>(static_cast<unsigned char>(s[at + i])) << (8 * i);
  double v = 0;
  std::memcpy(&v, &u, 8);
  return v;
}

// One record of a MODFLOW 6 particle-track file as the tests need it; the
// fields the suite does not use get plausible fixed values.
struct TrackRecord {
  int32_t irpt = 1;
  int32_t icell = 1;
  int32_t ireason = 1;
  double x = 0.0;
  double y = 0.0;
};

inline std::string track_record(const TrackRecord& r) {
  std::string s;
  s += le32(1) + le32(1) + le32(2) + le32(1);                        // kper, kstp, imdl, iprp
  s += le32(r.irpt) + le32(1) + le32(r.icell) + le32(0);             // irpt, ilay, icell, izone
  s += le32(r.ireason == 3 ? 5 : 1) + le32(r.ireason);               // istatus, ireason
  s += le64(0.0) + le64(12.5) + le64(r.x) + le64(r.y) + le64(37.5);  // trelease, t, x, y, z
  s += std::string(40, ' ');                                         // name
  return s;
}

inline std::string track_file(const std::vector<TrackRecord>& records) {
  std::string s;
  for (const auto& r : records) s += track_record(r);
  return s;
}

// Records of particles whose release point numbers follow one another as
// given, at made-up positions.
inline std::string track_file_of_release_points(const std::vector<int32_t>& irpt) {
  std::vector<TrackRecord> records;
  for (std::size_t i = 0; i < irpt.size(); ++i) {
    records.push_back({irpt[i], 1, 1, 10.0 * static_cast<double>(i), 1.0});
  }
  return track_file(records);
}

}  // namespace selvirn_test
