// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the tests catch of a run without a disk of their own: its reports,
// what it showed, its log record and its journal, each kept in memory. No
// platform's calls, so the Windows build's tests use them too.

#include <cerrno>
#include <string>
#include <vector>

#include "engine/execute.h"
#include "engine/run_journal.h"
#include "engine/run_log.h"
#include "support/error_reporter.h"

namespace twinmere::testing {

class CollectingReporter : public ErrorReporter {
public:
    void Report(const ErrorReport& report) override { reports.push_back(report); }
    std::vector<ErrorReport> reports;
};

// What a run showed: the entries, the last done count and how often it yielded.
class RecordingProgress : public RunObserver {
public:
    void EntryStarted(const RunStep& step) override {
        shown.push_back(step.text);
        done = step.number;
    }
    void Yield() override { ++yields; }
    std::vector<std::string> shown;
    std::size_t done = 0;
    int yields = 0;
};

// A log in a string; can be made to fail.
class StringLogSink : public LogSink {
public:
    std::string Now() override { return "2004-3-9 9:05:31"; }
    Status StartRecord(const std::string& header) override { return Write("\r\n" + header); }
    Status AppendLine(const std::string& line) override { return Write("\r\n" + line); }
    Status FinishRecord() override { return Write("\r\n"); }
    std::string file;
    bool fail = false;

private:
    Status Write(const std::string& text) {
        if (fail) return Status::FromErrno(EACCES);
        file += text;
        return Status::Ok();
    }
};

// A run's journal in a string.
class StringJournalSink : public JournalSink {
public:
    Status Start() override {
        text.clear();
        return Status::Ok();
    }
    Status Append(const std::string& line) override {
        text += line + "\n";
        return Status::Ok();
    }
    Status Finish() override { return Status::Ok(); }
    std::string text;
};

}  // namespace twinmere::testing
