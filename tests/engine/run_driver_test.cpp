/*
 * Tests the path that turns profile rows into a plan with addtolist and carries it out with Begin.
 * RecordingWindows logs each window and progress call in order, and StringLogSink keeps the run's
 * record in memory. Each test builds the plan with Go before it calls Start, since Begin works on
 * the plan that Go left in the fixture. The checks cover the order of window calls, the exact text
 * of the record, and that reported failures still let the run reach "Backup Finished!".
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/test_support.h"
#include "engine/run_driver.h"
#include "platform/posix_file_system.h"

namespace twinmere {
namespace {

using testing::CollectingReporter;
using testing::Exists;
using testing::MakeFolder;
using testing::TempDir;
using testing::WriteFile;

// The class is also its own RunProgress through Progress, so progress counts go into the same
// calls list as the window steps. ShowEntry and Yield record nothing, so the expected lists hold
// only totals and done counts.
class RecordingWindows : public RunWindows, public RunProgress {
public:
    void HideMainAndPreview() override { calls.push_back("hide"); }
    void ShowProgress(std::size_t total) override {
        calls.push_back("progress " + std::to_string(total));
    }
    RunProgress& Progress() override { return *this; }
    void CloseProgressAndPreview() override { calls.push_back("close"); }
    void ShowMain() override { calls.push_back("main"); }
    void SayFinished() override { calls.push_back("Backup Finished!"); }
    void ShowEntry(const std::string&) override {}
    void ShowDone(std::size_t done) override { calls.push_back("done " + std::to_string(done)); }
    void Yield() override {}
    std::vector<std::string> calls;
};

class StringLogSink : public LogSink {
public:
    // A fixed clock, so the record's header line can be compared exactly.
    std::string Now() override { return "2004-3-9 9:05:31"; }
    Status Append(const std::string& text) override {
        // With fail set, every Append fails with EACCES and writes nothing; Begin's handling of
        // that is checked below.
        if (fail) return Status::FromErrno(EACCES);
        file += text + "\r\n";
        return Status::Ok();
    }
    std::string file;
    bool fail = false;
};

class RunDriverTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string S = dir / "s", T = dir / "t", B = dir / "bk";
    PosixFileSystem fs;
    CollectingReporter reporter;
    RecordingWindows windows;
    StringLogSink sink;
    Plan plan;

    void SetUp() override {
        MakeFolder(S);
        MakeFolder(T);
    }
    std::vector<ProfileRow> Profiles(bool ticked = true) {
        // One ticked or unticked row: source and target between bars, 50 spaces of padding, then
        // the option code 0000.
        return {{"|" + S + "| => |" + T + "|" + std::string(50, ' ') + "|0000|", ticked}};
    }
    void Go(bool ticked = true) { addtolist(fs, reporter, Profiles(ticked), B, plan); }
    // The second field of the options turns backups on or off; the backup folder is B either way.
    void Start(bool backup = true) { Begin(fs, reporter, plan, windows, sink, {B, backup}); }
};

// SetUp never makes B, so this checks that Begin writes no record when nothing is ticked. It still
// shows progress with a total of 0 and goes through the same window steps.
TEST_F(RunDriverTest, NothingTickedRunsEmptyAndWritesNoRecord) {
    WriteFile(S + "/a.txt", "a");
    Go(false);
    EXPECT_TRUE(plan.empty());
    Start();
    EXPECT_EQ(windows.calls, (std::vector<std::string>{"hide", "progress 0", "close", "main",
                                                       "Backup Finished!"}));
    EXPECT_EQ(sink.file, "");
}

TEST_F(RunDriverTest, RecordHasHeaderAndBodyAndEveryEntryIsTicked) {
    WriteFile(S + "/new.txt", "n");
    WriteFile(T + "/old.txt", "o");
    Go();
    EXPECT_EQ(plan.TickedCount(), 2u);
    Start();
    // The header names the backup folder, and each entry gets one line. The deleted old.txt, with
    // backups on, gives a Delete File line and then a Backup line into B; both count as one entry
    // each, so done reaches 2.
    EXPECT_EQ(sink.file, "\r\n[2004-3-9 9:05:31]  Deleted File's Folder: <" + B + ">" +
                             "\r\n|New File|      |" + S + "/new.txt| => |" + T + "/|" +
                             "\r\n|Delete File|   |" + T + "/old.txt|" + "\r\n|Backup|        |" +
                             T + "/old.txt| => |" + B + "/old.txt|\r\n");
    EXPECT_EQ(windows.calls, (std::vector<std::string>{"hide", "progress 2", "done 1", "done 2",
                                                       "close", "main", "Backup Finished!"}));
}

TEST_F(RunDriverTest, TwoRunsGiveTwoRecords) {
    WriteFile(S + "/a.txt", "a");
    Go();
    Start();
    WriteFile(S + "/b.txt", "b");
    Go();
    Start();
    // Each record opens with a line break and a bracket, so a second match after the first means a
    // second record.
    std::size_t first = sink.file.find("\r\n[");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(sink.file.find("\r\n[", first + 1), std::string::npos);
}

TEST_F(RunDriverTest, MissingBackupFolderIsCreatedEvenWithBackupsOff) {
    WriteFile(T + "/old.txt", "o");
    Go();
    Start(false);
    EXPECT_TRUE(Exists(B));
    EXPECT_FALSE(Exists(T + "/old.txt"));
    EXPECT_NE(sink.file.find("Deleted File's Folder: <" + B + ">"), std::string::npos);
    EXPECT_EQ(sink.file.find("|Backup|"), std::string::npos);
}

// B's parent is a file, so B cannot be made, and the sink refuses to write: that gives the two
// reports from gogogo. The copy of a.txt still happens.
TEST_F(RunDriverTest, FailuresOfBeginItselfAreReportedAndTheRunGoesOn) {
    WriteFile(S + "/a.txt", "a");
    WriteFile(dir / "blocker", "a file where the backup folder's parent should be");
    B = dir / "blocker/bk";
    sink.fail = true;
    Go();
    Start(false);
    ASSERT_EQ(reporter.reports.size(), 2u);
    EXPECT_EQ(reporter.reports[0].module, "gogogo");
    EXPECT_EQ(reporter.reports[1].module, "gogogo");
    EXPECT_TRUE(Exists(T + "/a.txt"));
    EXPECT_EQ(windows.calls.back(), "Backup Finished!");
}

TEST_F(RunDriverTest, FailureMidRunStillWritesTheRecord) {
    // Every copy fails with ENOSPC; the failure is reported once from TongBu, and the New File
    // line is still in the record.
    struct FullDisk : PosixFileSystem {
        Status CopyFile(const std::string&, const std::string&) override {
            return Status::FromErrno(ENOSPC);
        }
    } full;
    WriteFile(S + "/a.txt", "a");
    addtolist(full, reporter, Profiles(), B, plan);
    Begin(full, reporter, plan, windows, sink, {B, true});
    ASSERT_EQ(reporter.reports.size(), 1u);
    EXPECT_EQ(reporter.reports[0].procedure, "TongBu");
    EXPECT_NE(sink.file.find("|New File|"), std::string::npos);
    EXPECT_EQ(windows.calls.back(), "Backup Finished!");
}

}  // namespace
}  // namespace twinmere
