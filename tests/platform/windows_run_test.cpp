// SPDX-License-Identifier: GPL-3.0-or-later
// What the Windows file system changes on a real disk (a Wine drive in CI):
// copies that take their place only whole and only over what the plan saw,
// deletions that keep what changed since, moves and second names that
// replace nothing, and a run with its undo carried out through it.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/string_sinks.h"
#include "engine/run_journal.h"
#include "engine/undo.h"
#include "engine/workspace.h"
#include "model/profile.h"
#include "platform/windows_file_system.h"
#include "platform/windows_test_folders.h"

namespace twinmere {
namespace {

using namespace windows_testing;
using Items = std::map<std::string, std::string>;

// Names a copy or a failed one might have left behind.
bool HoldsTemporaries(const Items& items) {
    for (const auto& [path, what] : items)
        if (path.find(".twinmere-") != std::string::npos) return true;
    return false;
}

TEST(WindowsWritesTest, ACopyTakesItsPlaceWholeWithItsTimeAndReadOnly) {
    TempFolder dir;
    WriteFile(dir / "a.txt", "new content");
    WriteFile(dir / "ro.txt", "keep me");
    SetFileAttributesW(LongPath(dir / "ro.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    MakeFolder(dir / "to");
    WriteFile(dir / "to\\a.txt", "old");
    SetFileAttributesW(LongPath(dir / "to\\a.txt").c_str(), FILE_ATTRIBUTE_READONLY);

    WindowsFileSystem fs;
    ASSERT_TRUE(fs.OpenRoots({dir.path()}).ok());
    Status s = fs.CopyFile(dir / "a.txt", dir / "to\\");
    ASSERT_TRUE(s.ok()) << s.Line();
    s = fs.CopyFile(dir / "ro.txt", dir / "to\\ro copy.txt");
    ASSERT_TRUE(s.ok()) << s.Line();
    EXPECT_EQ(TreeOf(dir / "to"),
              (Items{{"a.txt", "new content"}, {"ro copy.txt", "keep me (read-only)"}}));
    EXPECT_EQ(StepsAt(dir / "to\\a.txt"), kSteps);
}

TEST(WindowsWritesTest, ACopyReplacesOnlyWhatThePlanSaw) {
    TempFolder dir;
    WriteFile(dir / "source", "new");
    WriteFile(dir / "there", "user's");
    WindowsFileSystem fs;
    ASSERT_TRUE(fs.OpenRoots({dir.path()}).ok());
    Result<ItemState> seen = fs.StateOf(dir / "there");
    ASSERT_TRUE(seen.ok());

    struct Case {
        const char* what;
        Replacing replacing;
        const char* how;  // empty: replaced
    };
    Replacing nothing;  // nothing may stand there
    Replacing older{seen.value, true};
    older.state.mtime -= 60;
    const std::vector<Case> cases = {{"appeared since", nothing, "Appeared"},
                                     {"changed since", older, "Changed"},
                                     {"as the plan saw it", Replacing{seen.value, true}, ""}};
    for (const Case& c : cases) {
        const Status s = fs.CopyFile(dir / "source", dir / "there", &c.replacing);
        if (*c.how == '\0') {
            EXPECT_TRUE(s.ok()) << c.what << ": " << s.Line();
            EXPECT_EQ(ReadFile(dir / "there"), "new");
        } else {
            EXPECT_TRUE(s.changedSincePlan()) << c.what << ": " << s.Line();
            EXPECT_EQ(s.path, dir / "there") << c.what;
            EXPECT_NE(s.description.find(c.how), std::string::npos) << s.description;
            EXPECT_EQ(ReadFile(dir / "there"), "user's") << c.what;
        }
    }
    Replacing gone{seen.value, true};
    EXPECT_TRUE(fs.CopyFile(dir / "source", dir / "missing", &gone).changedSincePlan());
    EXPECT_FALSE(HoldsTemporaries(TreeOf(dir.path())));
}

// A file another program holds open without sharing: the copy or deletion
// fails naming that file, nothing half-made stays, and under keep-going a
// folder's copy leaves only it out.
TEST(WindowsWritesTest, AFileOpenInAnotherProgramIsNamed) {
    TempFolder dir;
    MakeFolder(dir / "tree");
    WriteFile(dir / "tree\\free.txt", "free");
    WriteFile(dir / "tree\\held.txt", "held");
    MakeFolder(dir / "tree\\inner");
    WriteFile(dir / "tree\\inner\\deep.txt", "deep");
    HANDLE held = CreateFileW(LongPath(dir / "tree\\held.txt").c_str(), GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    WindowsFileSystem fs;
    ASSERT_TRUE(fs.OpenRoots({dir.path()}).ok());
    Status s = fs.CopyFolder(dir / "tree", dir / "whole");
    EXPECT_EQ(s.failure(), Failure::Busy) << s.Line();
    EXPECT_EQ(s.path, dir / "tree\\held.txt");
    std::vector<Status> skipped;
    s = fs.CopyFolder(dir / "tree", dir / "kept going", nullptr, &skipped);
    EXPECT_TRUE(s.ok()) << s.Line();
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_EQ(skipped[0].path, dir / "tree\\held.txt");
    s = fs.DeleteFile(dir / "tree\\held.txt");
    EXPECT_EQ(s.failure(), Failure::Busy) << s.Line();
    EXPECT_EQ(s.path, dir / "tree\\held.txt");
    CloseHandle(held);

    const Items after = TreeOf(dir.path());
    EXPECT_EQ(after.count("whole"), 0u);
    EXPECT_FALSE(HoldsTemporaries(after));
    EXPECT_EQ(TreeOf(dir / "kept going"),
              (Items{{"free.txt", "free"}, {"inner", "folder"}, {"inner\\deep.txt", "deep"}}));
}

TEST(WindowsWritesTest, AFolderCopyIsTheWholeTreeWithItsTimes) {
    TempFolder dir;
    MakeFolder(dir / "tree");
    MakeFolder(dir / "tree\\a");
    MakeFolder(dir / "tree\\a\\b");
    WriteFile(dir / "tree\\a\\b\\c.txt", "c");
    WriteFile(dir / "tree\\top.txt", "top");
    MakeFolder(dir / "tree\\empty");
    WindowsFileSystem fs;
    ASSERT_TRUE(fs.OpenRoots({dir.path()}).ok());
    ASSERT_TRUE(fs.SetFolderTime(dir / "tree\\a", kSeconds, 0).ok());
    Replacing nothing;
    Status s = fs.CopyFolder(dir / "tree", dir / "copy", &nothing, nullptr);
    ASSERT_TRUE(s.ok()) << s.Line();
    EXPECT_EQ(TreeOf(dir / "copy"), TreeOf(dir / "tree"));
    EXPECT_EQ(StepsAt(dir / "copy\\a"), StepsAt(dir / "tree\\a"));
    EXPECT_EQ(StepsAt(dir / "copy\\a\\b\\c.txt"), kSteps);
    // Again, onto the copy that now stands there: someone else's folder.
    s = fs.CopyFolder(dir / "tree", dir / "copy", &nothing, nullptr);
    EXPECT_TRUE(s.changedSincePlan()) << s.Line();
    EXPECT_FALSE(HoldsTemporaries(TreeOf(dir.path())));
}

TEST(WindowsWritesTest, ADeletionKeepsWhatIsNotAsSaved) {
    TempFolder dir;
    for (const char* tree : {"tree", "saved"}) {
        MakeFolder(dir / tree);
        MakeFolder(dir / (std::string(tree) + "\\sub"));
        WriteFile(dir / (std::string(tree) + "\\sub\\same.txt"), "same");
        WriteFile(dir / (std::string(tree) + "\\ro.txt"), "ro");
    }
    SetFileAttributesW(LongPath(dir / "tree\\ro.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    WriteFile(dir / "tree\\sub\\written since.txt", "new");
    WindowsFileSystem fs;
    ASSERT_TRUE(fs.OpenRoots({dir.path()}).ok());
    DeleteTerms terms;
    terms.savedCopy = dir / "saved";
    Status s = fs.DeleteFolder(dir / "tree", terms);
    EXPECT_TRUE(s.changedSincePlan()) << s.Line();
    EXPECT_EQ(s.path, dir / "tree\\sub\\written since.txt");
    EXPECT_EQ(TreeOf(dir / "tree"), (Items{{"sub", "folder"}, {"sub\\written since.txt", "new"}}));

    s = fs.DeleteFolder(dir / "tree");
    EXPECT_TRUE(s.ok()) << s.Line();
    EXPECT_FALSE(fs.PathExists(dir / "tree"));
}

TEST(WindowsWritesTest, MovesAndSecondNamesReplaceNothing) {
    TempFolder dir;
    WriteFile(dir / "a", "a");
    WriteFile(dir / "b", "b");
    MakeFolder(dir / "folder");
    WriteFile(dir / "folder\\inside", "i");
    WindowsFileSystem fs;
    ASSERT_TRUE(fs.OpenRoots({dir.path()}).ok());
    Status s = fs.MoveItem(dir / "a", dir / "b");
    EXPECT_EQ(s.failure(), Failure::Exists) << s.Line();
    EXPECT_EQ(s.path, dir / "b");
    s = fs.HardLink(dir / "a", dir / "b");
    EXPECT_EQ(s.failure(), Failure::Exists) << s.Line();
    EXPECT_TRUE(fs.MoveItem(dir / "folder", dir / "moved").ok());
    EXPECT_TRUE(fs.MoveItem(dir / "a", dir / "moved\\a").ok());
    s = fs.HardLink(dir / "b", dir / "moved\\b too");
    ASSERT_TRUE(s.ok()) << s.Line();
    EXPECT_EQ(fs.StateOf(dir / "b").value.links, 2u);
    EXPECT_EQ(TreeOf(dir.path()), (Items{{"b", "b"},
                                         {"moved", "folder"},
                                         {"moved\\a", "a"},
                                         {"moved\\b too", "b"},
                                         {"moved\\inside", "i"}}));
    // Outside the open roots nothing is changed.
    TempFolder other;
    s = fs.CopyFile(dir / "b", other / "b");
    EXPECT_EQ(s.failure(), Failure::Access) << s.Line();
    EXPECT_TRUE(TreeOf(other.path()).empty());
}

// A Backup with backups on, then its undo, as the command line does them:
// the target is the source's image, what it replaced or deleted is in the
// backup folder, and the undo gives the target back as it was.
TEST(WindowsWritesTest, ABackupRunAndItsUndo) {
    TempFolder dir;
    const std::string source = dir / "source", target = dir / "target", backups = dir / "bk";
    MakeFolder(source);
    MakeFolder(target);
    MakeFolder(source + "\\new folder");
    WriteFile(source + "\\new folder\\inside.txt", "inside");
    WriteFile(source + "\\new.txt", "new");
    WriteFile(source + "\\changed.txt", "newer", kSteps + 20000000);
    WriteFile(target + "\\changed.txt", "older");
    WriteFile(target + "\\extra.txt", "extra");
    const Items before = TreeOf(target);

    WindowsFileSystem fs;
    testing::CollectingReporter reporter;
    testing::StringLogSink log;
    testing::StringJournalSink journal;
    Workspace ws(fs, reporter);
    ws.SetBackupFolder(backups);
    ws.SetProfiles({ProfileFromLine("|" + source + "| => |" + target + "|" + std::string(50, ' ') +
                                    "|0000|")});
    ASSERT_TRUE(ws.BuildPlan({0}).empty());
    ASSERT_EQ(ws.plan().size(), 4u);
    testing::RecordingProgress progress;
    const RunOutcome outcome = ws.Run(log, progress, {true, false}, &journal);
    for (const ErrorReport& r : reporter.reports)
        ADD_FAILURE() << r.description;
    EXPECT_EQ(outcome.started, 4u);
    EXPECT_EQ(TreeOf(target), TreeOf(source));
    const Items saved = TreeOf(backups);
    std::multiset<std::string> contents;
    for (const auto& [path, what] : saved)
        if (what != "folder") contents.insert(what);
    EXPECT_EQ(contents, (std::multiset<std::string>{"extra", "older"}));

    const std::vector<LogRecord> records = ReadLogRecords(log.file);
    ASSERT_FALSE(records.empty());
    const RunToUndo run = RunOfRecord(records.back(), ReadJournal(journal.text));
    ASSERT_TRUE(run.fromJournal);
    const UndoPlan plan = PlanUndo(fs, run);
    ASSERT_TRUE(OpenAndLockForUndo(fs, run, false).ok());
    testing::StringJournalSink undoJournal;
    JournalRecorder recorder(undoJournal, fs, plan.backupFolder);
    RunRecorder record(log, reporter, plan.backupFolder, &recorder);
    ObserverList observers({&record, &recorder});
    const UndoOutcome undone = CarryOutUndo(fs, reporter, plan, run, observers);
    record.Finish(undone.run);
    fs.CloseRoots();
    for (const ErrorReport& r : reporter.reports)
        ADD_FAILURE() << r.description;
    EXPECT_TRUE(undone.cannot.empty());
    EXPECT_EQ(TreeOf(target), before);
    EXPECT_FALSE(HoldsTemporaries(TreeOf(dir.path())));
}

}  // namespace
}  // namespace twinmere
