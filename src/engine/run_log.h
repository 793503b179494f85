// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The run log: one record per run that started at least one entry. The
// record is written as the run goes — its header when the first entry starts,
// then each entry's line before the entry is carried out and each backup line
// once the backup is made — so a run that is killed leaves the record of what
// it did, and every backup it made can be found from the log.

#include <string>
#include <string_view>
#include <vector>

#include "engine/execute.h"
#include "engine/file_system.h"
#include "engine/run_journal.h"
#include "support/error_reporter.h"

namespace twinmere {

// Where records go: the log file in the windows and on the command line, a
// string in the tests.
class LogSink {
public:
    virtual ~LogSink() = default;
    // The current local date and time in the user's short date and long time format.
    virtual std::string Now() = 0;
    // Begins a record; `header` is its first line, without line breaks.
    virtual Status StartRecord(const std::string& header) = 0;
    // Adds one line to the record begun last.
    virtual Status AppendLine(const std::string& line) = 0;
    // Ends the record begun last; a sink that wrote every line already may do nothing.
    virtual Status FinishRecord() = 0;
};

// "[<when>]  Deleted File's Folder: <<backup folder as shown>>"
std::string RunLogHeader(const std::string& when, const std::string& backupFolderShown);

// "|Backup|        |<saved item>| => |<backup path>|"
std::string BackupLine(const std::string& saved, const std::string& backupPath);

// The lines that end the record of a run that did not finish, after its
// entries: "|Not Done|      |<path>| <reason>" for each entry that failed,
// then one line saying how it ended ("|Stopped|", "|Interrupted|" or
// "|Ended|", with the entries done of the total). None for a finished run,
// whose record keeps its format byte for byte.
std::vector<std::string> RunEndLines(const RunOutcome& outcome);

// True for a line RunEndLines makes: it tells of the run, and is no entry.
bool IsRunEndLine(std::string_view line);

// The record's text as the log file holds it: an empty line, the header, the
// lines, each ending in CR LF.
std::string RecordText(const std::string& header, const std::vector<std::string>& lines);

// Writes a run's record to a sink as the run goes, and begins the run's
// journal (when there is one) with the record's header. Names are written in
// their visible form (model/visible_text.h): a name holding a line break or a
// bidi control can never make the record show a line the run did not write.
// The journal keeps names as they are.
//
// A sink that fails is reported once, as "gogogo", "Begin".
class RunRecorder : public RunObserver {
public:
    RunRecorder(LogSink& sink, ErrorReporter& reporter, std::string backupFolderShown,
                JournalRecorder* journal = nullptr)
        : sink_(sink),
          reporter_(reporter),
          backupFolderShown_(std::move(backupFolderShown)),
          journal_(journal) {}

    void EntryStarted(const RunStep& step) override;
    void BackupMade(const std::string& saved, const std::string& backupPath) override;
    // Ends the record, when one was begun, saying how the run ended unless
    // it finished.
    void Finish(const RunOutcome& outcome);
    Status MustStop() const override { return failure_; }

private:
    void Check(const Status& written);

    LogSink& sink_;
    ErrorReporter& reporter_;
    std::string backupFolderShown_;
    JournalRecorder* journal_;
    bool started_ = false;
    Status failure_;  // the first failure to write, told once
};

}  // namespace twinmere
