// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The log file "Twinmere.log": how a run's record is appended to it.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/run_journal.h"
#include "engine/run_log.h"
#include "engine/undo.h"

namespace twinmere {

// The current local date and time as the user's short date and long time.
std::string LocalDateTimeText();

// Appends records to one log file, CR LF line ends, plain bytes, each line
// written as soon as it is given. While a record is open the sink holds an
// advisory lock on the log; a second run that finds it held writes its lines
// to a file of its own beside the log ("Twinmere.log.<id>.pending") and adds
// them to the log in one piece when its record ends, so two runs at once
// never mix their lines. Such a file left by a run that was killed is added
// to the log by the next run that writes there.
class FileLogSink : public LogSink {
public:
    explicit FileLogSink(std::string path);
    ~FileLogSink() override;
    FileLogSink(const FileLogSink&) = delete;
    FileLogSink& operator=(const FileLogSink&) = delete;

    std::string Now() override { return LocalDateTimeText(); }
    Status StartRecord(const std::string& header) override;
    Status AppendLine(const std::string& line) override;
    Status FinishRecord() override;

private:
    Status Write(const std::string& text);
    void CloseAll();

    std::string path_;
    // Descriptors, or handles on Windows; -1 for none.
    std::intptr_t log_ = -1;      // the log, locked while a record is open in it
    std::intptr_t pending_ = -1;  // the record's own file while another run holds the log
    std::string pendingPath_;
};

// The folder beside the log that holds each run's journal ("Twinmere.log.runs").
std::string JournalFolderFor(const std::string& logPath);

// A run's journal in a file of its own in JournalFolderFor(log), named after
// the time the run began and the process ("20261213-042639-4242.journal").
// Each line is written as soon as it is given.
class FileJournalSink : public JournalSink {
public:
    explicit FileJournalSink(std::string logPath) : logPath_(std::move(logPath)) {}
    ~FileJournalSink() override;
    FileJournalSink(const FileJournalSink&) = delete;
    FileJournalSink& operator=(const FileJournalSink&) = delete;

    Status Start() override;
    Status Append(const std::string& line) override;
    Status Finish() override;
    const std::string& path() const { return path_; }

private:
    std::string logPath_;
    std::string path_;
    std::intptr_t fd_ = -1;  // a descriptor, or a handle on Windows
};

// The journal kept beside a log for one of its records, if there is one.
// `stillWriting`: see JournalMatches.
std::optional<Journal> FindJournal(const std::string& logPath, const LogRecord& record,
                                   bool stillWriting = false);

// How many journals are kept beside a log; older ones are removed as new runs
// begin (their records stay in the log, and undo then works from those alone).
inline constexpr std::size_t kJournalsKept = 200;

// Refuses, before a run changes anything, a log it could not append its
// record to: something other than a regular file (a pipe, a folder, a
// device, which would block or fail only after the work is done), a file
// the user may not write, a missing one whose folder is missing or closed,
// or a journal folder beside it that cannot take a journal.
Status CheckLogPath(const std::string& path);

}  // namespace twinmere
