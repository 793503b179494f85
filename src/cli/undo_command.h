// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// twinmere-cli undo: puts back what a recorded run changed.

#include <string>

#include "cli/exclude_args.h"

namespace twinmere {

struct UndoArgs {
    bool dryRun = false;
    std::string record = "1";  // which record, counted from the end of the log
    std::string logFile;
    bool force = false;
    bool wait = false;
    bool quiet = false;    // only what went wrong: no progress, no "Undo Finished!"
    ExcludeArgs excludes;  // items left as they are
};

// Throws UsageError (cli/commands.h) for a bad record number or log file.
int UndoCommand(const UndoArgs& args);

}  // namespace twinmere
