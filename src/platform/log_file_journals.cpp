// SPDX-License-Identifier: GPL-3.0-or-later
// Finding a record's journal beside the log, the same on every platform.

#include "platform/log_file.h"
#include "platform/log_file_io.h"

namespace twinmere {

std::string JournalFolderFor(const std::string& logPath) {
    return logPath + ".runs";
}

std::optional<Journal> FindJournal(const std::string& logPath, const LogRecord& record,
                                   bool stillWriting) {
    const std::string wanted = JoinFields({"header", record.header});
    for (const std::string& file : log_io::JournalFiles(logPath)) {
        // The header stands on the second line: only a journal with the
        // record's header is read whole.
        if (log_io::ReadFileText(file, 65536).find(wanted + "\n") == std::string::npos) continue;
        std::optional<Journal> j = ReadJournal(log_io::ReadFileText(file));
        if (j && JournalMatches(*j, record, stillWriting)) return j;
    }
    return std::nullopt;
}

}  // namespace twinmere
