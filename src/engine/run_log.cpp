#include "engine/run_log.h"

namespace twinmere {

std::string RunLogHeader(const std::string& when, const std::string& backupFolderShown) {
    return "\r\n[" + when + "]  Deleted File's Folder: <" + backupFolderShown + ">";
}

Status AppendRunRecord(LogSink& sink, const std::string& log,
                       const std::string& backupFolderShown) {
    if (log.empty()) return Status::Ok();
    return sink.Append(RunLogHeader(sink.Now(), backupFolderShown) + log);
}

}  // namespace twinmere
