// The results of one realization as ENSEMBLE keeps them: the result file
// and its checks have their home in common/result_file.h (ZONESTATS reads
// them too); what only ENSEMBLE does with them, moving a result that fails
// its check aside, is here.
#pragma once

#include <cstdint>
#include <string>

#include "common/result_file.h"
#include "ensemble/workdir.h"

namespace ensemble {

using suite::check_result_values;
using suite::failure_file;
using suite::kResultHeadBytes;
using suite::parse_result;
using suite::RealizationResult;
using suite::result_bytes;
using suite::result_file;
using suite::result_state;
using suite::ResultLayout;
using suite::ResultOwner;
using suite::ResultState;
using suite::write_failure;
using suite::write_result;

// Moves the result file of realization r into results/rejected/, under its
// own name or, when that is taken, with ".2", ".3", ... added. Returns 0 with
// the new path in moved_to, or 1 with the message in AMESSAGE.
int reject_result(const std::string& workdir, int32_t r, std::string& moved_to,
                  std::string& AMESSAGE);

}  // namespace ensemble
