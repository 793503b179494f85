#pragma once
// The run log: one record per run that started at least one entry.

#include <string>

#include "engine/file_system.h"

namespace twinmere {

// Where records go and what time it is: the log file beside the program in
// the windows and on the command line, a string in the tests.
class LogSink {
public:
    virtual ~LogSink() = default;
    // The current local date and time in the user's short date and long time format.
    virtual std::string Now() = 0;
    // Appends text followed by CR LF to the log file, creating it when missing.
    virtual Status Append(const std::string& text) = 0;
};

// "\r\n[<when>]  Deleted File's Folder: <<backup folder as shown>>"
std::string RunLogHeader(const std::string& when, const std::string& backupFolderShown);

// Puts the header in front of a non-empty log text and appends the record;
// an empty text writes nothing.
Status AppendRunRecord(LogSink& sink, const std::string& log, const std::string& backupFolderShown);

}  // namespace twinmere
