// SPDX-License-Identifier: GPL-3.0-or-later
// What the Windows file system changes on a real disk (a Wine drive in CI):
// copies that take their place only whole and only over what the plan saw,
// deletions that keep what changed since, moves and second names that
// replace nothing, and a run with its undo carried out through it.

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/faulty_disk.h"
#include "common/random_trees.h"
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

// The deletion of a folder is written above the seam, so a wrapper over it
// reaches every listing and removal inside the tree: each in turn fails or
// loses its item first. A failure stops the deletion naming the very item
// that failed, which is still there; a vanished file is no failure.
TEST(WindowsWritesTest, AFaultInsideAFolderDeletionNamesItsItem) {
    using Op = testing::FaultyDisk::Op;
    auto lay = [](const std::string& tree) {
        MakeFolder(tree);
        MakeFolder(tree + "\\sub");
        for (const char* file : {"a.txt", "d.txt", "sub\\b.txt", "sub\\c.txt"})
            WriteFile(tree + "\\" + file, file);
    };
    TempFolder dir;
    const std::string tree = dir / "tree";
    WindowsFileSystem fs;
    ASSERT_TRUE(fs.OpenRoots({dir.path()}).ok());
    lay(tree);
    testing::FaultyDisk counting(fs);
    ASSERT_TRUE(counting.DeleteFolder(tree).ok());
    ASSERT_EQ(counting.Calls(Op::ListFolder), 2);
    ASSERT_EQ(counting.Calls(Op::DeleteFile), 4);
    for (Op op : {Op::ListFolder, Op::DeleteFile})
        for (int error : {EACCES, testing::FaultyDisk::kVanish})
            for (int position = 1; position <= counting.Calls(op); ++position) {
                SCOPED_TRACE("op " + std::to_string(static_cast<int>(op)) + ", error " +
                             std::to_string(error) + ", call " + std::to_string(position));
                lay(tree);
                testing::FaultyDisk faulty(fs);
                faulty.Arm(op, position, error);
                const Status s = faulty.DeleteFolder(tree);
                if (error == EACCES) {
                    EXPECT_EQ(s.failure(), Failure::Access) << s.Line();
                    EXPECT_TRUE(s.path == tree || s.path.starts_with(tree + "\\")) << s.Line();
                    // The file whose removal failed, or the folder whose listing did.
                    EXPECT_TRUE(op == Op::DeleteFile ? fs.FileExists(s.path)
                                                     : fs.FolderExists(s.path))
                        << s.Line();
                } else {
                    // A folder that vanished is no longer there to be listed.
                    EXPECT_TRUE(s.ok() ||
                                (s.failure() == Failure::NotFound && s.path == faulty.vanished()))
                        << s.Line();
                    EXPECT_TRUE(faulty.vanished().starts_with(tree)) << faulty.vanished();
                }
                const Status rest = fs.DeleteFolder(tree);
                EXPECT_TRUE(rest.ok() || rest.failure() == Failure::NotFound) << rest.Line();
                EXPECT_FALSE(fs.PathExists(tree));
            }
}

// A folder the deletion walks is held by its handle: moved away and
// replaced by another folder of its name, it is still the one listed and
// emptied, and the newcomer is left alone.
TEST(WindowsWritesTest, AHeldFolderIsTheOneOpenedWhereverItIsMoved) {
    TempFolder dir;
    MakeFolder(dir / "a");
    WriteFile(dir / "a\\x.txt", "x");
    WindowsFileSystem fs;
    ASSERT_TRUE(fs.OpenRoots({dir.path()}).ok());
    Result<std::unique_ptr<OpenFolder>> held = fs.OpenToWalk(dir / "a");
    ASSERT_TRUE(held.ok()) << held.status.Line();
    ASSERT_TRUE(MoveFileW(LongPath(dir / "a").c_str(), LongPath(dir / "b").c_str()));
    MakeFolder(dir / "a");
    WriteFile(dir / "a\\y.txt", "y");

    Result<std::vector<OpenFolder::Entry>> entries = held.value->Entries();
    ASSERT_TRUE(entries.ok()) << entries.status.Line();
    ASSERT_EQ(entries.value.size(), 1u);
    EXPECT_EQ(entries.value[0].name, "x.txt");
    EXPECT_EQ(held.value->StateOf("y.txt").value.kind, ItemState::Kind::None);
    // Windows removes by the handle. Wine keeps each handle's path and
    // refuses the removal through a folder moved since ("Invalid handle"):
    // then nothing at all is removed.
    const Status removed = held.value->Remove("x.txt");
    EXPECT_EQ(held.value->Remove("y.txt").failure(), Failure::NotFound);
    held.value.reset();
    Items expected{{"a", "folder"}, {"a\\y.txt", "y"}, {"b", "folder"}};
    if (!removed.ok()) expected["b\\x.txt"] = "x";
    EXPECT_EQ(TreeOf(dir.path()), expected) << removed.Line();
}

// A folder a run holds for an entry is reached through its own handle, not
// by its path again: after a folder above it is renamed and another takes
// the names, what lies right in the held folder is never the newcomer's.
// Windows finds the held folder's own item; Wine resolves a handle's names
// by the path it was opened by, and finds nothing. Once released, the path
// is walked from the root again.
TEST(WindowsWritesTest, WhatLiesInAHeldFolderIsReachedThroughItsHandle) {
    TempFolder dir;
    MakeFolder(dir / "a");
    MakeFolder(dir / "a\\b");
    WriteFile(dir / "a\\b\\y.txt", "y");
    WindowsFileSystem fs;
    ASSERT_TRUE(fs.OpenRoots({dir.path()}).ok());
    fs.HoldFolder(dir / "a\\b");
    ASSERT_TRUE(MoveFileW(LongPath(dir / "a").c_str(), LongPath(dir / "c").c_str()));
    MakeFolder(dir / "a");
    MakeFolder(dir / "a\\b");
    WriteFile(dir / "a\\b\\y.txt", "newcomer");
    for (const char* spelling : {"a\\b\\y.txt", "A\\B\\Y.TXT"}) {
        const Result<ItemState> seen = fs.StateOf(dir / spelling);
        EXPECT_TRUE(!seen.ok() || seen.value.kind == ItemState::Kind::None || seen.value.size == 1)
            << spelling << ": " << seen.value.size << " bytes";
    }
    fs.ReleaseFolders();
    EXPECT_EQ(fs.StateOf(dir / "a\\b\\y.txt").value.size, 8);
    EXPECT_EQ(fs.StateOf(dir / "c\\b\\y.txt").value.size, 1);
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
    // A read-only file's name removed keeps the attribute for its other name.
    SetFileAttributesW(LongPath(dir / "b").c_str(), FILE_ATTRIBUTE_READONLY);
    s = fs.DeleteFile(dir / "b");
    ASSERT_TRUE(s.ok()) << s.Line();
    EXPECT_EQ(TreeOf(dir / "moved")["b too"], "b (read-only)");
    // Outside the open roots nothing is changed.
    TempFolder other;
    s = fs.CopyFile(dir / "moved\\b too", other / "b");
    EXPECT_EQ(s.failure(), Failure::Access) << s.Line();
    EXPECT_TRUE(TreeOf(other.path()).empty());
}

// A pair of folders and a backup folder, with a run and its undo carried
// out as the command line does them, each with its log record and journal.
struct RunAndUndo {
    TempFolder dir;
    const std::string source = dir / "source", target = dir / "target", backups = dir / "bk";
    WindowsFileSystem fs;
    testing::CollectingReporter reporter;
    testing::StringLogSink log;
    std::vector<std::string> journals;  // of each run and undo, in order

    RunAndUndo() {
        MakeFolder(source);
        MakeFolder(target);
    }

    RunOutcome Run(const std::string& code, std::size_t* planned = nullptr,
                   FileSystem* on = nullptr) {
        Workspace ws(on ? *on : fs, reporter);
        ws.SetBackupFolder(backups);
        ws.SetFileComparison(FileComparison::Content);
        ws.SetProfiles({ProfileFromLine("|" + source + "| => |" + target + "|" +
                                        std::string(50, ' ') + "|" + code + "|")});
        EXPECT_TRUE(ws.BuildPlan({0}).empty());
        if (planned) *planned = ws.plan().size();
        testing::RecordingProgress progress;
        testing::StringJournalSink journal;
        RunOutcome outcome = ws.Run(log, progress, {true, true}, &journal);
        journals.push_back(journal.text);
        return outcome;
    }

    UndoOutcome Undo() {
        const std::vector<LogRecord> records = ReadLogRecords(log.file);
        EXPECT_FALSE(records.empty());
        if (records.empty()) return {};
        const RunToUndo run = RunOfRecord(records.back(), ReadJournal(journals.back()));
        EXPECT_TRUE(run.fromJournal);
        const UndoPlan plan = PlanUndo(fs, run);
        EXPECT_TRUE(OpenAndLockForUndo(fs, run, false).ok());
        testing::StringJournalSink undoJournal;
        JournalRecorder recorder(undoJournal, fs, plan.backupFolder);
        RunRecorder record(log, reporter, plan.backupFolder, &recorder);
        ObserverList observers({&record, &recorder});
        UndoOutcome undone = CarryOutUndo(fs, reporter, plan, run, observers);
        record.Finish(undone.run);
        fs.CloseRoots();
        journals.push_back(undoJournal.text);
        return undone;
    }

    // What every report said, one per line; empty when there was none.
    std::string Reports() const {
        std::string text;
        for (const ErrorReport& r : reporter.reports)
            text += r.description + "\n";
        return text;
    }
};

// A Backup with backups on, then its undo: the target is the source's
// image, what it replaced or deleted is in the backup folder, and the undo
// gives the target back as it was.
TEST(WindowsRunTest, ABackupRunAndItsUndo) {
    RunAndUndo pair;
    MakeFolder(pair.source + "\\new folder");
    WriteFile(pair.source + "\\new folder\\inside.txt", "inside");
    WriteFile(pair.source + "\\new.txt", "new");
    WriteFile(pair.source + "\\changed.txt", "newer", kSteps + 20000000);
    WriteFile(pair.target + "\\changed.txt", "older");
    WriteFile(pair.target + "\\extra.txt", "extra");
    const Items before = TreeOf(pair.target);

    std::size_t planned = 0;
    const RunOutcome outcome = pair.Run("0000", &planned);
    EXPECT_EQ(pair.Reports(), "");
    EXPECT_EQ(planned, 4u);
    EXPECT_EQ(outcome.started, 4u);
    EXPECT_EQ(TreeOf(pair.target), TreeOf(pair.source));
    std::multiset<std::string> saved;
    for (const auto& [path, what] : TreeOf(pair.backups))
        if (what != "folder") saved.insert(what);
    EXPECT_EQ(saved, (std::multiset<std::string>{"extra", "older"}));

    const UndoOutcome undone = pair.Undo();
    EXPECT_EQ(pair.Reports(), "");
    EXPECT_TRUE(undone.cannot.empty());
    EXPECT_EQ(TreeOf(pair.target), before);
    EXPECT_FALSE(HoldsTemporaries(TreeOf(pair.dir.path())));
}

// A file another program holds open without sharing stops only its own
// entry: a run that goes on past failures does all the rest and names it,
// and the next run, once it is let go, finishes the job.
TEST(WindowsRunTest, AFileOpenInAnotherProgramStopsOnlyItsEntry) {
    RunAndUndo pair;
    for (const char* name : {"a.txt", "held.txt", "z.txt"})
        WriteFile(pair.source + "\\" + name, name);
    MakeFolder(pair.source + "\\folder");
    WriteFile(pair.source + "\\folder\\held too.txt", "inside");
    const std::string held = pair.source + "\\held.txt";
    const std::string heldToo = pair.source + "\\folder\\held too.txt";
    std::vector<HANDLE> handles;
    for (const std::string& path : {held, heldToo})
        handles.push_back(CreateFileW(LongPath(path).c_str(), GENERIC_READ, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr));
    ASSERT_NE(handles[0], INVALID_HANDLE_VALUE);
    ASSERT_NE(handles[1], INVALID_HANDLE_VALUE);

    pair.Run("0000");
    EXPECT_EQ(TreeOf(pair.target),
              (Items{{"a.txt", "a.txt"}, {"folder", "folder"}, {"z.txt", "z.txt"}}));
    std::vector<std::string> named;
    for (const ErrorReport& r : pair.reporter.reports)
        named.push_back(r.description);
    ASSERT_EQ(named.size(), 2u) << pair.Reports();
    EXPECT_NE(named[0].find(heldToo), std::string::npos) << named[0];
    EXPECT_NE(named[1].find(held), std::string::npos) << named[1];

    for (HANDLE h : handles)
        CloseHandle(h);
    pair.reporter.reports.clear();
    pair.Run("0000");
    EXPECT_EQ(pair.Reports(), "");
    EXPECT_EQ(TreeOf(pair.target), TreeOf(pair.source));
}

// Lays out a random pair of trees below s and t: files of a few bytes and
// times, some read-only, folders on one side or both, up to three levels.
// No two names differ only in case, which Windows takes for one name.
void RandomPair(testing::Rng& rng, const std::string& s, const std::string& t, int depth = 0) {
    static const char* kNames[] = {"a", "b.txt", "c c", "d-1", "d.1", "\xc3\xbc", "zz"};
    static const std::int64_t kTimes[] = {kSteps, kSteps + 20000000, kSteps + 40000000};
    auto make = [&](const std::string& path, int kind) {
        if (kind == 1) {
            MakeFolder(path);
            if (rng.Below(2)) WriteFile(path + "\\inner", "x", kTimes[rng.Below(3)]);
        } else if (kind >= 2) {
            std::string content(rng.Below(4), 'x');
            for (char& c : content)
                c = rng.Below(2) ? 'y' : 'x';
            WriteFile(path, content, kTimes[rng.Below(3)]);
            if (rng.Below(6) == 0)
                SetFileAttributesW(LongPath(path).c_str(), FILE_ATTRIBUTE_READONLY);
        }
    };
    for (const char* name : kNames) {
        const int sk = static_cast<int>(rng.Below(5)), tk = static_cast<int>(rng.Below(5));
        if (depth < 2 && sk == 1 && tk == 1) {
            MakeFolder(s + "\\" + name);
            MakeFolder(t + "\\" + name);
            RandomPair(rng, s + "\\" + name, t + "\\" + name, depth + 1);
            continue;
        }
        make(s + "\\" + name, sk);
        make(t + "\\" + name, tk);
    }
}

// A link inside either tree (a junction on Windows; under Wine a link of
// the host's) is never followed by a run: not copied into, not deleted
// through. Backups go from the tree holding it and into it.
TEST(WindowsRunTest, ALinkInsideATreeIsNeverFollowed) {
    TempFolder made;
    const std::string base = TreeWithAFolderLink(made);
    if (base.empty()) GTEST_SKIP() << "no folder link can be made here";
    const std::string tree = base + "\\tree", secret = base + "\\elsewhere\\secret.txt";
    for (bool intoTheTree : {false, true}) {
        SCOPED_TRACE(intoTheTree ? "into the tree" : "from the tree");
        RunAndUndo pair;
        const std::string source = intoTheTree ? pair.source : tree;
        const std::string target = intoTheTree ? tree : pair.target;
        WriteFile(pair.source + "\\file.txt", "file");
        Workspace ws(pair.fs, pair.reporter);
        ws.SetBackupFolder(pair.backups);
        ws.SetProfiles({ProfileFromLine("|" + source + "| => |" + target + "|" +
                                        std::string(50, ' ') + "|0000|")});
        ASSERT_TRUE(ws.BuildPlan({0}).empty());
        testing::RecordingProgress progress;
        testing::StringJournalSink journal;
        ws.Run(pair.log, progress, {true, true}, &journal);
        EXPECT_EQ(ReadFile(secret), "not the tree's");
        EXPECT_EQ(TreeOf(base + "\\elsewhere"), (Items{{"secret.txt", "not the tree's"}}));
        // A link is not copied here yet; one that cannot be removed as
        // itself (Wine's) stays. The report names the link.
        if (!intoTheTree) {
            EXPECT_EQ(pair.reporter.reports.size(), 1u);
        }
        for (const ErrorReport& r : pair.reporter.reports)
            EXPECT_NE(r.description.find(tree + "\\link"), std::string::npos) << r.description;
        if (intoTheTree) {
            EXPECT_TRUE(pair.fs.DeleteFile(tree + "\\file.txt").ok());
        } else {
            EXPECT_EQ(TreeOf(pair.target), (Items{}));
        }
    }
}

// The contents of every file below root, counted.
std::multiset<std::string> Contents(const std::string& root) {
    std::multiset<std::string> out;
    for (const auto& [path, what] : TreeOf(root))
        if (what != "folder") out.insert(what.substr(0, what.find(" (read-only)")));
    return out;
}

// Random pairs under every option code: a Backup makes the target the
// source's image, the run's undo gives both trees back as they were with
// nothing lost and nothing left over, and undoing the undo gives the trees
// the run left. Some codes meet a folder and a file of one name, whose
// entries fail and are undone as far as they went.
TEST(WindowsRunTest, RandomTreesComeBackAfterTheRunsUndo) {
    for (int code = 0; code < 16; ++code) {
        std::string text;
        for (int k = 3; k >= 0; --k)
            text += (code >> k) & 1 ? '1' : '0';
        SCOPED_TRACE("code " + text);
        RunAndUndo pair;
        testing::Rng rng{static_cast<std::uint64_t>(code) * 7919 + 1};
        RandomPair(rng, pair.source, pair.target);
        const Items source = TreeOf(pair.source), target = TreeOf(pair.target);
        std::multiset<std::string> everything = Contents(pair.source);
        everything.merge(Contents(pair.target));

        std::size_t planned = 0;
        pair.Run(text, &planned);
        if (planned == 0) continue;  // nothing to do, nothing recorded
        if (text == "0000") {
            EXPECT_EQ(TreeOf(pair.target), source);
        }
        const Items sourceAfter = TreeOf(pair.source), targetAfter = TreeOf(pair.target);
        pair.Undo();
        EXPECT_EQ(TreeOf(pair.source), source);
        EXPECT_EQ(TreeOf(pair.target), target);
        std::multiset<std::string> kept = Contents(pair.source);
        kept.merge(Contents(pair.target));
        kept.merge(Contents(pair.backups));
        for (const std::string& c : everything)
            EXPECT_TRUE(kept.count(c)) << "content lost: '" << c << "'";
        EXPECT_FALSE(HoldsTemporaries(TreeOf(pair.dir.path())));

        pair.Undo();
        EXPECT_EQ(TreeOf(pair.source), sourceAfter);
        EXPECT_EQ(TreeOf(pair.target), targetAfter);
        for (const ErrorReport& r : pair.reporter.reports)
            EXPECT_EQ(r.procedure, "TongBu") << r.description << pair.log.file;
    }
}

// Every call of each operation a Backup with backups makes, failing in turn
// as a full disk, a refusal, another disk (for moves and second names) or an
// item vanishing just then would: nothing that stood in either tree is lost
// but what vanished, no temporary stays, every report names a path, and the
// next run without faults makes the target the source's image.
TEST(WindowsRunTest, AFaultAtAnyCallLosesNothing) {
    using Op = testing::FaultyDisk::Op;
    auto lay = [](RunAndUndo& pair) {
        MakeFolder(pair.source + "\\new folder");
        WriteFile(pair.source + "\\new folder\\a.txt", "a");
        WriteFile(pair.source + "\\new folder\\b.txt", "b");
        WriteFile(pair.source + "\\new.txt", "new");
        WriteFile(pair.source + "\\changed.txt", "newer", kSteps + 20000000);
        WriteFile(pair.target + "\\changed.txt", "older");
        WriteFile(pair.target + "\\extra.txt", "extra");
        MakeFolder(pair.target + "\\old folder");
        WriteFile(pair.target + "\\old folder\\x.txt", "x");
    };
    std::map<Op, int> calls;
    {
        RunAndUndo pair;
        lay(pair);
        testing::FaultyDisk counting(pair.fs);
        pair.Run("0000", nullptr, &counting);
        ASSERT_EQ(pair.Reports(), "");
        for (Op op : testing::FaultyDisk::kOps)
            calls[op] = counting.Calls(op);
    }
    int cases = 0;
    for (Op op : testing::FaultyDisk::kOps) {
        for (int error : {EACCES, ENOSPC, EXDEV, testing::FaultyDisk::kVanish}) {
            if (error == EXDEV && op != Op::MoveItem && op != Op::HardLink) continue;
            for (int position = 1; position <= calls[op]; ++position, ++cases) {
                SCOPED_TRACE("op " + std::to_string(static_cast<int>(op)) + ", error " +
                             std::to_string(error) + ", call " + std::to_string(position));
                RunAndUndo pair;
                lay(pair);
                const Items source = TreeOf(pair.source), target = TreeOf(pair.target);
                testing::FaultyDisk faulty(pair.fs);
                faulty.Arm(op, position, error);
                pair.Run("0000", nullptr, &faulty);

                std::multiset<std::string> kept = Contents(pair.source);
                kept.merge(Contents(pair.target));
                kept.merge(Contents(pair.backups));
                for (const auto& [side, items] :
                     {std::pair{pair.source, source}, std::pair{pair.target, target}})
                    for (const auto& [path, what] : items) {
                        const std::string full = side + "\\" + path;
                        const bool vanished = !faulty.vanished().empty() &&
                                              (full == faulty.vanished() ||
                                               full.starts_with(faulty.vanished() + "\\"));
                        if (what != "folder" && !vanished) {
                            EXPECT_TRUE(kept.count(what)) << "lost: " << full;
                        }
                    }
                EXPECT_FALSE(HoldsTemporaries(TreeOf(pair.dir.path())));
                for (const ErrorReport& r : pair.reporter.reports)
                    EXPECT_NE(r.description.find(pair.dir.path()), std::string::npos)
                        << r.description;
                if (error == EXDEV) {
                    EXPECT_EQ(pair.Reports(), "");
                }

                pair.reporter.reports.clear();
                pair.Run("0000");
                EXPECT_EQ(pair.Reports(), "");
                EXPECT_EQ(TreeOf(pair.target), TreeOf(pair.source));
            }
        }
    }
    EXPECT_GT(cases, 20);
    RecordProperty("fault_cases", cases);
}

}  // namespace
}  // namespace twinmere
