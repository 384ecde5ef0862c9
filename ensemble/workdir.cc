/*
 * Finds and reads the inputs of single realizations. open_input_source sets up an InputSource in
 * one of two ways: it either names the inputs.bin file of the work folder or builds a
 * RealizationDrawer. It must run before read_inputs, which does one of two things. It seeks to
 * record r of that file, where each record is record_values(m) little-endian doubles, or it asks
 * the drawer for realization r. task_share splits realizations 1..NREAL into contiguous ranges by
 * task.
 */
#include "ensemble/workdir.h"

#include <sys/types.h>

#include <cstdio>
#include <new>
#include <vector>

#include "common/bytes.h"
#include "common/console.h"

namespace ensemble {

int open_input_source(const std::string& workdir, const Manifest& m, const suite::CaseData& cd,
                      InputSource& source, std::string& AMESSAGE) {
  // Resetting first drops any drawer or file name that an earlier open left in a reused source.
  source = InputSource{};
  source.m = &m;
  if (!m.drawn) {
    source.inputs = in_workdir(workdir, kInputsName);
    // A folder that is not drawn is not opened here; read_inputs opens it on every call.
    return 0;
  }
  source.drawer.reset(new (std::nothrow) fields::RealizationDrawer);
  if (!source.drawer) {
    AMESSAGE = "Memory allocation error.";
    return 1;
  }
  return fields::make_realization_drawer(cd, m.NREAL, m.ISEED, *source.drawer, AMESSAGE);
}

int read_inputs(InputSource& source, int32_t r, RealizationInputs& in, std::string& AMESSAGE) {
  const Manifest& m = *source.m;
  const std::size_t n = record_values(m);
  in.values.resize(n);
  if (source.drawer) return fields::draw_realization(*source.drawer, r, in.values.data(), AMESSAGE);
  // Each double takes 8 bytes, so a record is n * 8 bytes.
  std::vector<unsigned char> bytes(n * 8);
  suite::FilePtr f = suite::open_file(source.inputs, "rb");
  // Records start at r = 1. For example, n = 10 gives 80-byte records, so r = 3 starts at byte
  // 160.
  const long long offset = static_cast<long long>(r - 1) * static_cast<long long>(bytes.size());
  if (!f || fseeko(f.get(), static_cast<off_t>(offset), SEEK_SET) != 0 ||
      std::fread(bytes.data(), 1, bytes.size(), f.get()) != bytes.size()) {
    AMESSAGE = "Error reading file " + source.inputs + ".";
    return 1;
  }
  for (std::size_t i = 0; i < n; ++i) in.values[i] = suite::get_f64_le(bytes.data() + 8 * i);
  return 0;
}

void task_share(int32_t NREAL, int task, int tasks, int32_t& first, int32_t& last) {
  if (tasks < 1 || task < 0) {
    first = 1;
    last = NREAL;
    return;
  }
  // The 64-bit product avoids int overflow. For example, NREAL = 10 and tasks = 3 give 1..3, 4..6
  // and 7..10. When NREAL < tasks, some tasks get first > last, which is an empty share.
  first = static_cast<int32_t>(static_cast<int64_t>(task) * NREAL / tasks + 1);
  last = static_cast<int32_t>(static_cast<int64_t>(task + 1) * NREAL / tasks);
}

}  // namespace ensemble
