// SPDX-License-Identifier: GPL-3.0-or-later
// Runs at the edges: a folder on one side where the other has a file, trees
// that change between the plan and the run, leftovers of an interrupted copy,
// and every kind of name a Linux file system allows.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>

#include "common/pair_run_fixture.h"
#include "common/test_support.h"
#include "engine/execute.h"
#include "engine/workspace.h"
#include "platform/posix_file_system.h"
#include "reliability/faulty_file_system.h"
#include "reliability/reliability_support.h"

namespace twinmere::reliability {
namespace {

namespace fs = std::filesystem;
using testing::CollectingReporter;
using testing::Exists;
using testing::MakeFolder;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

class EdgeTest : public testing::PairRunFixture<PosixFileSystem> {};

// A folder in the source where the target has a file of that name, and the
// reverse: the run completes, the target mirrors the source, and what was
// replaced is whole in the backup folder.
TEST_F(EdgeTest, FolderAgainstFileEitherWayCompletesTheMirror) {
    for (bool backup : {true, false}) {
        fs::remove_all(S);
        fs::remove_all(T);
        fs::remove_all(B);
        MakeFolder(B);
        log.clear();
        progress = {};
        WriteFile(S + "/x/inner.txt", "a folder in the source", 2000);
        WriteFile(T + "/x", "a file in the target", 1000);
        WriteFile(S + "/y", "a file in the source", 2000);
        WriteFile(T + "/y/inner.txt", "a folder in the target", 1000);
        BuildFor();
        ASSERT_EQ(plan.size(), 4u);
        EXPECT_EQ(Run(backup), 4u);
        EXPECT_TRUE(reporter.reports.empty());
        EXPECT_EQ(Snapshot(T), Snapshot(S));
        EXPECT_EQ(progress.done, 4u);
        if (backup) {
            EXPECT_EQ(ReadFile(B + "x"), "a file in the target");
            EXPECT_EQ(ReadFile(B + "y/inner.txt"), "a folder in the target");
        }
        // The file is deleted, and logged with its backup line, before the
        // folder takes its name; every entry is logged once.
        const std::string del = "|Delete File|   |" + T + "/x|";
        const std::string made = "|New Folder|    |" + S + "/x| => |" + T + "/x|";
        ASSERT_NE(log.find(del), std::string::npos);
        EXPECT_LT(log.find(del), log.find(made));
        EXPECT_EQ(log.find(del), log.rfind(del));
        EXPECT_EQ(log.find(made), log.rfind(made));
        if (backup) {
            EXPECT_EQ(log.find(del + "\r\n" + BackupLine(T + "/x", B + "x")), log.find(del));
        }
        EXPECT_EQ(EntryLines(log), progress.shown);
        BuildFor();
        EXPECT_EQ(plan.size(), 0u);
    }
}

// Without its Delete File entry the folder cannot be made: the run stops
// there with one report, and the file is left as it was.
TEST_F(EdgeTest, FolderAgainstAnUntickedFileDeletionStopsAndKeepsTheFile) {
    WriteFile(S + "/x/inner.txt", "folder", 2000);
    WriteFile(T + "/x", "keep me", 1000);
    BuildFor();
    ASSERT_EQ(plan.at(1).kind, ActionKind::DeleteFile);
    plan.SetTicked(1, false);
    EXPECT_EQ(Run(), 1u);
    ASSERT_EQ(reporter.reports.size(), 1u);
    EXPECT_EQ(reporter.reports[0].number, EEXIST);
    EXPECT_EQ(ReadFile(T + "/x"), "keep me");
    EXPECT_TRUE(Temporaries(T).empty());
}

// Trees that change between the plan and the run. Plan order: New Folder
// dir, Delete Folder old, New File a.txt, Delete File x.txt, Overwrite u.txt.
// A source that vanished stops the run; a target item that is no longer what
// the plan saw is left to whoever changed it, and the rest is done.
TEST_F(EdgeTest, TreesChangedAfterThePlanTouchNothingChanged) {
    struct Case {
        std::string what;
        std::function<void(const std::string& s, const std::string& t)> change;
        std::size_t failsAt;  // 1-based entry, 0 when the run completes
        bool goesOn = false;  // the failing entry is left and the rest done
    };
    const Case cases[] = {
        {"new folder's source vanished", [](auto& s, auto&) { fs::remove_all(s + "/dir"); }, 1},
        {"folder to delete vanished", [](auto&, auto& t) { fs::remove_all(t + "/old"); }, 2, true},
        {"new file's source vanished", [](auto& s, auto&) { fs::remove(s + "/a.txt"); }, 3},
        {"file to delete vanished", [](auto&, auto& t) { fs::remove(t + "/x.txt"); }, 4, true},
        {"newer file vanished", [](auto& s, auto&) { fs::remove(s + "/u.txt"); }, 5},
        {"file to overwrite vanished", [](auto&, auto& t) { fs::remove(t + "/u.txt"); }, 5, true},
        {"folder to delete became a file",
         [](auto&, auto& t) {
             fs::remove_all(t + "/old");
             WriteFile(t + "/old", "now a file");
         },
         2, true},
        {"file to delete edited", [](auto&, auto& t) { WriteFile(t + "/x.txt", "x2", 1200); }, 4,
         true},
        {"new file's name taken", [](auto&, auto& t) { WriteFile(t + "/a.txt", "mine", 2200); }, 3,
         true},
        {"new folder's name taken", [](auto&, auto& t) { WriteFile(t + "/dir/m.txt", "mine"); }, 1,
         true},
        {"new file's source changed",
         [](auto& s, auto&) { WriteFile(s + "/a.txt", "changed", 2500); }, 0},
        {"file to overwrite changed",
         [](auto&, auto& t) { WriteFile(t + "/u.txt", "edited", 1500); }, 5, true},
        {"a file appeared in a new folder",
         [](auto& s, auto&) { WriteFile(s + "/dir/late.txt", "late"); }, 0},
    };
    long tried = 0, held = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir root;
        const std::string s = root / "s", t = root / "t", b = root / "bk/";
        WriteFile(s + "/dir/f.txt", "f", 2000);
        WriteFile(s + "/a.txt", "a", 2000);
        WriteFile(s + "/u.txt", "new u", 2000);
        WriteFile(t + "/u.txt", "old u", 1000);
        WriteFile(t + "/x.txt", "x", 1000);
        WriteFile(t + "/old/o.txt", "o", 1000);
        MakeFolder(b);
        CollectingReporter reports;
        Plan p;
        testing::BuildPlanInto(disk, reports, {{PairLine(s, t, "0000"), true}}, b, p);
        p.TickAll();
        ASSERT_EQ(p.size(), 5u);
        c.change(s, t);
        const Tree changedT = Snapshot(t), changedS = Snapshot(s);
        RecordingProgress shown;
        std::string runLog;
        const std::size_t done = testing::CarryOut(disk, reports, p, shown, runLog, true, b);
        const int failures = ::testing::Test::HasFailure();
        if (c.failsAt == 0) {
            EXPECT_TRUE(reports.reports.empty());
            EXPECT_EQ(done, 5u);
            EXPECT_EQ(Snapshot(t), Snapshot(s));
        } else {
            ASSERT_EQ(reports.reports.size(), 1u);
            EXPECT_EQ(reports.reports[0].procedure, "TongBu");
            EXPECT_EQ(reports.reports[0].number == kChangedSincePlan, c.goesOn);
            EXPECT_EQ(done, c.goesOn ? 5u : c.failsAt);
            // Nothing of the failing entry (and, where the run stopped, those
            // after it) was touched.
            const std::size_t last = c.goesOn ? c.failsAt : p.size();
            for (std::size_t i = c.failsAt - 1; i < last; ++i) {
                const PlanEntry& e = p.at(i);
                const std::string item = e.kind == ActionKind::OverwriteFile ? e.to
                                         : e.kind == ActionKind::NewFile
                                             ? e.to + fs::path(e.from).filename().string()
                                             : (e.kind == ActionKind::NewFolder ? e.to : e.from);
                const std::string rel = fs::path(item).lexically_relative(t).string();
                EXPECT_EQ(Subtree(Snapshot(t), rel), Subtree(changedT, rel)) << item;
            }
            EXPECT_EQ(Snapshot(s), changedS);
        }
        EXPECT_TRUE(Temporaries(t).empty());
        ++tried;
        held += ::testing::Test::HasFailure() == failures;
    }
    RecordOutcome("change", "tree changed between plan and run", tried, held);
}

// What a killed run leaves under temporary names (a file's replacement
// beside it, a new folder half made) never passes for a copy: a later run
// neither plans nor copies it, and removes it, also where the same
// destination is never written again. A user's own file that happens to be
// named like one of our temporaries is planned, copied and kept like any other.
TEST_F(EdgeTest, LeftoversOfAKilledRunNeverPassForCopiesAndGo) {
    const std::string work = dir / "work", mine = ".twinmere-0123456789abcdef.tmp";
    WriteFile(S + "/a.txt", "whole a", 2000);
    WriteFile(T + "/a.txt", "old a", 1000);
    WriteFile(S + "/newdir/n.txt", "n", 2000);
    WriteFile(S + "/newdir/o.txt", "o", 2000);
    WriteFile(S + "/gonedir/g.txt", "g", 2000);
    WriteFile(T + "/gone.txt", "gone", 1000);
    WriteFile(S + "/" + mine, "the user's own", 2000);
    ASSERT_TRUE(DieMidCopy(work, 1, [&](PosixFileSystem& fs) {
        (void)fs.OpenRoots({S, T});
        (void)fs.CopyFile(S + "/a.txt", T + "/a.txt");
    }));
    ASSERT_TRUE(DieMidCopy(
        work, 1, [&](PosixFileSystem& fs) { (void)fs.CopyFolder(S + "/newdir", T + "/newdir"); }));
    // This one's source is gone before the next run: its destination is never written again.
    ASSERT_TRUE(DieMidCopy(work, 1, [&](PosixFileSystem& fs) {
        (void)fs.CopyFolder(S + "/gonedir", T + "/gonedir");
    }));
    fs::remove_all(S + "/gonedir");
    ASSERT_EQ(Temporaries(T).size(), 3u);
    EXPECT_EQ(ReadFile(T + "/a.txt"), "old a");

    disk.SetWorkFolder(work);
    BuildFor();
    std::set<std::string> planned;
    for (std::size_t i = 0; i < plan.size(); ++i)
        planned.insert(EntryText(plan.at(i)));
    EXPECT_EQ(planned, (std::set<std::string>{
                           "|New Folder|    |" + S + "/newdir| => |" + T + "/newdir|",
                           "|New File|      |" + S + "/" + mine + "| => |" + T + "/|",
                           "|Overwrite File||" + S + "/a.txt| => |" + T + "/a.txt|",
                           "|Delete File|   |" + T + "/gone.txt|",
                       }));
    EXPECT_EQ(Temporaries(T).size(), 3u);  // a plan build changes nothing
    testing::StringLogSink log;
    workspace.Run(log, progress, {true});  // a run clears them before its first entry
    EXPECT_TRUE(reporter.reports.empty());
    EXPECT_EQ(Temporaries(T), std::vector<std::string>{T + "/" + mine});
    EXPECT_EQ(Snapshot(T), Snapshot(S));
    EXPECT_EQ(ReadFile(B + "a.txt"), "old a");
    EXPECT_TRUE(fs::is_empty(work)) << "a journal was left";

    // Deleted like any other file, and nothing else with it.
    fs::remove(S + "/" + mine);
    BuildFor();
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(EntryText(plan.at(0)), "|Delete File|   |" + T + "/" + mine + "|");
    Run();
    EXPECT_EQ(ReadFile(B + mine), "the user's own");
    EXPECT_EQ(Snapshot(T), Snapshot(S));
    const long steps = 6;
    RecordOutcome("leftover",
                  "a killed run's temporaries (a replacement, half-made folders, one whose "
                  "source then vanished) and a user file named like one",
                  steps, ::testing::Test::HasFailure() ? 0 : steps);
}

// A copy that fails where its temporary cannot be removed either (a share
// cut off; here a folder made immutable under it) leaves that temporary
// recorded: the next run knows it for its own and clears it, rather than
// take it for the user's file and back it up.
TEST_F(EdgeTest, ATemporaryThatCouldNotBeRemovedStaysKnownToTheNextRun) {
    const std::string work = dir / "work";
    WriteFile(S + "/a.txt", std::string(1 << 20, 'a'), 2000);
    auto immutable = [&](bool on) {
        const int fd = ::open(T.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        bool done = false;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (fd >= 0) ::close(fd);
        return done;
    };
    {
        FaultyFileSystem failing(FaultPlan{Op::CopyFile, Fault::ReadError, 1});
        failing.UseNamedTemporaries();
        failing.SetWorkFolder(work);
        bool flagged = false;
        failing.atChunk = [&] {
            if (!flagged) flagged = immutable(true);
        };
        ASSERT_TRUE(failing.OpenRoots({S, T}).ok());
        EXPECT_FALSE(failing.CopyFile(S + "/a.txt", T + "/").ok());
        failing.CloseRoots();
        if (!flagged) GTEST_SKIP() << "this file system takes no immutable flag";
        ASSERT_TRUE(immutable(false));
    }
    ASSERT_EQ(Temporaries(T).size(), 1u);
    EXPECT_FALSE(fs::is_empty(work)) << "the temporary's record went with it";

    disk.SetWorkFolder(work);
    BuildFor();
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(EntryText(plan.at(0)), "|New File|      |" + S + "/a.txt| => |" + T + "/|");
    testing::StringLogSink log;
    workspace.Run(log, progress, {true});
    EXPECT_TRUE(reporter.reports.empty());
    EXPECT_TRUE(Temporaries(T).empty());
    EXPECT_TRUE(fs::is_empty(B)) << "a temporary was backed up as the user's";
    EXPECT_TRUE(fs::is_empty(work)) << "a journal was left";
}

// Names Linux allows that break naive code: bars, line breaks, spaces at
// either end, bytes that are not UTF-8, 255-byte names and paths longer than
// 2,000 characters. The plan names exactly the intended items, the run acts
// on them and on nothing else.
TEST_F(EdgeTest, UnusualNamesAreActedOnExactly) {
    std::string deep;
    for (char c = 'a'; c < 'j'; ++c)
        deep += std::string(230, c) + "/";
    const std::vector<std::string> copied = {
        "line\nbreak", " lead", "trail ", " ", "\xff\xfe\x80.bin", std::string(255, 'n')};
    const std::vector<std::string> deleted = {"del|me", "x\ny", "  ", "\xc3(",
                                              std::string(255, 'd')};
    const std::vector<std::string> same = {"a", "b.txt", "line", "break", "lead", "trail"};
    for (const std::string& n : copied)
        WriteFile(S + "/" + n, "new " + n, 2000);
    WriteFile(S + "/" + deep + "deep.txt", "deep", 2000);
    WriteFile(S + "/sub|dir/in|side", "inside", 2000);
    WriteFile(S + "/a|b.txt", "new a|b", 2000);
    WriteFile(T + "/a|b.txt", "old a|b", 1000);  // overwritten
    for (const std::string& n : deleted)
        WriteFile(T + "/" + n, "doomed " + n, 1000);
    for (const std::string& n : same) {  // look-alikes of parts of the names above
        WriteFile(S + "/" + n, "same " + n, 1500);
        WriteFile(T + "/" + n, "same " + n, 1500);
    }
    ASSERT_GT((S + "/" + deep + "deep.txt").size(), 2000u);
    BuildFor();
    std::set<std::string> items;
    for (std::size_t i = 0; i < plan.size(); ++i)
        items.insert(std::string(KindName(plan.at(i).kind)) + ":" + plan.at(i).from);
    std::set<std::string> expected = {"Overwrite File:" + S + "/a|b.txt",
                                      "New Folder:" + S + "/" + deep.substr(0, 230),
                                      "New Folder:" + S + "/sub|dir"};
    for (const std::string& n : copied)
        expected.insert("New File:" + S + "/" + n);
    for (const std::string& n : deleted)
        expected.insert("Delete File:" + T + "/" + n);
    EXPECT_EQ(items, expected);
    const std::size_t done = Run();
    EXPECT_EQ(done, expected.size());
    EXPECT_TRUE(reporter.reports.empty());
    EXPECT_EQ(Snapshot(T), Snapshot(S));
    EXPECT_EQ(ReadFile(B + "a|b.txt"), "old a|b");
    for (const std::string& n : deleted)
        EXPECT_EQ(ReadFile(B + n), "doomed " + n);
    const long names = static_cast<long>(copied.size() + deleted.size() + same.size() + 4);
    RecordOutcome("names",
                  "unusual names (bars, line breaks, edge spaces, non-UTF-8, 255 bytes, paths "
                  "over 2,000 characters)",
                  names, ::testing::Test::HasFailure() ? 0 : names);
}

// A 255-byte name that is already taken in the backup folder has no room
// for "(1)": whatever the run does then, the file is not lost.
TEST_F(EdgeTest, LongestNameTakenInTheBackupFolderIsNotLost) {
    const std::string name(255, 'd');
    WriteFile(T + "/" + name, "the second one", 1000);
    WriteFile(B + name, "an earlier backup");
    BuildFor();
    Run();
    // The backup name is cut short to fit, so the run finishes.
    EXPECT_TRUE(reporter.reports.empty());
    EXPECT_FALSE(Exists(T + "/" + name));
    EXPECT_EQ(ReadFile(B + std::string(255 - 4, 'd') + "(1)."), "the second one");
    EXPECT_EQ(ReadFile(B + name), "an earlier backup");
}

}  // namespace
}  // namespace twinmere::reliability
