#include "quorlan/prt_writer.h"

#include "common/console.h"

namespace quorlan {

int write_case_file(const QuorlanState& st, std::string& AMESSAGE) {
  suite::FilePtr f = suite::open_file(st.casefile, "wb");
  // A failed write and a file that cannot be created are the same fault to
  // the user: the case file is not there to use.
  if (!f || suite::WRITCASE(f.get(), st.cd) != 0 || std::fclose(f.release()) != 0) {
    AMESSAGE = "Cannot write to file " + st.casefile + ".";
    return 1;
  }
  suite::print_written_ok(st.casefile);
  return 0;
}

void print_closing_instructions(const QuorlanState& /*st*/) {}

}  // namespace quorlan
