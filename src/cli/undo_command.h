#pragma once
// twinmere-cli undo: puts back what a recorded run changed.

#include <string>

namespace twinmere {

struct UndoArgs {
    bool dryRun = false;
    std::string record = "1";  // which record, counted from the end of the log
    std::string logFile;
    bool force = false;
    bool wait = false;
};

// Throws UsageError (cli/commands.h) for a bad record number or log file.
int UndoCommand(const UndoArgs& args);

}  // namespace twinmere
