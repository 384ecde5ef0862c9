// The control file reader: significant lines, the block loop, the keyword-line
// grammar shared by the blocks, and the rules that span blocks.
#pragma once

#include <cstdio>
#include <string>

#include "quorlan/state.h"

namespace quorlan {

// Reads the whole control file, block by block, checks each block at its END
// line and applies the end-of-file rules and the solver defaults. Leaves the
// vertex count and the START VERTICES line number for read_vertices().
// Returns 0, or 1 with the message in AMESSAGE.
int read_control_file(std::FILE* ctl, QuorlanState& st, std::string& AMESSAGE);

}  // namespace quorlan
