// A small work folder's manifest and a result of it that holds each kind of
// travel time (captured, not captured, not computed), for the tests of the
// result file and of what ENSEMBLE does with one.
#pragma once

#include <cstdint>

#include "common/result_file.h"

namespace result_fixture {

inline suite::Manifest folder(uint64_t fingerprint = 0x1234abcd5678ef90ULL) {
  suite::Manifest m;
  m.NACTIVE = 3;
  m.NREAL = 5;
  m.fingerprint = fingerprint;
  return m;
}

inline suite::RealizationResult result(int32_t r = 3) {
  suite::RealizationResult res;
  res.realization = r;
  res.flow = 812.5;
  res.mf6_seconds = 0.25;
  res.missing = 1;
  res.tracker = suite::Tracker::builtin;
  res.times = {12.5, 1.0e30, 1.1e40};
  return res;
}

}  // namespace result_fixture
