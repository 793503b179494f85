// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/pair_run_fixture.h"
#include "common/test_support.h"
#include "engine/backup_names.h"
#include "engine/execute.h"
#include "engine/workspace.h"
#include "model/exclude_patterns.h"
#include "platform/posix_file_system.h"

namespace twinmere {
namespace {

using testing::CollectingReporter;
using testing::Exists;
using testing::MakeFolder;
using testing::MakeLink;
using testing::MtimeOf;
using testing::PairLine;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Makes the n-th call (from 1) of one operation fail, as a full or failing
// disk would; can also refuse every move and hard link, as where the backup
// folder lies on another file system, and fill a disk for the copies made
// below one folder.
class FailingFs : public PosixFileSystem {
public:
    enum class Op { None, CopyFile, CopyFolder, DeleteFile, DeleteFolder, MoveItem, HardLink };
    Op failOp = Op::None;
    int failAt = 0;
    std::string failInto;  // when set, only calls whose destination starts with it count
    bool refuseMoves = false;
    // When set, writing the bytes of a copy made below it fails, as on a full disk.
    std::string fullBelow;

    Status CopyFile(const std::string& s, const std::string& d,
                    const Replacing* replacing) override {
        if (Count(Op::CopyFile, d)) return Fail();
        Filling filling(*this, d);
        return PosixFileSystem::CopyFile(s, d, replacing);
    }
    Status CopyFolder(const std::string& s, const std::string& d, const Replacing* replacing,
                      std::vector<Status>* skipped) override {
        if (Count(Op::CopyFolder, d)) return Fail();
        Filling filling(*this, d);
        return PosixFileSystem::CopyFolder(s, d, replacing, skipped);
    }
    Status DeleteFile(const std::string& p) override {
        return Count(Op::DeleteFile, p) ? Fail() : PosixFileSystem::DeleteFile(p);
    }
    Status DeleteFolder(const std::string& p, const DeleteTerms& terms) override {
        return Count(Op::DeleteFolder, p) ? Fail() : PosixFileSystem::DeleteFolder(p, terms);
    }
    Status MoveItem(const std::string& s, const std::string& d) override {
        if (refuseMoves) return Status::FromErrno(EXDEV, s);
        return Count(Op::MoveItem, d) ? Fail() : PosixFileSystem::MoveItem(s, d);
    }
    Status HardLink(const std::string& s, const std::string& d) override {
        if (refuseMoves) return Status::FromErrno(EXDEV, s);
        return Count(Op::HardLink, d) ? Fail() : PosixFileSystem::HardLink(s, d);
    }

protected:
    ssize_t CopyChunk(int in, int out, std::size_t most, bool& reading) override {
        if (!full_) return PosixFileSystem::CopyChunk(in, out, most, reading);
        reading = false;
        errno = ENOSPC;
        return -1;
    }

private:
    // While a copy into `fullBelow` lasts, its bytes find the disk full.
    struct Filling {
        Filling(FailingFs& fs, const std::string& destination) : fs_(fs) {
            fs_.full_ = !fs_.fullBelow.empty() && destination.starts_with(fs_.fullBelow);
        }
        ~Filling() { fs_.full_ = false; }
        FailingFs& fs_;
    };
    bool full_ = false;

    bool Count(Op op, const std::string& path) {
        if (op != failOp || (!failInto.empty() && path.rfind(failInto, 0) != 0)) return false;
        return ++calls_ == failAt;
    }
    static Status Fail() { return Status::FromErrno(ENOSPC); }
    int calls_ = 0;
};

class ExecuteTest : public testing::PairRunFixture<FailingFs> {};

TEST_F(ExecuteTest, BackupRunMakesTargetAMirrorThatPlansNothingMore) {
    WriteFile(S + "/a.txt", "new a", 2000);
    WriteFile(S + "/sub/deep/b.txt", "b", 3000);
    WriteFile(S + "/common/c.txt", "c", 4000);
    WriteFile(T + "/common/c.txt", "old c", 1000);
    WriteFile(T + "/common/gone.txt", "gone", 1000);
    WriteFile(T + "/extra/e.txt", "e", 1000);
    BuildFor("0000");
    EXPECT_EQ(Run(), 5u);
    EXPECT_TRUE(reporter.reports.empty());
    EXPECT_EQ(ReadFile(T + "/common/c.txt"), "c");
    EXPECT_EQ(MtimeOf(T + "/sub/deep/b.txt"), 3000);
    EXPECT_FALSE(Exists(T + "/extra"));
    // Everything deleted or overwritten is in the backup folder, whole.
    EXPECT_EQ(ReadFile(B + "c.txt"), "old c");
    EXPECT_EQ(ReadFile(B + "gone.txt"), "gone");
    EXPECT_EQ(ReadFile(B + "extra/e.txt"), "e");
    BuildFor("0000");
    EXPECT_EQ(plan.size(), 0u);
}

TEST_F(ExecuteTest, SynchronizeRunLeavesNothingToDo) {
    WriteFile(S + "/a.txt", "a", 2000);
    WriteFile(T + "/b.txt", "b", 2000);
    WriteFile(S + "/c.txt", "newer", 3000);
    WriteFile(T + "/c.txt", "older", 1000);
    MakeFolder(T + "/only-target/x");
    BuildFor("1101");
    Run();
    EXPECT_EQ(ReadFile(S + "/b.txt"), "b");
    EXPECT_EQ(ReadFile(T + "/c.txt"), "newer");
    EXPECT_TRUE(Exists(S + "/only-target/x"));
    BuildFor("1101");
    EXPECT_EQ(plan.size(), 0u);
}

TEST_F(ExecuteTest, LogHoldsEachEntryThenItsBackupLine) {
    WriteFile(S + "/f.txt", "source", 2000);
    WriteFile(T + "/f.txt", "old target", 1000);
    WriteFile(T + "/a.txt", "a");
    WriteFile(B + "a.txt", "earlier");
    WriteFile(B + "a(1).txt", "earlier");
    BuildFor("0000");
    Run();
    EXPECT_EQ(log, "\r\n|Delete File|   |" + T + "/a.txt|" + "\r\n|Backup|        |" + T +
                       "/a.txt| => |" + B + "a(2).txt|" + "\r\n|Overwrite File||" + S +
                       "/f.txt| => |" + T + "/f.txt|" + "\r\n|Backup|        |" + T +
                       "/f.txt| => |" + B + "f.txt|");
    // The overwrite saved the old target, not the source.
    EXPECT_EQ(ReadFile(B + "f.txt"), "old target");
    EXPECT_EQ(ReadFile(B + "a(2).txt"), "a");
    EXPECT_EQ(ReadFile(T + "/f.txt"), "source");
    EXPECT_EQ(progress.done, 2u);
    EXPECT_EQ(progress.yields, 2);
}

// On one file system a deleted item is moved into the backup folder whole
// (the same inode) and an overwritten file keeps its old inode under its
// backup name; where moves are refused the same run copies. Either way the
// log, the names and both trees come out the same.
TEST_F(ExecuteTest, BackupsMoveWhereTheyCanAndCopyElseWithTheSameOutcome) {
    struct Outcome {
        std::string log;
        std::map<std::string, std::string> target, backup;
    };
    auto inode = [](const std::string& path) {
        struct stat st;
        return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    std::vector<Outcome> outcomes;
    for (bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "moves refused" : "moves allowed");
        std::filesystem::remove_all(T);
        std::filesystem::remove_all(B);
        MakeFolder(B);
        WriteFile(S + "/f.txt", "source", 2000);
        WriteFile(T + "/f.txt", "old target", 1000);
        WriteFile(T + "/a.txt", "a");
        WriteFile(T + "/gone/deep/g.txt", "g");
        testing::MakeLink("../nowhere", T + "/gone/link");
        // Times of their own, so that the two rounds' trees agree whichever
        // second each was made in.
        for (const char* item : {"/gone/link", "/gone/deep", "/gone"})
            testing::SetMtime(T + item, 3000);
        WriteFile(B + "a.txt", "earlier");
        const ino_t folder = inode(T + "/gone"), file = inode(T + "/a.txt"),
                    old = inode(T + "/f.txt");
        disk.refuseMoves = refuse;
        BuildFor("0000");
        log.clear();
        EXPECT_EQ(Run(), 3u);
        EXPECT_TRUE(reporter.reports.empty());
        EXPECT_EQ(inode(B + "gone") == folder, !refuse);
        EXPECT_EQ(inode(B + "a(1).txt") == file, !refuse);
        EXPECT_EQ(inode(B + "f.txt") == old, !refuse);
        EXPECT_NE(inode(T + "/f.txt"), old);
        EXPECT_EQ(ReadFile(B + "f.txt"), "old target");
        EXPECT_EQ(ReadFile(T + "/f.txt"), "source");
        EXPECT_EQ(testing::ReadFile(B + "gone/deep/g.txt"), "g");
        outcomes.push_back({log, testing::FullSnapshot(T), testing::FullSnapshot(B)});
        // The two folders themselves have the time of the run that changed them.
        outcomes.back().target.erase(".");
        outcomes.back().backup.erase(".");
    }
    EXPECT_EQ(outcomes[0].log, outcomes[1].log);
    EXPECT_EQ(outcomes[0].target, outcomes[1].target);
    EXPECT_EQ(outcomes[0].backup, outcomes[1].backup);
    EXPECT_NE(outcomes[0].log.find("|Backup|        |" + T + "/gone| => |" + B + "gone|"),
              std::string::npos);
}

// A move's backup line comes just before the move, and only once the item is
// seen to be what the plan deletes: an item gone or changed in kind since
// the plan fails as a copy would, with no backup line.
// Between the plan and the act other programs go on writing: each step that
// deletes or replaces an item first checks that it is still what the plan
// saw, and leaves it alone otherwise, naming it; the rest of the run goes on
// (here the New File z.txt, planned after every other entry but Overwrite
// File).
TEST_F(ExecuteTest, WhatChangedSinceThePlanIsLeftAsItIsAndTheRestIsDone) {
    struct Case {
        std::string what;
        std::function<void()> layout;  // the two trees before the plan
        std::function<void()> change;  // what another program does after it
        std::string named;             // the path the failure names, below T
    };
    const Case cases[] = {
        {"folder to delete gone", [&] { WriteFile(T + "/old/o.txt", "o"); },
         [&] { std::filesystem::remove_all(T + "/old"); }, "/old"},
        {"folder to delete now a file", [&] { WriteFile(T + "/old/o.txt", "o"); },
         [&] {
             std::filesystem::remove_all(T + "/old");
             WriteFile(T + "/old", "a file now");
         },
         "/old"},
        {"folder to delete now a link", [&] { WriteFile(T + "/old/o.txt", "o"); },
         [&] {
             std::filesystem::remove_all(T + "/old");
             MakeLink(S, T + "/old");
         },
         "/old"},
        {"file to delete saved again", [&] { WriteFile(T + "/gone.txt", "draft", 1000); },
         [&] { WriteFile(T + "/gone.txt", "final", 5000); }, "/gone.txt"},
        {"file to delete replaced by a folder", [&] { WriteFile(T + "/gone.txt", "draft", 1000); },
         [&] {
             std::filesystem::remove(T + "/gone.txt");
             WriteFile(T + "/gone.txt/inside.txt", "mine");
         },
         "/gone.txt"},
        {"file to overwrite saved again",
         [&] {
             WriteFile(S + "/f.txt", "source", 3000);
             WriteFile(T + "/f.txt", "draft", 1000);
         },
         [&] { WriteFile(T + "/f.txt", "saved by the editor", 2000); }, "/f.txt"},
        {"new file's name taken", [&] { WriteFile(S + "/doc.txt", "source", 3000); },
         [&] { WriteFile(T + "/doc.txt", "saved meanwhile", 4000); }, "/doc.txt"},
        {"new file's name taken by a pipe", [&] { WriteFile(S + "/doc.txt", "source", 3000); },
         [&] { ASSERT_EQ(::mkfifo((T + "/doc.txt").c_str(), 0600), 0); }, "/doc.txt"},
        {"new folder's name taken", [&] { WriteFile(S + "/new/n.txt", "n", 3000); },
         [&] { WriteFile(T + "/new/n.txt", "someone else's", 4000); }, "/new"},
    };
    for (bool backup : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what + (backup ? ", with backups" : ", without"));
            std::filesystem::remove_all(S);
            std::filesystem::remove_all(T);
            std::filesystem::remove_all(B);
            MakeFolder(B);
            MakeFolder(T);
            c.layout();
            WriteFile(S + "/z.txt", "z", 3000);
            BuildFor("0000");
            c.change();
            auto before = testing::FullSnapshot(T);
            log.clear();
            CollectingReporter reports;
            testing::CarryOut(disk, reports, plan, progress, log, backup, B);
            ASSERT_EQ(reports.reports.size(), 1u);
            EXPECT_EQ(reports.reports[0].number, kChangedSincePlan);
            EXPECT_NE(reports.reports[0].description.find(": " + T + c.named), std::string::npos)
                << reports.reports[0].description;
            EXPECT_EQ(log.find("|Backup|"), std::string::npos);
            // Nothing of what changed was touched; only z.txt was added.
            auto after = testing::FullSnapshot(T);
            ASSERT_EQ(after.erase("z.txt"), 1u);
            after.erase(".");
            before.erase(".");
            EXPECT_EQ(after, before);
        }
    }
}

// A backup is a snapshot: a file to overwrite that has another name
// elsewhere is saved by a copy, so a later write through that other name
// leaves its backup as it was.
TEST_F(ExecuteTest, AFileWithOtherNamesIsBackedUpByACopy) {
    WriteFile(S + "/f.txt", "new", 2000);
    WriteFile(T + "/f.txt", "old", 1000);
    std::filesystem::create_hard_link(T + "/f.txt", dir / "elsewhere.txt");
    BuildFor("0000");
    Run();
    ASSERT_EQ(ReadFile(B + "f.txt"), "old");
    WriteFile(dir / "elsewhere.txt", "changed through the other name", 3000);
    EXPECT_EQ(ReadFile(B + "f.txt"), "old");
    EXPECT_EQ(ReadFile(T + "/f.txt"), "new");
}

TEST_F(ExecuteTest, BackupOffDeletesWithoutBackupLines) {
    WriteFile(T + "/a.txt", "a");
    MakeFolder(T + "/folder");
    BuildFor("0000");
    Run(false);
    EXPECT_FALSE(Exists(T + "/a.txt"));
    EXPECT_FALSE(Exists(T + "/folder"));
    EXPECT_EQ(log.find("|Backup|"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(B));
}

TEST_F(ExecuteTest, BackupNamesAvoidEveryExistingItem) {
    struct Case {
        std::vector<std::string> present;  // files in B ("/" at the end: a folder)
        std::string item;
        bool folder;
        std::string expected;
    };
    const Case cases[] = {
        {{}, "/x/report.doc", false, "report.doc"},
        {{"report.doc"}, "/x/report.doc", false, "report(1).doc"},
        {{"notes"}, "/x/notes", false, "notes(1)."},
        {{"photos.old/", "photos(1)/"}, "/x/photos.old", true, "photos(2)"},
        // A name taken by an item of the other kind is taken all the same.
        {{"photos/"}, "/x/photos", false, "photos(1)."},
        {{"data"}, "/x/data", true, "data(1)"},
        // A colliding name at the length limit is cut short to fit, whole characters only.
        {{std::string(250, 'a') + ".txt"},
         "/x/" + std::string(250, 'a') + ".txt",
         false,
         std::string(248, 'a') + "(1).txt"},
        {{"\xC3\xA9" + std::string(253, 'b')},
         "/x/\xC3\xA9" + std::string(253, 'b'),
         true,
         "\xC3\xA9" + std::string(250, 'b') + "(1)"},
    };
    for (const Case& c : cases) {
        TempDir bk;
        const std::string b = bk.path() + "/";
        for (const std::string& p : c.present) {
            if (p.back() == '/')
                MakeFolder(b + p);
            else
                WriteFile(b + p, "x");
        }
        std::string name =
            c.folder ? FolderBackupName(disk, b, c.item) : FileBackupName(disk, b, c.item);
        EXPECT_EQ(name, b + c.expected) << c.item;
    }
}

TEST_F(ExecuteTest, FailureOnTheThirdOfFiveEntriesStopsTheRun) {
    for (const char* name : {"1", "2", "3", "4", "5"})
        WriteFile(S + "/" + name + ".txt", name);
    BuildFor("0000");
    disk.failOp = FailingFs::Op::CopyFile;
    disk.failAt = 3;
    EXPECT_EQ(Run(), 3u);
    EXPECT_EQ(progress.done, 3u);
    ASSERT_EQ(reporter.reports.size(), 1u);
    EXPECT_EQ(reporter.reports[0].procedure, "TongBu");
    EXPECT_EQ(reporter.reports[0].number, ENOSPC);
    // New files are listed newest first: 5, 4, 3 (failed), 2, 1.
    EXPECT_TRUE(Exists(T + "/5.txt"));
    EXPECT_TRUE(Exists(T + "/4.txt"));
    EXPECT_FALSE(Exists(T + "/3.txt"));
    EXPECT_FALSE(Exists(T + "/2.txt"));
    EXPECT_NE(log.find(S + "/3.txt"), std::string::npos);
    EXPECT_EQ(log.find(S + "/2.txt"), std::string::npos);
}

// The plan deletes the folder, then the file, then overwrites o.txt; the
// first backup into B that fails stops the run with its item in place.
TEST_F(ExecuteTest, NothingIsDeletedOrOverwrittenWhenItsBackupFails) {
    struct Case {
        FailingFs::Op op;
        bool refuseMoves;  // backups are copies
        std::string survivor, content;
    };
    for (const Case& c : {Case{FailingFs::Op::CopyFolder, true, "folder/inner/i.txt", "inner"},
                          Case{FailingFs::Op::CopyFile, true, "a.txt", "keep me"},
                          Case{FailingFs::Op::MoveItem, false, "folder/inner/i.txt", "inner"},
                          Case{FailingFs::Op::HardLink, false, "o.txt", "old"}}) {
        std::filesystem::remove_all(T);
        std::filesystem::remove_all(B);
        MakeFolder(B);
        WriteFile(T + "/a.txt", "keep me");
        WriteFile(T + "/folder/inner/i.txt", "inner");
        WriteFile(S + "/o.txt", "new", 2000);
        WriteFile(T + "/o.txt", "old", 1000);
        FailingFs failing;
        failing.failOp = c.op;
        failing.failAt = 1;
        failing.failInto = B;
        failing.refuseMoves = c.refuseMoves;
        twinmere::Plan p;
        testing::BuildPlanInto(failing, reporter, {{PairLine(S, T, "0000"), true}}, B, p);
        p.TickAll();
        std::string runLog;
        CollectingReporter reports;
        testing::CarryOut(failing, reports, p, progress, runLog, true, B);
        EXPECT_EQ(reports.reports.size(), 1u) << c.survivor;
        EXPECT_EQ(ReadFile(T + "/" + c.survivor), c.content);
        EXPECT_EQ(ReadFile(T + "/o.txt"), "old");
    }
}

TEST_F(ExecuteTest, EmptyPathEntryIsCountedAndLoggedButDoesNothing) {
    plan.InsertAt(0, {ActionKind::DeleteFile, "", "", true});
    Run();
    EXPECT_EQ(progress.done, 1u);
    EXPECT_EQ(log, "\r\n|Delete File|   ||");
    EXPECT_TRUE(reporter.reports.empty());
}

TEST_F(ExecuteTest, UntickedEntriesAreLeftUndone) {
    WriteFile(S + "/a.txt", "a");
    WriteFile(S + "/b.txt", "b");
    BuildFor("0000");
    plan.SetTicked(0, false);  // b.txt, found last, stands first
    Run();
    EXPECT_FALSE(Exists(T + "/b.txt"));
    EXPECT_TRUE(Exists(T + "/a.txt"));
    EXPECT_EQ(progress.done, 1u);
}

TEST_F(ExecuteTest, LinksAreCopiedAndDeletedAsLinks) {
    WriteFile(dir / "outside/precious.txt", "precious");
    MakeLink(dir / "outside", S + "/to-outside");
    MakeLink(dir / "outside", T + "/stale-link");
    MakeFolder(T + "/old");
    MakeLink(dir / "outside", T + "/old/inner-link");
    BuildFor("0000");
    Run();
    EXPECT_TRUE(std::filesystem::is_symlink(T + "/to-outside"));
    EXPECT_EQ(std::filesystem::read_symlink(T + "/to-outside"), dir / "outside");
    EXPECT_FALSE(Exists(T + "/stale-link"));
    EXPECT_FALSE(Exists(T + "/old"));
    EXPECT_TRUE(std::filesystem::is_symlink(B + "stale-link"));
    EXPECT_TRUE(std::filesystem::is_symlink(B + "old/inner-link"));
    EXPECT_EQ(ReadFile(dir / "outside/precious.txt"), "precious");
}

// A write that fails half-way (the file-size limit stands in for a full disk)
// leaves the old target whole and no temporary behind.
TEST_F(ExecuteTest, OverwriteThatFailsHalfWayKeepsTheOldFile) {
    WriteFile(S + "/big.bin", std::string(1 << 20, 'n'), 2000);
    WriteFile(T + "/big.bin", "the old content", 1000);
    BuildFor("0000");
    struct rlimit old;
    ::getrlimit(RLIMIT_FSIZE, &old);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = {64 * 1024, old.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &small);
    Run(false);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_EQ(reporter.reports.size(), 1u);
    EXPECT_EQ(reporter.reports[0].number, EFBIG);
    EXPECT_EQ(ReadFile(T + "/big.bin"), "the old content");
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(T))
        names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"big.bin"});
}

TEST_F(ExecuteTest, CopiesKeepPermissionBits) {
    WriteFile(S + "/script.sh", "#!/bin/sh\n");
    std::filesystem::permissions(S + "/script.sh", std::filesystem::perms(0750));
    MakeFolder(S + "/ro");
    WriteFile(S + "/ro/f.txt", "x");
    std::filesystem::permissions(S + "/ro", std::filesystem::perms(0555));
    BuildFor("0000");
    Run();
    EXPECT_EQ(std::filesystem::status(T + "/script.sh").permissions(),
              std::filesystem::perms(0750));
    EXPECT_EQ(std::filesystem::status(T + "/ro").permissions(), std::filesystem::perms(0555));
    EXPECT_EQ(ReadFile(T + "/ro/f.txt"), "x");
}

// A failure names the item that really failed, and what the run was doing
// there and on which side: the source file that could not be read (not the
// copy it was to become), the item in the backup folder that could not be
// written, the file deep inside a folder copy (not the folder).
TEST(FailurePathTest, EachFailureNamesTheItemThatFailedAndWhatWasDone) {
    using std::filesystem::perms;
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::int64_t>> files;  // below the temporary folder
        std::string locked;                                       // given `mode` for the run
        perms mode;             // none: unreadable; read and search only: read-only
        std::string fullBelow;  // the copies made below it find the disk full
        bool refuseMoves;       // backups are copies, as onto another file system
        std::string named;      // the path the failure names
        std::string doing;
        int number;
    };
    const perms readOnly = perms::owner_read | perms::owner_exec;
    const std::vector<Case> cases = {
        {"an unreadable new file",
         {{"s/f3.txt", 2000}},
         "s/f3.txt",
         perms::none,
         "",
         false,
         "s/f3.txt",
         "reading a source file",
         EACCES},
        {"an unreadable newer file over an older one",
         {{"s/f.txt", 2000}, {"t/f.txt", 1000}},
         "s/f.txt",
         perms::none,
         "",
         false,
         "s/f.txt",
         "reading a source file",
         EACCES},
        {"an unreadable file deep in a new folder",
         {{"s/photos/a.jpg", 2000}, {"s/photos/2020/june/locked.jpg", 2000}},
         "s/photos/2020/june/locked.jpg",
         perms::none,
         "",
         false,
         "s/photos/2020/june/locked.jpg",
         "reading a source file",
         EACCES},
        {"a full target deep in a new folder",
         {{"s/photos/2020/june/x.jpg", 2000}},
         "",
         perms::none,
         "t",
         false,
         "t/photos/2020/june/x.jpg",
         "writing into the target",
         ENOSPC},
        {"a full backup disk for a deleted file",
         {{"t/old.txt", 1000}},
         "",
         perms::none,
         "bk",
         true,
         "bk/old.txt",
         "saving into the backup folder",
         ENOSPC},
        {"a full backup disk for an overwritten file",
         {{"s/f.txt", 2000}, {"t/f.txt", 1000}},
         "",
         perms::none,
         "bk",
         true,
         "bk/f.txt",
         "saving into the backup folder",
         ENOSPC},
        {"a full backup disk deep in a deleted folder",
         {{"t/gone/x/y.txt", 1000}},
         "",
         perms::none,
         "bk",
         true,
         "bk/gone/x/y.txt",
         "saving into the backup folder",
         ENOSPC},
        {"a read-only backup folder for a file moved there",
         {{"t/old.txt", 1000}},
         "bk",
         readOnly,
         "",
         false,
         "bk/old.txt",
         "saving into the backup folder",
         EACCES},
        {"an unreadable file to delete, saved by a copy",
         {{"t/secret.txt", 1000}},
         "t/secret.txt",
         perms::none,
         "",
         true,
         "t/secret.txt",
         "reading from the target",
         EACCES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string S = dir / "s", T = dir / "t", B = dir / "bk/";
        MakeFolder(S);
        MakeFolder(T);
        MakeFolder(B);
        for (const auto& [file, mtime] : c.files)
            WriteFile(dir / file, "content of " + file, mtime);
        FailingFs disk;
        disk.refuseMoves = c.refuseMoves;
        if (!c.fullBelow.empty()) disk.fullBelow = dir / c.fullBelow;
        CollectingReporter reporter;
        Plan plan;
        testing::BuildPlanInto(disk, reporter, {{PairLine(S, T, "0000"), true}}, B, plan);
        plan.TickAll();
        ASSERT_TRUE(reporter.reports.empty());
        if (!c.locked.empty()) std::filesystem::permissions(dir / c.locked, c.mode);
        RunChoices choices;
        choices.backupFolder = B;
        testing::RecordingProgress progress;
        RunOutcome outcome;
        {
            testing::WithoutRootOverrides asAUser;
            outcome = CarryOutPlan(disk, reporter, plan, progress, choices);
        }
        if (!c.locked.empty()) std::filesystem::permissions(dir / c.locked, perms::owner_all);
        ASSERT_EQ(outcome.failures.size(), 1u);
        const Status& failed = outcome.failures[0].status;
        EXPECT_EQ(failed.number, c.number);
        EXPECT_EQ(failed.path, dir / c.named);
        EXPECT_EQ(failed.doing, c.doing);
        EXPECT_EQ(failed.Line(), c.doing + ": " + (dir / c.named) + ": " + std::strerror(c.number));
        ASSERT_EQ(reporter.reports.size(), 1u);
        EXPECT_EQ(reporter.reports[0].description, failed.Describe());
        // The failure came before anything of the user's was replaced or
        // removed: each item stands as it was.
        for (const auto& [file, mtime] : c.files)
            EXPECT_EQ(ReadFile(dir / file), "content of " + file) << file;
    }
}

// A new folder some of whose items cannot be read, copied whole or, where a
// pattern leaves something in it out, item by item. Under keep-going it is
// put in place with all the rest, and each item left out is a failure of its
// own that names it; without, the first such item stops the run and no part
// of the folder is left in the target.
TEST(FailurePathTest, KeepGoingCopiesANewFolderAllButWhatCannotBeRead) {
    for (const std::string pattern : {"", "*.tmp"}) {
        for (const bool keepGoing : {true, false}) {
            SCOPED_TRACE((keepGoing ? "keep going" : "stop") + std::string(", leaving out '") +
                         pattern + "'");
            TempDir dir;
            const std::string S = dir / "s", T = dir / "t", B = dir / "bk/";
            MakeFolder(T);
            MakeFolder(B);
            for (const char* file : {"a.jpg", "locked.jpg", "scratch.tmp", "2020/b.jpg",
                                     "2020/locked.jpg", "private/c.jpg", "private/d.jpg"})
                WriteFile(S + "/photos/" + file, file, 2000);
            WriteFile(S + "/z.txt", "z", 2000);
            PosixFileSystem disk;
            CollectingReporter reporter;
            Workspace ws(disk, reporter);
            ws.SetBackupFolder(B);
            ExcludePatterns patterns;
            if (!pattern.empty()) {
                ASSERT_EQ(patterns.Add(pattern), "");
            }
            ws.SetExcludePatterns(patterns);
            testing::BuildPlanFromLines(ws, {{PairLine(S, T, "0000"), true}});
            ASSERT_EQ(ws.plan().size(), 2u);
            const std::vector<std::pair<std::string, std::string>> unreadable = {
                {S + "/photos/2020/locked.jpg", "reading a source file"},
                {S + "/photos/locked.jpg", "reading a source file"},
                {S + "/photos/private", "reading a source folder"}};
            for (const auto& [item, doing] : unreadable)
                std::filesystem::permissions(item, {});
            testing::StringLogSink log;
            RunObserver quiet;
            RunOutcome outcome;
            {
                testing::WithoutRootOverrides asAUser;
                outcome = ws.Run(log, quiet, {true, keepGoing});
            }
            for (const auto& [item, doing] : unreadable)
                std::filesystem::permissions(item, std::filesystem::perms::owner_all);
            std::vector<std::pair<std::string, std::string>> named;
            for (const EntryFailure& f : outcome.failures) {
                named.emplace_back(f.status.path, f.status.doing);
                EXPECT_EQ(f.status.number, EACCES);
                EXPECT_EQ(f.text, outcome.failures[0].text);
            }
            EXPECT_EQ(reporter.reports.size(), outcome.failures.size());
            EXPECT_EQ(outcome.started - outcome.done, 1u);  // the folder's entry failed
            // What stands in the target: all of the folder that could be
            // read, less what the pattern leaves out; no temporary.
            std::vector<std::string> expected;
            if (keepGoing) {
                std::sort(named.begin(), named.end());
                EXPECT_EQ(named, unreadable);
                EXPECT_EQ(ReadFile(T + "/photos/a.jpg"), "a.jpg");
                EXPECT_EQ(ReadFile(T + "/photos/2020/b.jpg"), "2020/b.jpg");
                EXPECT_EQ(ReadFile(T + "/z.txt"), "z");
                expected = {"/photos", "/photos/2020", "/photos/2020/b.jpg", "/photos/a.jpg",
                            "/z.txt"};
                if (pattern.empty()) expected.push_back("/photos/scratch.tmp");
            } else {
                EXPECT_EQ(named, decltype(named){unreadable[0]});
            }
            std::vector<std::string> found;
            for (const auto& e : std::filesystem::recursive_directory_iterator(T))
                found.push_back(e.path().string().substr(T.size()));
            std::sort(found.begin(), found.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(found, expected);
        }
    }
}

}  // namespace
}  // namespace twinmere
