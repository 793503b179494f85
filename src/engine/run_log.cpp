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

namespace {

// The lines that close the record of a run that did not finish, each with
// the 17-character label of the record's other lines.
enum EndLine { kNotDone, kStopped, kInterrupted, kEnded };
// The entries follow the order of EndLine, which indexes them; IsRunEndLine tests every entry, so
// a new closing line needs its prefix added here to be recognised.
constexpr std::string_view kEndPrefixes[] = {"|Not Done|      |", "|Stopped|       |",
                                             "|Interrupted|   |", "|Ended|         |"};

std::string Labelled(EndLine line, const std::string& text) {
    return std::string(kEndPrefixes[line]) + text;
}

// With 3 of 5 entries done this gives "3 of 5 entries done".
std::string Counted(const RunOutcome& o) {
    return std::to_string(o.done) + " of " + std::to_string(o.total) + " entries done";
}

}  // namespace

std::vector<std::string> RunEndLines(const RunOutcome& o) {
    // A finished run, and a run that was refused, get no closing lines.
    if (o.finished() || !o.refused.ok()) return {};
    std::vector<std::string> lines;
    for (const EntryFailure& f : o.failures) {
        // The failed item is named by the status's path, or by the entry's own text when the
        // status holds no path.
        const std::string item = f.status.path.empty() ? f.text : f.status.path;
        // With description "Permission denied", detail "x" and doing "reading" the reason reads
        // "Permission denied x (reading)".
        std::string reason = f.status.description;
        if (!f.status.detail.empty()) reason += " " + f.status.detail;
        if (!f.status.doing.empty()) reason += " (" + f.status.doing + ")";
        lines.push_back(Labelled(kNotDone, item + "| " + reason));
    }
    const std::string done = Counted(o);
    if (o.interrupted) {
        lines.push_back(Labelled(kInterrupted, done + ", stopped on request|"));
    } else if (o.started + o.skipped < o.total) {
        lines.push_back(Labelled(kStopped, done + ", stopped at a failure|"));
    } else {
        // Every entry was started or skipped here; with 5 of 5 started and 3 done this ends "3 of
        // 5 entries done, 2 not done|".
        const std::string leftOut =
            o.skipped ? ", " + std::to_string(o.skipped) + " left out with them" : std::string();
        lines.push_back(Labelled(kEnded, done + ", " + std::to_string(o.started - o.done) +
                                             " not done" + leftOut + "|"));
    }
    return lines;
}

bool IsRunEndLine(std::string_view line) {
    for (std::string_view prefix : kEndPrefixes)
        if (line.starts_with(prefix)) return true;
    return false;
}

std::string RecordText(const std::string& header, const std::vector<std::string>& lines) {
    // Each record opens with an empty line, so records in the log stay apart.
    std::string text = "\r\n" + header + "\r\n";
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

void RunRecorder::EntryStarted(const RunStep& step) {
    // The header waits for the first entry, so a run that starts none leaves no record, and the
    // journal is begun with the very same header.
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

void RunRecorder::Finish(const RunOutcome& outcome) {
    // Closing lines are written only into a record that was begun.
    if (started_) {
        for (const std::string& line : RunEndLines(outcome))
            Check(sink_.AppendLine(VisibleText(line)));
        Check(sink_.FinishRecord());
    }
    // A journal's write failure goes through Check, so it is reported only when the log itself had
    // not failed first.
    if (journal_ && !journal_->failure().ok()) Check(journal_->failure());
}

void RunRecorder::Check(const Status& written) {
    // Only the first failure is kept and reported; MustStop then returns it, so later failures are
    // dropped.
    if (written.ok() || !failure_.ok()) return;
    failure_ = Status::Error(written.number, "Cannot write the log file: " + written.Describe());
    reporter_.ReportError("gogogo", "Begin", written.number, failure_.description);
}

}  // namespace twinmere
