#pragma once
// Builds one plan across the ticked profiles (steps 1 to 3 of addtolist),
// shared by the preview window and the command line.

#include <string>
#include <vector>

#include "engine/compare.h"
#include "engine/file_system.h"
#include "model/plan.h"
#include "support/error_reporter.h"

namespace twinmere {

struct ProfileRow {
    std::string line;
    bool ticked = false;
};

// Empties the plan, then compares each ticked profile whose two folders exist,
// in list order, grouping all entries by kind. A profile whose folders lie one
// inside the other is reported and skipped. The backup folder (may be empty)
// takes no part in any profile's comparison. Entries are left unticked.
// `comparison` applies to every profile (see FileComparison).
void BuildPlan(FileSystem& fs, ErrorReporter& reporter, const std::vector<ProfileRow>& profiles,
               const std::string& backupFolder, Plan& plan,
               FileComparison comparison = FileComparison::TimeAndSize);

}  // namespace twinmere
