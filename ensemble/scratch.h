// The run folders of the realizations being computed, in the scratch folder
// (workdir/scratch, or --scratch). Several runs may share one scratch
// folder: tasks of a job array on one node, or on many nodes when it lies on
// a shared file system. Each run folder is named after its realization and
// its owner, the `ensemble run` that made it:
//
//   r{realization, 7 digits}-{host}-{process id}-{process start time}
//
// (the start time in clock ticks after boot, as /proc gives it, since a
// process id alone passes to other processes). A run removes its run folders
// as it goes, except those it keeps on purpose (--keep), which it marks as
// kept. A run that was killed outright cannot: the next run on the same
// host removes the unmarked folders of owners that no longer run. Folders
// of other hosts are left alone, as only their own host can tell whether
// their owner still runs.
#pragma once

#include <cstdint>
#include <string>

namespace ensemble {

// The file that marks a run folder kept on purpose.
inline constexpr const char* kKeptMark = ".kept";

// Path of the run folder of realization r owned by this process.
std::string run_folder_name(const std::string& scratch, int32_t r);

// Marks the run folder as kept, so that no later run removes it.
void mark_kept(const std::string& folder);

// Removes the unmarked run folders in scratch whose owner ran on this host
// and no longer runs; returns how many it removed.
int remove_abandoned_run_folders(const std::string& scratch);

}  // namespace ensemble
