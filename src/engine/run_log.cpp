// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/run_log.h"

#include "model/visible_text.h"

namespace twinmere {

std::string RunLogHeader(const std::string& when, const std::string& backupFolderShown) {
    return "[" + when + "]  Deleted File's Folder: <" + backupFolderShown + ">";
}

std::string BackupLine(const std::string& saved, const std::string& backupPath) {
    return "|Backup|        |" + saved + "| => |" + backupPath + "|";
}

std::string RecordText(const std::string& header, const std::vector<std::string>& lines) {
    std::string text = "\r\n" + header + "\r\n";
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

void RunRecorder::EntryStarted(const RunStep& step) {
    if (!started_) {
        started_ = true;
        const std::string header = RunLogHeader(sink_.Now(), VisibleText(backupFolderShown_));
        Check(sink_.StartRecord(header));
        if (journal_) journal_->Begin(header);
    }
    Check(sink_.AppendLine(VisibleText(step.text)));
}

void RunRecorder::BackupMade(const std::string& saved, const std::string& backupPath) {
    Check(sink_.AppendLine(VisibleText(BackupLine(saved, backupPath))));
}

void RunRecorder::Finish() {
    if (started_) Check(sink_.FinishRecord());
    if (journal_ && !journal_->failure().ok()) Check(journal_->failure());
}

void RunRecorder::Check(const Status& written) {
    if (written.ok() || !failure_.ok()) return;
    failure_ = Status::Error(written.number, "Cannot write the log file: " + written.Describe());
    reporter_.ReportError("gogogo", "Begin", written.number, failure_.description);
}

}  // namespace twinmere
