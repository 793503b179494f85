// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <cstdlib>
#include <regex>

#include "common/test_support.h"
#include "platform/log_file.h"
#include "platform/program_paths.h"
#include "platform/settings_store.h"

namespace twinmere {
namespace {

using testing::Exists;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Writes one whole record: a header, each given line, then the finish. A failed ASSERT here leaves
// only this helper, so the calling test keeps running.
void Record(FileLogSink& sink, const std::vector<std::string>& lines) {
    ASSERT_TRUE(sink.StartRecord(RunLogHeader("2004-3-9 9:05:31", "/bk")).ok());
    for (const std::string& line : lines)
        ASSERT_TRUE(sink.AppendLine(line).ok());
    ASSERT_TRUE(sink.FinishRecord().ok());
}

// After the header and one line, the file already holds a CR LF, the header and the line, each
// ending in CR LF, before FinishRecord is called.
TEST(LogFile, EachLineIsInTheFileAsSoonAsItIsGivenAndRecordsEndInCrLf) {
    TempDir dir;
    const std::string path = dir / "Twinmere.log";
    FileLogSink sink(path);
    ASSERT_TRUE(sink.StartRecord(RunLogHeader("2004-3-9 9:05:31", "/bk")).ok());
    ASSERT_TRUE(sink.AppendLine("|Delete File|   |/t/a|").ok());
    // A run killed now leaves this much, every line whole.
    EXPECT_EQ(ReadFile(path),
              "\r\n[2004-3-9 9:05:31]  Deleted File's Folder: </bk>\r\n|Delete File|   |/t/a|\r\n");
    ASSERT_TRUE(sink.AppendLine(BackupLine("/t/a", "/bk/a")).ok());
    ASSERT_TRUE(sink.FinishRecord().ok());
    Record(sink, {"|Delete File|   |/t/b|"});
    // The expected text joins two records, each built by RecordText from its header and lines; the
    // first holds the delete line and the backup line.
    EXPECT_EQ(ReadFile(path),
              RecordText("[2004-3-9 9:05:31]  Deleted File's Folder: </bk>",
                         {"|Delete File|   |/t/a|", "|Backup|        |/t/a| => |/bk/a|"}) +
                  RecordText("[2004-3-9 9:05:31]  Deleted File's Folder: </bk>",
                             {"|Delete File|   |/t/b|"}));
}

// Two sinks on one path stand for two runs at once. The first to start writes into the log, and
// the other's lines wait in a separate file until the log is free.
TEST(LogFile, TwoRunsAtOnceNeverMixTheirLines) {
    TempDir dir;
    const std::string path = dir / "Twinmere.log";
    FileLogSink first(path), second(path);
    ASSERT_TRUE(first.StartRecord("first").ok());
    ASSERT_TRUE(second.StartRecord("second").ok());
    ASSERT_TRUE(first.AppendLine("1a").ok());
    ASSERT_TRUE(second.AppendLine("2a").ok());
    ASSERT_TRUE(first.AppendLine("1b").ok());
    ASSERT_TRUE(second.AppendLine("2b").ok());
    // The second run's record waits beside the log while the first one writes.
    EXPECT_EQ(ReadFile(path), "\r\nfirst\r\n1a\r\n1b\r\n");
    const std::string both = "\r\nfirst\r\n1a\r\n1b\r\n\r\nsecond\r\n2a\r\n2b\r\n";
    {
        // Whichever ends first, the log ends with both records whole.
        FileLogSink third(path), fourth(path);
        // The second run finishes while the first still holds the log, so its record keeps waiting
        // instead of blocking here.
        ASSERT_TRUE(second.FinishRecord().ok());  // the first still writes: no waiting
        ASSERT_TRUE(first.FinishRecord().ok());
        // The first run's finish adds the waiting record after its own, so the first's record
        // comes first.
        EXPECT_EQ(ReadFile(path), both);
        ASSERT_TRUE(third.StartRecord("third").ok());
        ASSERT_TRUE(fourth.StartRecord("fourth").ok());
        ASSERT_TRUE(third.FinishRecord().ok());
        // Once neither run holds the log, each record is appended as it finishes, in the order
        // finished.
        ASSERT_TRUE(fourth.FinishRecord().ok());  // the log is free again: added at once
    }
    EXPECT_EQ(ReadFile(path), both + "\r\nthird\r\n\r\nfourth\r\n");
    // Only the log is left in the folder, so no waiting file outlived its record.
    EXPECT_EQ(QDir(Q(dir.path())).entryList(QDir::Files), QStringList{"Twinmere.log"});
}

// A waiting file named after the log with a ".pending" suffix is joined to the log by the next run
// and then removed. Only the presence of both texts is checked, not their order.
TEST(LogFile, ARecordLeftWaitingByAKilledRunIsAddedByTheNextRun) {
    TempDir dir;
    const std::string path = dir / "Twinmere.log";
    WriteFile(path + ".4242-7.pending", "\r\nkilled\r\n|Delete File|   |/t/a|\r\n");
    FileLogSink next(path);
    Record(next, {"|New File|      |/s/b| => |/t/|"});
    const std::string log = ReadFile(path);
    EXPECT_NE(log.find("killed\r\n|Delete File|   |/t/a|\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("|New File|      |/s/b| => |/t/|"), std::string::npos) << log;
    EXPECT_FALSE(Exists(path + ".4242-7.pending"));
}

// A missing folder fails at StartRecord with ENOENT. A FIFO or a folder is refused by CheckLogPath
// with EINVAL and the path it was given.
TEST(LogFile, WhatCannotHoldALogIsRefusedWithItsReason) {
    TempDir dir;
    FileLogSink missing("/nonexistent-folder/Twinmere.log");
    EXPECT_EQ(missing.StartRecord("x").number, ENOENT);

    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& bad : {fifo, dir.path()}) {
        Status s = CheckLogPath(bad);
        EXPECT_EQ(s.number, EINVAL) << bad;
        EXPECT_EQ(s.path, bad);
        FileLogSink sink(bad);
        EXPECT_FALSE(sink.StartRecord("x").ok()) << bad;  // and never blocks
    }
    // A log that does not exist yet, in a folder that does, is accepted.
    EXPECT_TRUE(CheckLogPath(dir / "not-yet.log").ok());
}

// The pattern needs hours, minutes and seconds, so a time with only minutes fails.
TEST(LogFile, DateAndTimeCarryTheSeconds) {
    EXPECT_TRUE(std::regex_search(LocalDateTimeText(), std::regex("\\d{1,2}:\\d{2}:\\d{2}")))
        << LocalDateTimeText();
}

TEST(ProgramPaths, DefaultBackupFolderIsInTheHomeFolder) {
    EXPECT_EQ(DefaultBackupFolderPath(), QDir::homePath().toStdString() + "/TwinmereBkDir");
}

// Sets an environment variable for the life of the object.
class Env {
public:
    Env(const char* name, const std::string& value) : name_(name) {
        // The comma operator keeps both the old value and the fact that one existed, so an empty
        // old value is still restored.
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        ::setenv(name, value.c_str(), 1);
    }
    // The earlier value is put back, or the variable is unset if there was none, so later tests
    // see the environment as before.
    ~Env() {
        if (had_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the callers pass literals.
    const char* name_;
    std::string old_;
    bool had_ = false;
};

// Both XDG folders point into the temporary folder, so every path the code derives can be checked.
TEST(ProgramPaths, TheLogLivesInTheStateFolderAndEarlierLogsMoveThereOnce) {
    TempDir dir;
    Env state("XDG_STATE_HOME", dir / "state");
    Env data("XDG_DATA_HOME", dir / "data");
    EXPECT_EQ(DefaultLogFilePath(), dir / "state/Twinmere/Twinmere.log");

    // The windows' and the command line's earlier logs, joined oldest first.
    const std::string windows = dir / "data/Twinmere/Twinmere/Twinmere.log";
    const std::string cli = dir / "data/twinmere-cli/Twinmere.log";
    // The modification times 1000 and 2000 make the windows' log the older one.
    WriteFile(windows, "\r\n[older]\r\n", 1000);
    WriteFile(cli, "\r\n[newer]\r\n", 2000);
    // Preparing moves both earlier logs into the default log and deletes them.
    const std::string log = PrepareLogFile();
    EXPECT_EQ(log, DefaultLogFilePath());
    EXPECT_EQ(ReadFile(log), "\r\n[older]\r\n\r\n[newer]\r\n");
    EXPECT_FALSE(Exists(windows));
    EXPECT_FALSE(Exists(cli));

    // Once the log exists, nothing else is moved into it.
    WriteFile(cli, "\r\n[left]\r\n");
    PrepareLogFile();
    EXPECT_EQ(ReadFile(log), "\r\n[older]\r\n\r\n[newer]\r\n");
    EXPECT_TRUE(Exists(cli));
}

}  // namespace
}  // namespace twinmere
