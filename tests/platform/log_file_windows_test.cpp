// SPDX-License-Identifier: GPL-3.0-or-later
// The log file on Windows (a Wine drive in CI): records whole and in CR LF,
// two runs at once never mixing their lines, a record a killed run left
// waiting added by the next, journals found again for their record, and
// what cannot hold a log refused.

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "common/string_sinks.h"
#include "engine/run_journal.h"
#include "engine/run_log.h"
#include "engine/undo.h"
#include "engine/workspace.h"
#include "model/profile.h"
#include "platform/log_file.h"
#include "platform/windows_file_system.h"
#include "platform/windows_test_folders.h"

namespace twinmere {
namespace {

using namespace windows_testing;

TEST(LogFileWindows, TwoRunsAtOnceNeverMixTheirLines) {
    TempFolder dir;
    const std::string path = dir / "Twinmere.log";
    FileLogSink first(path), second(path);
    ASSERT_TRUE(first.StartRecord("first").ok());
    ASSERT_TRUE(second.StartRecord("second").ok());
    ASSERT_TRUE(first.AppendLine("1a").ok());
    ASSERT_TRUE(second.AppendLine("2a").ok());
    // Each line is in the file as soon as it is given; the second run's
    // record waits beside the log while the first one writes.
    EXPECT_EQ(ReadFile(path), "\r\nfirst\r\n1a\r\n");
    ASSERT_TRUE(second.FinishRecord().ok());
    ASSERT_TRUE(first.FinishRecord().ok());
    const std::string both = "\r\nfirst\r\n1a\r\n\r\nsecond\r\n2a\r\n";
    EXPECT_EQ(ReadFile(path), both);
    FileLogSink third(path);
    ASSERT_TRUE(third.StartRecord("third").ok());
    ASSERT_TRUE(third.FinishRecord().ok());
    EXPECT_EQ(ReadFile(path), both + "\r\nthird\r\n");
    EXPECT_EQ(TreeOf(dir.path()).size(), 1u);  // no pending file left
}

TEST(LogFileWindows, ARecordLeftWaitingByAKilledRunIsAddedByTheNextRun) {
    TempFolder dir;
    const std::string path = dir / "Twinmere.log";
    WriteFile(path + ".4242-7.pending", "\r\nkilled\r\n|Delete File|   |C:\\t\\a|\r\n");
    FileLogSink next(path);
    ASSERT_TRUE(next.StartRecord("next").ok());
    ASSERT_TRUE(next.FinishRecord().ok());
    EXPECT_EQ(ReadFile(path), "\r\nkilled\r\n|Delete File|   |C:\\t\\a|\r\n\r\nnext\r\n");
    EXPECT_EQ(TreeOf(dir.path()).size(), 1u);
}

// A run through the real file system writes its record and its journal,
// and undo finds that journal again for the record.
TEST(LogFileWindows, ARunsJournalIsFoundAgainForItsRecord) {
    TempFolder dir;
    const std::string path = dir / "Twinmere.log";
    MakeFolder(dir / "s");
    MakeFolder(dir / "t");
    WriteFile(dir / "s\\a.txt", "a");
    WindowsFileSystem fs;
    testing::CollectingReporter reporter;
    Workspace ws(fs, reporter);
    ws.SetBackupFolder(dir / "bk");
    ws.SetProfiles({ProfileFromLine("|" + dir / "s" + "| => |" + dir / "t" + "|" +
                                    std::string(50, ' ') + "|0000|")});
    ASSERT_TRUE(ws.BuildPlan({0}).empty());
    FileLogSink log(path);
    FileJournalSink journal(path);
    RunObserver quiet;
    ws.Run(log, quiet, {}, &journal);
    EXPECT_TRUE(reporter.reports.empty());
    EXPECT_EQ(journal.path().rfind(JournalFolderFor(path) + "\\", 0), 0u) << journal.path();
    const std::vector<LogRecord> records = ReadLogRecords(ReadFile(path));
    ASSERT_EQ(records.size(), 1u);
    const std::optional<Journal> found = FindJournal(path, records[0]);
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(RunOfRecord(records[0], found).fromJournal);
    EXPECT_FALSE(FindJournal(dir / "other.log", records[0]).has_value());
}

TEST(LogFileWindows, WhatCannotHoldALogIsRefusedWithItsReason) {
    TempFolder dir;
    MakeFolder(dir / "a folder");
    WriteFile(dir / "read only.log", "");
    SetFileAttributesW(LongPath(dir / "read only.log").c_str(), FILE_ATTRIBUTE_READONLY);
    struct Case {
        std::string path;
        Failure failure;
    };
    for (const Case& c : std::vector<Case>{{dir / "a folder", Failure::NameNotTaken},
                                           {dir / "read only.log", Failure::Access},
                                           {dir / "missing\\Twinmere.log", Failure::NotFound}}) {
        const Status s = CheckLogPath(c.path);
        EXPECT_EQ(s.failure(), c.failure) << c.path << ": " << s.Line();
        EXPECT_EQ(s.doing, "appending to the log");
    }
    EXPECT_TRUE(CheckLogPath(dir / "not yet.log").ok());
    EXPECT_TRUE(std::regex_search(LocalDateTimeText(), std::regex("\\d{1,2}:\\d{2}")))
        << LocalDateTimeText();
}

}  // namespace
}  // namespace twinmere
