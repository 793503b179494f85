// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/undo.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/random_trees.h"
#include "common/test_support.h"
#include "engine/workspace.h"
#include "platform/posix_file_system.h"

namespace twinmere {
namespace {

namespace fs = std::filesystem;
using testing::CollectingReporter;
using testing::FullSnapshot;
using testing::MakeFolder;
using testing::PairLine;
using testing::ReadFile;
using testing::StringJournalSink;
using testing::StringLogSink;
using testing::TempDir;
using testing::WriteFile;

using Snapshot = std::map<std::string, std::string>;

// What differs between two snapshots, one line each; empty when they agree.
std::string Difference(const Snapshot& now, const Snapshot& wanted) {
    std::string out;
    for (const auto& [path, what] : wanted) {
        auto it = now.find(path);
        if (it == now.end())
            out += "\n  missing " + path + " (" + what + ")";
        else if (it->second != what)
            out += "\n  " + path + ": " + it->second + " instead of " + what;
    }
    for (const auto& [path, what] : now)
        if (!wanted.count(path)) out += "\n  extra " + path + " (" + what + ")";
    return out;
}

// The contents of every regular file below root, counted.
std::multiset<std::string> Contents(const std::string& root) {
    std::multiset<std::string> out;
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::end(it); ++it)
        if (it->is_regular_file() && !it->is_symlink()) out.insert(ReadFile(it->path()));
    return out;
}

// A pair of folders, a backup folder and a log, with runs and undos carried
// out as the command line does them (each with its record and journal).
class UndoTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string S = dir / "s", T = dir / "t", B = dir / "bk";
    PosixFileSystem disk;
    CollectingReporter reporter;
    StringLogSink log;
    std::vector<std::string> journals;  // each run's journal, in order

    void SetUp() override {
        MakeFolder(S);
        MakeFolder(T);
        MakeFolder(B);
    }

    // A run of S => T on `on` (the real disk unless given), its journal kept.
    FileComparison comparison = FileComparison::TimeAndSize;

    RunOutcome Run(const std::string& code, bool backup = true, FileSystem* on = nullptr,
                   bool keepGoing = true) {
        Workspace ws(on ? *on : disk, reporter);
        ws.SetBackupFolder(B);
        ws.SetFileComparison(comparison);
        testing::BuildPlanFromLines(ws, {{PairLine(S, T, code), true}});
        StringJournalSink journal;
        testing::RecordingProgress progress;
        RunOutcome outcome = ws.Run(log, progress, {backup, keepGoing}, &journal);
        journals.push_back(journal.text);
        return outcome;
    }

    // Undoes the last record of the log, with the journal of the run that wrote it.
    UndoOutcome Undo(bool force = false, UndoPlan* planned = nullptr) {
        const std::vector<LogRecord> records = ReadLogRecords(log.file);
        EXPECT_FALSE(records.empty());
        std::optional<Journal> journal = ReadJournal(journals.back());
        const RunToUndo run = RunOfRecord(records.back(), journal);
        EXPECT_TRUE(run.fromJournal);
        UndoPlan plan = PlanUndo(disk, run);
        if (planned) *planned = plan;
        if (plan.withoutBackups && !force) return {};
        StringJournalSink undoJournal;
        JournalRecorder recorder(undoJournal, disk, plan.backupFolder);
        RunRecorder record(log, reporter, plan.backupFolder, &recorder);
        ObserverList observers({&record, &recorder});
        UndoOutcome outcome = CarryOutUndo(disk, reporter, plan, run, observers);
        record.Finish(outcome.run);
        journals.push_back(undoJournal.text);
        return outcome;
    }
};

// Random pairs of trees under every option code, backups on: after the run
// and its undo both trees are as they were, and every byte the run or the
// undo took away is in the backup folder; undoing the undo gives the trees
// the run left.
TEST_F(UndoTest, RunThenUndoGivesBackBothTreesOnRandomTrees) {
    // One pair of trees per code here; TWINMERE_UNDO_SEEDS asks for more.
    const char* more = std::getenv("TWINMERE_UNDO_SEEDS");
    const int seeds = more ? std::atoi(more) : 1;
    for (int code = 0; code < 16; ++code) {
        std::string text;
        for (int k = 3; k >= 0; --k)
            text += (code >> k) & 1 ? '1' : '0';
        for (int seed = 1; seed <= seeds; ++seed) {
            SCOPED_TRACE("code " + text + " seed " + std::to_string(seed));
            for (const std::string& folder : {S, T, B}) {
                fs::remove_all(folder);
                MakeFolder(folder);
            }
            WriteFile(dir / "elsewhere/file", "x");
            testing::Rng rng{static_cast<std::uint64_t>(seed * 31 + code)};
            testing::TreeMaker(rng, dir / "elsewhere").Pair(S, T);
            // Items whose time and size cannot tell them apart: files with
            // other bytes (replaced when compared by content) and links
            // with other targets (always replaced).
            comparison = code % 2 ? FileComparison::Content : FileComparison::TimeAndSize;
            WriteFile(S + "/twin.txt", "source bytes", 1000);
            WriteFile(T + "/twin.txt", "target bytes", 1000);
            testing::MakeLink("source-target", S + "/twin-link");
            testing::MakeLink("target-target", T + "/twin-link");
            for (const std::string& link : {S + "/twin-link", T + "/twin-link"}) {
                const timespec times[2] = {{1000, 0}, {1000, 0}};
                ASSERT_EQ(::utimensat(AT_FDCWD, link.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
            }
            // And items alike but for their bits, whose bits the run changes.
            for (const std::string& side : {S, T}) {
                WriteFile(side + "/twin-bits/file", "same", 1000);
                ASSERT_EQ(::chmod((side + "/twin-bits/file").c_str(), side == S ? 0600 : 0644), 0);
                ASSERT_EQ(::chmod((side + "/twin-bits").c_str(), side == S ? 0700 : 0755), 0);
            }
            const Snapshot s0 = FullSnapshot(S), t0 = FullSnapshot(T);
            std::multiset<std::string> everything = Contents(S);
            for (const std::string& c : Contents(T))
                everything.insert(c);

            Run(text);
            const Snapshot s1 = FullSnapshot(S), t1 = FullSnapshot(T);
            UndoOutcome undone = Undo();
            EXPECT_TRUE(undone.cannot.empty()) << undone.cannot.front();
            EXPECT_EQ(Difference(FullSnapshot(S), s0), "");
            EXPECT_EQ(Difference(FullSnapshot(T), t0), "");
            // Nothing that stood in either tree at any time is lost.
            std::multiset<std::string> kept = Contents(S);
            for (const std::string& c : Contents(T))
                kept.insert(c);
            for (const std::string& c : Contents(B))
                kept.insert(c);
            for (const std::string& c : everything)
                EXPECT_TRUE(kept.count(c)) << "content lost: '" << c << "'";

            Undo();
            EXPECT_EQ(Difference(FullSnapshot(S), s1), "");
            EXPECT_EQ(Difference(FullSnapshot(T), t1), "");
        }
    }
    // Runs that fail their entries (a folder and a file of one name) are undone too.
    EXPECT_TRUE(std::all_of(reporter.reports.begin(), reporter.reports.end(),
                            [](const ErrorReport& r) { return r.procedure == "TongBu"; }));
}

// A folder the run added to got the source's time; undo gives it back its own.
TEST_F(UndoTest, AFolderTheRunGaveTheSourcesTimeGetsItsOwnBack) {
    WriteFile(S + "/d/new.txt", "new", 1000);
    MakeFolder(T + "/d");
    testing::SetMtime(S + "/d", 7000);
    testing::SetMtime(T + "/d", 8000);
    ASSERT_TRUE(Run("0000").finished());
    ASSERT_EQ(testing::MtimeOf(T + "/d"), 7000);
    UndoOutcome undone = Undo();
    EXPECT_TRUE(undone.cannot.empty()) << undone.cannot.front();
    EXPECT_FALSE(testing::Exists(T + "/d/new.txt"));
    EXPECT_EQ(testing::MtimeOf(T + "/d"), 8000);
}

// Undo of an attribute update gives the item back the extended attributes
// it had: a value changed back, one added taken away, one removed put back.
TEST_F(UndoTest, AnAttributeUpdateIsUndoneWithItsExtendedAttributes) {
    for (const std::string& side : {S, T})
        WriteFile(side + "/f.txt", "same", 1000);
    auto set = [](const std::string& path, const char* name, const char* value) {
        return ::lsetxattr(path.c_str(), name, value, std::strlen(value), 0) == 0;
    };
    if (!set(S + "/f.txt", "user.changed", "new"))
        GTEST_SKIP() << "the temporary folder keeps no user attributes";
    ASSERT_TRUE(set(S + "/f.txt", "user.added", "a"));
    ASSERT_TRUE(set(T + "/f.txt", "user.changed", "old"));
    ASSERT_TRUE(set(T + "/f.txt", "user.removed", "r\n\t\0"));
    const auto before = testing::XattrsOf(T + "/f.txt");
    comparison = FileComparison::Content;
    ASSERT_TRUE(Run("0000").finished());
    ASSERT_EQ(testing::XattrsOf(T + "/f.txt"), testing::XattrsOf(S + "/f.txt"));
    UndoOutcome undone = Undo();
    EXPECT_TRUE(undone.cannot.empty()) << undone.cannot.front();
    EXPECT_EQ(testing::XattrsOf(T + "/f.txt"), before);
}

TEST_F(UndoTest, WhatChangedAfterTheRunIsSavedOrReportedNeverLost) {
    WriteFile(S + "/made.txt", "from the source", 2000);
    WriteFile(S + "/folder/inner.txt", "i", 2000);
    WriteFile(T + "/deleted.txt", "the target's own", 1000);
    Run("0000");
    // After the run: the copy it made is edited, and a new folder takes the
    // place of the file it deleted.
    WriteFile(T + "/made.txt", "edited by hand", 3000);
    MakeFolder(T + "/deleted.txt");
    WriteFile(T + "/folder/added.txt", "added later");

    UndoOutcome undone = Undo();
    // The edited copy and the grown folder are saved, and the user is told.
    ASSERT_EQ(undone.notes.size(), 2u);
    EXPECT_NE(undone.notes[0].find(T + "/made.txt"), std::string::npos);
    EXPECT_NE(undone.notes[1].find(T + "/folder"), std::string::npos);
    EXPECT_FALSE(fs::exists(T + "/made.txt"));
    EXPECT_TRUE(Contents(B).count("edited by hand"));
    EXPECT_TRUE(Contents(B).count("added later"));
    // The deleted file's place is taken: it stays in the backup folder, named.
    ASSERT_EQ(undone.cannot.size(), 1u);
    EXPECT_NE(undone.cannot[0].find(T + "/deleted.txt"), std::string::npos);
    EXPECT_NE(undone.cannot[0].find(B + "/deleted.txt"), std::string::npos);
    EXPECT_EQ(ReadFile(B + "/deleted.txt"), "the target's own");
    EXPECT_TRUE(fs::is_directory(T + "/deleted.txt"));
    ASSERT_EQ(reporter.reports.size(), 1u);
    EXPECT_EQ(reporter.reports[0].procedure, "Undo");
}

TEST_F(UndoTest, ARunThatStoppedHalfWayIsUndoneAsFarAsItWent) {
    struct FailsThirdCopy : PosixFileSystem {
        int copies = 0;
        Status CopyFile(const std::string& s, const std::string& d,
                        const Replacing* replacing) override {
            if (++copies == 3) return Status::FromErrno(ENOSPC, d);
            return PosixFileSystem::CopyFile(s, d, replacing);
        }
    };
    for (const char* name : {"a", "b", "c", "d"})
        WriteFile(S + "/" + name + ".txt", name, 2000);
    WriteFile(T + "/old.txt", "old", 1000);
    const Snapshot t0 = FullSnapshot(T);
    FailsThirdCopy failing;
    const RunOutcome outcome = Run("0000", true, &failing, /*keepGoing=*/false);
    ASSERT_EQ(outcome.failures.size(), 1u);
    ASSERT_EQ(outcome.done, 2u);
    UndoOutcome undone = Undo();
    EXPECT_TRUE(undone.cannot.empty());
    EXPECT_EQ(FullSnapshot(T), t0);
}

// A move's backup line is written just before the move, so a move that
// failed (or a kill between the two) leaves a line, no copy and the item in
// place: undo leaves that item alone.
TEST_F(UndoTest, ABackupLineWhoseMoveNeverHappenedLeavesItsItemAlone) {
    struct FailsFirstMove : PosixFileSystem {
        int moves = 0;
        Status MoveItem(const std::string& s, const std::string& d) override {
            if (++moves == 1) return Status::FromErrno(EACCES, s);
            return PosixFileSystem::MoveItem(s, d);
        }
    };
    WriteFile(T + "/stays/inner.txt", "its move failed", 1000);
    WriteFile(T + "/moved.txt", "moved", 1000);
    WriteFile(S + "/made.txt", "m", 2000);
    const Snapshot t0 = FullSnapshot(T);
    FailsFirstMove failing;
    ASSERT_EQ(Run("0000", true, &failing).failures.size(), 1u);
    ASSERT_NE(log.file.find(BackupLine(T + "/stays", B + "/stays")), std::string::npos);
    ASSERT_FALSE(fs::exists(B + "/stays"));
    const LogRecord record = ReadLogRecords(log.file).back();
    const RunToUndo run = RunOfRecord(record, ReadJournal(journals.back()));
    for (const UndoStep& step : PlanUndo(disk, run).steps) {
        EXPECT_NE(step.entry.from, T + "/stays");
        EXPECT_NE(step.entry.to, T + "/stays");
    }
    UndoOutcome undone = Undo();
    EXPECT_TRUE(undone.cannot.empty());
    EXPECT_EQ(Difference(FullSnapshot(T), t0), "");
}

// A kill between the record's line of an Overwrite File and the journal's
// leaves an entry the journal never heard of, whose file was never touched:
// undo leaves it as it is and takes back the rest.
TEST_F(UndoTest, AnEntryKilledBeforeTheJournalHeardOfItIsLeftAlone) {
    WriteFile(S + "/made.txt", "m", 2000);
    WriteFile(T + "/o.txt", "old", 1000);
    const Snapshot t0 = FullSnapshot(T);
    Run("0000");
    ASSERT_TRUE(fs::exists(T + "/made.txt"));
    // The kill, as the run would have met it next.
    log.file +=
        EntryText(PlanEntry{ActionKind::OverwriteFile, S + "/o.txt", T + "/o.txt", true}) + "\r\n";
    WriteFile(S + "/o.txt", "new", 2000);
    UndoPlan planned;
    const UndoOutcome undone = Undo(false, &planned);
    EXPECT_FALSE(planned.withoutBackups);
    EXPECT_TRUE(planned.gone.empty());
    EXPECT_TRUE(undone.cannot.empty());
    EXPECT_EQ(Difference(FullSnapshot(T), t0), "");
}

// Undo acts on the journal alone, which keeps names as bytes; the log's
// text is for people. A record without its journal gives undo nothing to
// act on, and lines added to the log by hand (or a name holding a line
// break) are never taken for entries.
TEST_F(UndoTest, NothingReadFromTheLogsTextIsActedOn) {
    const std::string forged = "a\r\n|New File|      |thesis.odt| => |Documents|";
    WriteFile(S + "/" + forged, "a file with a hostile name", 2000);
    WriteFile(dir / "Documents/thesis.odt", "the user's thesis", 1000);
    Run("0000");
    ASSERT_EQ(ReadFile(T + "/" + forged), "a file with a hostile name");
    // The log shows the name in its visible form, on the entry's own line.
    EXPECT_EQ(log.file.find("\r\n|New File|      |thesis.odt|"), std::string::npos);
    EXPECT_NE(log.file.find("a<U+000D><U+000A>|New File|"), std::string::npos);
    // A line added by hand is not an entry of the run.
    log.file += "\r\n|Delete File|   |" + dir / "Documents/thesis.odt" + "|";
    const LogRecord record = ReadLogRecords(log.file).back();
    EXPECT_FALSE(RunOfRecord(record, std::nullopt).fromJournal);
    EXPECT_TRUE(RunOfRecord(record, std::nullopt).entries.empty());
    const UndoOutcome undone = Undo();
    EXPECT_TRUE(undone.cannot.empty());
    EXPECT_FALSE(fs::exists(T + "/" + forged));
    EXPECT_EQ(ReadFile(dir / "Documents/thesis.odt"), "the user's thesis");
    EXPECT_TRUE(Contents(B).count("a file with a hostile name"));
}

// A journal edited to name a path outside the run's folders is refused whole.
// A run without backups that deleted an item and made one of the other kind
// in its place: the deleted item is gone, and undo says so instead of taking
// the new item away and calling it done.
TEST_F(UndoTest, AnItemOfAnotherKindInADeletedItemsPlaceIsNoSignItWasKept) {
    for (bool fileBecameFolder : {true, false}) {
        SCOPED_TRACE(fileBecameFolder ? "file became folder" : "folder became file");
        for (const std::string& folder : {S, T, B}) {
            fs::remove_all(folder);
            MakeFolder(folder);
        }
        if (fileBecameFolder) {
            WriteFile(S + "/x/inner.txt", "new");
            WriteFile(T + "/x", "the old file");
        } else {
            WriteFile(S + "/x", "new");
            WriteFile(T + "/x/inner.txt", "the old folder's file");
        }
        Run("0000", /*backup=*/false);
        ASSERT_EQ(testing::Exists(T + "/x/inner.txt"), fileBecameFolder);
        const std::vector<LogRecord> records = ReadLogRecords(log.file);
        const UndoPlan plan =
            PlanUndo(disk, RunOfRecord(records.back(), ReadJournal(journals.back())));
        EXPECT_TRUE(plan.withoutBackups);
        ASSERT_EQ(plan.gone.size(), 1u);
        EXPECT_EQ(plan.gone[0], T + "/x: deleted without a backup copy");
        EXPECT_EQ(Undo().run.done, 0u);  // refused unless forced
    }
}

// Undo never takes away what stands in the target before it knows that the
// old file is there to take its place: with its backup copy changed or
// gone, the target keeps what the run left, and the copy is named.
TEST_F(UndoTest, ABackupCopyChangedOrGoneLeavesTheTargetAsItIs) {
    for (bool removed : {false, true}) {
        SCOPED_TRACE(removed ? "copy removed" : "copy changed");
        fs::remove_all(T);
        fs::remove_all(B);
        MakeFolder(T);
        MakeFolder(B);
        WriteFile(S + "/o.txt", "new", 2000);
        WriteFile(T + "/o.txt", "old", 1000);
        Run("0000");
        ASSERT_EQ(ReadFile(B + "/o.txt"), "old");
        if (removed)
            fs::remove(B + "/o.txt");
        else
            WriteFile(B + "/o.txt", "tampered", 1500);
        UndoPlan planned;
        Undo(false, &planned);
        EXPECT_EQ(ReadFile(T + "/o.txt"), "new");
        ASSERT_EQ(planned.cannot.size(), 1u);
        EXPECT_NE(planned.cannot[0].find(B + "/o.txt"), std::string::npos) << planned.cannot[0];
    }
}

TEST_F(UndoTest, ARunWithoutBackupsIsRefusedUnlessForced) {
    WriteFile(S + "/made.txt", "m", 2000);
    WriteFile(T + "/deleted.txt", "gone for good", 1000);
    Run("0000", /*backup=*/false);
    UndoPlan plan;
    Undo(false, &plan);
    EXPECT_TRUE(plan.withoutBackups);
    ASSERT_EQ(plan.gone.size(), 1u);
    EXPECT_EQ(plan.gone[0], T + "/deleted.txt: deleted without a backup copy");
    EXPECT_TRUE(fs::exists(T + "/made.txt"));  // nothing was done

    Undo(true);
    EXPECT_FALSE(fs::exists(T + "/made.txt"));
    EXPECT_EQ(ReadFile(B + "/made.txt"), "m");  // taken away, not lost
}

// With the backup folder on another file system (tmpfs), nothing can be moved
// in one rename: items go to and come back from the backup folder as copies,
// and the undo still gives back the tree as it was.
TEST_F(UndoTest, ABackupFolderOnAnotherFileSystemIsCopiedToAndFrom) {
    struct stat here, shm;
    if (::stat("/dev/shm", &shm) != 0 || ::stat(dir.path().c_str(), &here) != 0 ||
        here.st_dev == shm.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    char pattern[] = "/dev/shm/twinmere-undo-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    B = pattern;
    WriteFile(S + "/new.txt", "made", 2000);
    WriteFile(S + "/upd.txt", "newer", 2000);
    WriteFile(T + "/upd.txt", "older", 1000);
    WriteFile(T + "/gone/inner.txt", "the target's own", 1000);
    const Snapshot t0 = FullSnapshot(T);
    Run("0000");
    UndoOutcome undone = Undo();
    EXPECT_TRUE(undone.cannot.empty());
    EXPECT_EQ(Difference(FullSnapshot(T), t0), "");
    EXPECT_EQ(ReadFile(B + "/new.txt"), "made");  // saved, across the two file systems
    fs::remove_all(B);
}

}  // namespace
}  // namespace twinmere
