// SPDX-License-Identifier: GPL-3.0-or-later
// Another program writes into the target while a run goes on: an editor
// saves (a temporary renamed over the name) at a random moment of the run,
// before one of its operations, before an item inside a folder it copies or
// deletes, or while a file's bytes are being copied. Whatever that program
// saved must be found afterwards in place or in the backup folder, and so
// must every file the target held before the run when backups are on.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "engine/execute.h"
#include "faulty_file_system.h"
#include "reliability_support.h"

namespace twinmere::reliability {
namespace {

namespace fs = std::filesystem;
using testing::CollectingReporter;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Where the editor saves, below the target: names each kind of entry works on.
const char* const kSavedNames[] = {"upd.txt",          "new.txt",         "gone.txt",
                                   "olddir/x.txt",     "olddir/late.txt", "newdir/a.txt",
                                   "olddir/sub/y.txt", "newdir/mine.txt"};

void LayOut(const std::string& s, const std::string& t) {
    WriteFile(s + "/new.txt", "source new", 3000);
    WriteFile(s + "/upd.txt", "source upd", 3000);
    WriteFile(s + "/newdir/a.txt", "source a", 3000);
    WriteFile(s + "/newdir/b.txt", "source b", 3000);
    WriteFile(t + "/upd.txt", "target upd", 1000);
    WriteFile(t + "/gone.txt", "target gone", 1000);
    WriteFile(t + "/olddir/x.txt", "target x", 1000);
    WriteFile(t + "/olddir/sub/y.txt", "target y", 1000);
}

// Saves `content` at `path` as an editor does, when its folder is there.
bool SaveAsAnEditor(const std::string& path, const std::string& content) {
    const fs::path folder = fs::path(path).parent_path();
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(folder, ec))) return false;
    const std::string temp = (folder / ".editor-save").string();
    WriteFile(temp, content, 4000);
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

// Every file's content below root.
std::multiset<std::string> Contents(const std::string& root) {
    std::multiset<std::string> found;
    for (const auto& [rel, what] : Snapshot(root))
        if (what.rfind("<", 0) != 0) found.insert(what);
    return found;
}

struct Layout {
    std::string code;
    bool backup;
    bool movesRefused;  // as where the backup folder is on another file system
    std::string Name() const {
        return code + (backup ? (movesRefused ? ", backups copied to another file system"
                                              : ", backups moved on the same file system")
                              : ", no backups");
    }
};

// Plans s => t on disk as the layout says and runs the whole plan; `armed`
// is called between the two (to set the disk's hooks). The reports of both.
std::vector<ErrorReport> PlanAndRun(FaultyFileSystem& disk, const Layout& layout,
                                    const std::string& s, const std::string& t,
                                    const std::string& b, const std::function<void()>& armed = {}) {
    disk.refuseMoves = layout.movesRefused;
    CollectingReporter reports;
    Plan plan;
    testing::BuildPlanInto(disk, reports, {{PairLine(s, t, layout.code), true}}, b, plan);
    plan.TickAll();
    if (armed) armed();
    RecordingProgress progress;
    std::string log;
    testing::CarryOut(disk, reports, plan, progress, log, layout.backup, b);
    return reports.reports;
}

// The moments a run of this layout offers the editor (hooks met, undisturbed).
int MomentsOf(const Layout& layout, const std::string& root) {
    const std::string s = root + "/count-s", t = root + "/count-t", b = root + "/count-bk/";
    LayOut(s, t);
    fs::create_directories(b);
    FaultyFileSystem disk;
    int moments = 0;
    PlanAndRun(disk, layout, s, t, b, [&] {
        disk.beforeOp = [&](Op, const std::string&) { ++moments; };
        disk.atStep = [&](const TreeStep&) { ++moments; };
        disk.atChunk = [&] { ++moments; };
    });
    return moments;
}

TEST(WorldChangesTest, AnEditorSavingIntoTheTargetDuringARunLosesNothing) {
    const long rounds = EnvNumber("TWINMERE_WRITER_ROUNDS", 20);
    std::mt19937 random(20261213);
    for (const Layout& layout :
         {Layout{"0000", true, false}, Layout{"0000", true, true}, Layout{"0000", false, false},
          Layout{"1101", true, false}, Layout{"1101", true, true}, Layout{"1101", false, false}}) {
        TempDir dir;
        const int moments = MomentsOf(layout, dir.path());
        ASSERT_GT(moments, 10);
        long held = 0;
        for (long round = 0; round < rounds; ++round) {
            const std::string root = dir / ("r" + std::to_string(round));
            const std::string s = root + "/s", t = root + "/t", b = root + "/bk/";
            LayOut(s, t);
            fs::create_directories(b);
            const Tree before = Snapshot(t);
            const int moment = std::uniform_int_distribution<int>(0, moments - 1)(random);
            const std::string name =
                kSavedNames[std::uniform_int_distribution<std::size_t>(0, 7)(random)];
            const std::string saved = "saved by the editor in round " + std::to_string(round);
            SCOPED_TRACE(layout.Name() + ", round " + std::to_string(round) + ": " + name +
                         " at moment " + std::to_string(moment));

            FaultyFileSystem disk;
            bool didSave = false;
            int reached = -1;
            auto maybeSave = [&] {
                if (++reached == moment) didSave = SaveAsAnEditor(t + "/" + name, saved);
            };
            const std::vector<ErrorReport> reports = PlanAndRun(disk, layout, s, t, b, [&] {
                disk.beforeOp = [&](Op, const std::string&) { maybeSave(); };
                disk.atStep = [&](const TreeStep&) { maybeSave(); };
                disk.atChunk = [&] { maybeSave(); };
            });

            const std::multiset<std::string> inTarget = Contents(t), inBackup = Contents(b);
            auto kept = [&](const std::string& content) {
                return inTarget.count(content) + inBackup.count(content) > 0;
            };
            const int failures = ::testing::Test::HasFailure();
            if (didSave) {
                EXPECT_TRUE(kept(saved)) << "the editor's save is lost";
            }
            // What the editor saved over is its own doing.
            for (const auto& [rel, content] : before) {
                if (layout.backup && content.rfind("<", 0) != 0 && !(didSave && rel == name)) {
                    EXPECT_TRUE(kept(content)) << "lost: " << rel;
                }
            }
            for (const auto& r : reports)
                EXPECT_TRUE(r.number == kChangedSincePlan) << r.description;
            held += ::testing::Test::HasFailure() == failures;
        }
        RecordOutcome("world",
                      "another program saving into the target during a run, " + layout.Name(),
                      rounds, held);
    }
}

// The file system's clock for stamping changes lags the precise one by up
// to two ticks now and then, depending on when its tick fell; here the
// plan's start lies three ticks (12 ms) ahead of it every time.
class LaggingStamps : public FaultyFileSystem {
public:
    ChangeStamp ChangesCountFromNow() override {
        ChangeStamp start = FaultyFileSystem::ChangesCountFromNow();
        start.nanos += 12'000'000;
        if (start.nanos >= 1'000'000'000) {
            start.nanos -= 1'000'000'000;
            ++start.seconds;
        }
        return start;
    }
};

// A save into a folder the plan deletes, made as the run begins, a moment
// after the plan: the file system may stamp it from a clock that has not yet
// reached the plan's start. It is kept, and named.
TEST(WorldChangesTest, ASaveAMomentAfterThePlanIntoAFolderToDeleteIsKept) {
    const int rounds = 3;
    long held = 0;
    for (int round = 0; round < rounds; ++round) {
        const int failures = ::testing::Test::HasFailure();
        SCOPED_TRACE("round " + std::to_string(round));
        TempDir dir;
        const std::string s = dir / "s", t = dir / "t", b = dir / "bk/";
        LayOut(s, t);
        LaggingStamps disk;
        bool saved = false;
        const std::vector<ErrorReport> reports =
            PlanAndRun(disk, Layout{"0000", false, false}, s, t, b, [&] {
                disk.beforeOp = [&](Op op, const std::string&) {
                    if (op == Op::DeleteFolder && !saved)
                        saved = SaveAsAnEditor(t + "/olddir/late.txt", "saved just now");
                };
            });
        ASSERT_TRUE(saved);
        EXPECT_EQ(ReadFile(t + "/olddir/late.txt"), "saved just now");
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].number, kChangedSincePlan);
        EXPECT_NE(reports[0].description.find("late.txt"), std::string::npos)
            << reports[0].description;
        held += ::testing::Test::HasFailure() == failures;
    }
    RecordOutcome("world",
                  "a save into a folder to delete, stamped before the plan's start by a lagging "
                  "clock, no backups",
                  rounds, held);
}

// Another file system mounted inside a folder to delete (a bind mount of a
// folder outside both trees, a tmpfs) is never entered: what lies on it, and
// the folders above it, stay; the rest of the folder goes, and the mount is
// named. With the backup folder on the same file system the folder is moved
// whole, mount and all, and nothing is deleted.
TEST(WorldChangesTest, DeletingAFolderNeverEntersAnotherFileSystem) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
    long tried = 0, held = 0;
    for (const char* kind : {"bind", "tmpfs"}) {
        for (const Layout& layout : {Layout{"0000", true, true}, Layout{"0000", false, false}}) {
            SCOPED_TRACE(std::string(kind) + ", " + layout.Name());
            TempDir dir;
            const std::string s = dir / "s", t = dir / "t", b = dir / "bk/", out = dir / "outside";
            fs::create_directories(s);
            fs::create_directories(b);
            WriteFile(t + "/old/mine.txt", "mine", 1000);
            WriteFile(t + "/old/deep/mine2.txt", "mine2", 1000);
            fs::create_directories(t + "/old/deep/mnt");
            WriteFile(out + "/theirs.txt", "not ours", 1000);
            const std::string mnt = t + "/old/deep/mnt";
            const bool bind = std::string(kind) == "bind";
            if (::mount(bind ? out.c_str() : "none", mnt.c_str(), bind ? nullptr : "tmpfs",
                        bind ? MS_BIND : 0, nullptr) != 0)
                GTEST_SKIP() << "cannot mount here: " << std::strerror(errno);
            struct Unmount {
                std::string at;
                ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
            } unmount{mnt};
            if (!bind) WriteFile(mnt + "/theirs.txt", "not ours", 1000);
            FaultyFileSystem disk;
            const std::vector<ErrorReport> reports = PlanAndRun(disk, layout, s, t, b);
            const int failures = ::testing::Test::HasFailure();
            EXPECT_EQ(ReadFile(mnt + "/theirs.txt"), "not ours");
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0].number, kChangedSincePlan);
            EXPECT_NE(reports[0].description.find(mnt), std::string::npos)
                << reports[0].description;
            EXPECT_FALSE(fs::exists(t + "/old/mine.txt"));
            EXPECT_FALSE(fs::exists(t + "/old/deep/mine2.txt"));
            if (layout.backup) {
                EXPECT_EQ(ReadFile(b + "old/deep/mine2.txt"), "mine2");
            }
            if (bind) {
                EXPECT_EQ(ReadFile(out + "/theirs.txt"), "not ours");
            }
            ++tried;
            held += ::testing::Test::HasFailure() == failures;
        }
    }
    RecordOutcome("world", "a bind mount or tmpfs inside a folder to delete", tried, held);
}

// A read-only folder of the user's own (mode 555) to delete goes into the
// backup folder the same way whether that lies on the same file system (a
// rename, which needs the folder opened for writing a moment) or on another
// (a copy and a deletion), and keeps its mode. Run as an ordinary user: root
// passes every permission check.
TEST(WorldChangesTest, AReadOnlyFolderOfTheUsersOwnGoesWhereverTheBackupFolderIs) {
    if (::geteuid() != 0) GTEST_SKIP() << "switching to an ordinary user needs root";
    constexpr uid_t kUser = 65534;  // nobody
    long tried = 0, held = 0;
    for (const Layout& layout : {Layout{"0000", true, false}, Layout{"0000", true, true}}) {
        SCOPED_TRACE(layout.Name());
        TempDir dir;
        const std::string s = dir / "s", t = dir / "t", b = dir / "bk/";
        fs::create_directories(s);
        fs::create_directories(b);
        WriteFile(t + "/ro/inner.txt", "kept", 1000);
        for (const auto& item : fs::recursive_directory_iterator(dir.path()))
            ASSERT_EQ(::lchown(item.path().c_str(), kUser, kUser), 0);
        ASSERT_EQ(::chown(dir.path().c_str(), kUser, kUser), 0);
        ASSERT_EQ(::chmod((t + "/ro").c_str(), 0555), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgid(kUser) != 0 || ::setuid(kUser) != 0) ::_exit(3);
            FaultyFileSystem disk;
            ::_exit(PlanAndRun(disk, layout, s, t, b).empty() ? 0 : 1);
        }
        int raw = 0;
        ASSERT_EQ(::waitpid(child, &raw, 0), child);
        const int failures = ::testing::Test::HasFailure();
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << "status " << raw;
        EXPECT_FALSE(fs::exists(t + "/ro"));
        EXPECT_EQ(ReadFile(b + "ro/inner.txt"), "kept");
        struct stat st {};
        EXPECT_EQ(::stat((b + "ro").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0555u);
        ::chmod((b + "ro").c_str(), 0755);  // so the temporary folder can go
        ++tried;
        held += ::testing::Test::HasFailure() == failures;
    }
    RecordOutcome("world", "a read-only folder of the user's own deleted, as that user", tried,
                  held);
}

}  // namespace
}  // namespace twinmere::reliability
