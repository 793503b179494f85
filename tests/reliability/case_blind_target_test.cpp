// SPDX-License-Identifier: GPL-3.0-or-later
// Targets on the disks users back up to: FAT and exFAT take "photo.jpg" and
// "Photo.JPG" for one file and refuse names like "a:b"; NTFS through ntfs-3g
// tells case apart. A source whose names changed only in case must never
// become a copy that lands on the old file and a deletion that removes it;
// names a target cannot take are left alone and named, not a run stopped
// half way. Each disk is an image mounted through FUSE; a kind that cannot
// be mounted here is skipped with the reason.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>

#include "common/test_support.h"
#include "engine/workspace.h"
#include "model/target_names.h"
#include "platform/log_file.h"
#include "platform/posix_file_system.h"
#include "reliability/disk_images.h"
#include "reliability/reliability_support.h"

namespace twinmere::reliability {
namespace {

using testing::MakeFolder;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// A tree as a case-blind disk tells it apart: names by their case-blind key.
Tree ByCaseBlindKeys(const Tree& tree) {
    Tree keyed;
    for (const auto& [path, content] : tree)
        keyed[CaseBlindKey(path)] = content;
    return keyed;
}

std::string Describe(const Tree& tree) {
    std::string text;
    for (const auto& [path, content] : tree)
        text += "  " + path + ": " + content + "\n";
    return text;
}

bool HoldsContent(const Tree& tree, const std::string& content) {
    for (const auto& entry : tree)
        if (entry.second == content) return true;
    return false;
}

// The source after the user renamed items in case only, and changed some.
void MakeRenamedSource(const std::string& S) {
    WriteFile(S + "/Photo.JPG", "new photo", 2000000000);
    WriteFile(S + "/Same.TXT", "same", 1000000000);
    WriteFile(S + "/Docs/x.txt", "doc x", 1000000000);
    WriteFile(S + "/Docs/Y.txt", "new y", 2000000000);
}

// The target as the last run left it, under the old names.
void MakeOldTarget(const std::string& T) {
    WriteFile(T + "/photo.jpg", "old photo", 1000000000);
    WriteFile(T + "/same.txt", "same", 1000000000);
    WriteFile(T + "/docs/x.txt", "doc x", 1000000000);
    WriteFile(T + "/docs/y.txt", "old y", 1000000000);
}

// The source's tree as a target of `kind` ends up spelt: fusefat would drop
// what a folder holds if it renamed it, so a folder keeps its old spelling
// there ("docs" for "Docs"); every other name takes the source's.
Tree SpeltAsTheDiskCan(const Tree& source, DiskKind kind) {
    if (kind != DiskKind::Fat) return source;
    Tree spelt;
    for (const auto& [path, content] : source)
        spelt[path.starts_with("Docs") ? "docs" + path.substr(4) : path] = content;
    return spelt;
}

// Each test on a fresh image of its kind, mounted, or skipped with the reason.
class CaseBlindTargetTest : public ::testing::TestWithParam<DiskKind> {
protected:
    void SetUp() override {
        if (const std::string why = WhyNoDisk(GetParam()); !why.empty()) GTEST_SKIP() << why;
        ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
        disk_ = std::make_unique<DiskImage>(GetParam(), dir.path());
        if (!disk_->mounted()) GTEST_SKIP() << NameOf(GetParam()) << " could not be mounted here";
    }

    TempDir dir;
    std::unique_ptr<DiskImage> disk_;
};
using CaseOnlyRenameTest = CaseBlindTargetTest;

TEST_P(CaseOnlyRenameTest, NothingLostAndTheNextPlanEmpty) {
    const DiskKind kind = GetParam();
    DiskImage& disk = *disk_;
    long tried = 0, held = 0;
    auto check = [&](bool ok) {
        ++tried;
        held += ok;
        return ok;
    };
    int row = 0;
    for (const char* code : {"0000", "0100", "1000", "0001"}) {
        for (const bool backup : {true, false}) {
            const std::string name = std::to_string(row++);
            SCOPED_TRACE(std::string(code) + (backup ? " with backups" : " without backups"));
            const std::string S = dir / ("s" + name), T = disk.path() + "/t" + name;
            const std::string B = dir / ("b" + name), log = dir / ("log" + name);
            MakeRenamedSource(S);
            MakeOldTarget(T);
            const Tree before = Snapshot(T);
            std::vector<std::string> run{"run", "--pair",       S, T, code, "--log",
                                         log,   "--backup-dir", B};
            if (!backup) run.push_back("--no-backup");
            // A two-way pass has no side whose spelling wins: names stay
            // as the target has them.
            const bool twoWay = code[0] == '1';
            EXPECT_EQ(RunCli({"plan", "--pair", S, T, code}, dir.path()), 0);
            const std::string renamed =
                "|Rename|        |" + T + "/photo.jpg| => |" + T + "/Photo.JPG|\n";
            EXPECT_EQ(ReadFile(dir / "stdout").find(renamed) != std::string::npos, !twoWay)
                << ReadFile(dir / "stdout");
            EXPECT_TRUE(check(RunCli(run, dir.path()) == 0)) << ReadFile(dir / "stderr");
            ASSERT_TRUE(disk.Remount());
            const Tree after = Snapshot(T);
            EXPECT_TRUE(check(ByCaseBlindKeys(after) == ByCaseBlindKeys(Snapshot(S))))
                << "the target is not the source by its own rules";
            EXPECT_TRUE(twoWay || check(after == SpeltAsTheDiskCan(Snapshot(S), kind)))
                << "the target does not have the source's names:\n"
                << Describe(after);
            if (backup) {
                const Tree saved = Snapshot(B);
                EXPECT_TRUE(check(HoldsContent(saved, "old photo") && HoldsContent(saved, "old y")))
                    << "a replaced file is not in the backup folder";
            }
            EXPECT_EQ(RunCli({"plan", "--pair", S, T, code}, dir.path()), 0);
            EXPECT_TRUE(check(ReadFile(dir / "stdout").empty())) << "plans again:\n"
                                                                 << ReadFile(dir / "stdout");
            if (!backup) continue;
            EXPECT_TRUE(check(RunCli({"undo", "--log", log}, dir.path()) == 0))
                << ReadFile(dir / "stderr");
            ASSERT_TRUE(disk.Remount());
            EXPECT_TRUE(check(twoWay ? ByCaseBlindKeys(Snapshot(T)) == ByCaseBlindKeys(before)
                                     : Snapshot(T) == before))
                << "undo did not put the old target back:\n"
                << Describe(Snapshot(T)) << "instead of\n"
                << Describe(before) << ReadFile(dir / "stderr");
        }
    }
    RecordOutcome(std::string("names-") + NameOf(kind),
                  std::string("case-only renames onto a ") + NameOf(kind) +
                      " target: each code, backups on and off, then a second plan and undo",
                  tried, held);
}

// Names a case-blind target cannot take are found before the run, named,
// and left alone; the rest is carried out.
TEST_P(CaseBlindTargetTest, NamesTheTargetCannotTakeAreLeftAloneAndNamed) {
    const DiskKind kind = GetParam();
    DiskImage& disk = *disk_;
    const std::string S = dir / "s", T = disk.path() + "/target";
    const std::vector<std::string> refused = {"c:d", "aux.txt", "trail.", "what?"};
    for (const std::string& name : refused)
        WriteFile(S + "/" + name, name);
    WriteFile(S + "/a.txt", "lower");
    WriteFile(S + "/A.txt", "upper");
    WriteFile(S + "/ok.txt", "fine");
    MakeFolder(T);
    const int status = RunCli({"run", "--pair", S, T, "0000", "--no-backup", "--backup-dir",
                               dir / "b", "--log", dir / "log"},
                              dir.path());
    const std::string said = ReadFile(dir / "stderr");
    const Tree after = Snapshot(T);
    EXPECT_EQ(ReadFile(T + "/ok.txt"), "fine");
    if (kind == DiskKind::Ntfs) {
        // ntfs-3g keeps Linux's rules: every name is taken as it is.
        EXPECT_EQ(status, 0) << said;
        EXPECT_EQ(after, Snapshot(S));
        return;
    }
    EXPECT_EQ(status, 1) << said;
    for (const std::string& name : refused)
        EXPECT_NE(said.find("left alone: " + S + "/" + name + ": "), std::string::npos) << said;
    EXPECT_NE(said.find("left alone: " + S + "/a.txt: "), std::string::npos) << said;
    // The first of the two in byte order is the one copied.
    EXPECT_EQ(after, (Tree{{"A.txt", "upper"}, {"ok.txt", "fine"}}));
    EXPECT_EQ(RunCli({"plan", "--pair", S, T, "0000"}, dir.path()), 1);
    EXPECT_EQ(ReadFile(dir / "stdout"), "");
}

// A random tree whose names differ in case only, hold characters Windows
// refuses or run long; each round is a new tree over what the last left.
void MakeRandomTree(const std::string& root, std::mt19937& random, int depth, std::int64_t when) {
    static const std::vector<std::string> stems = {
        "a", "A", "b", "B", "Doc", "DOC", "doc", "x:y", "why?", "con", "end.", "été", "ÉTÉ"};
    auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    const std::size_t items = 2 + pick(5);
    for (std::size_t i = 0; i < items; ++i) {
        std::string name = stems[pick(stems.size())];
        if (pick(6) == 0) name += std::string(100 + pick(150), 'n');
        if (name.size() > 251) name.resize(251);  // room for ".txt" in 255 bytes
        if (pick(3) == 0) name += ".txt";
        const std::string path = root + "/" + name;
        if (std::filesystem::exists(path)) continue;
        if (depth > 0 && pick(3) == 0) {
            MakeFolder(path);
            MakeRandomTree(path, random, depth - 1, when);
        } else {
            WriteFile(path, "content " + std::to_string(pick(3)), when + 2 * pick(3));
        }
    }
}

// The paths after `prefix` in the lines of `said` that start with `mark`,
// up to the ": " before the reason.
std::vector<std::string> NamedAfter(const std::string& said, const std::string& mark) {
    std::vector<std::string> paths;
    for (std::size_t at = said.find(mark); at != std::string::npos; at = said.find(mark, at + 1)) {
        const std::size_t start = at + mark.size();
        paths.push_back(said.substr(start, said.find(": ", start) - start));
    }
    return paths;
}

// What the disk refused, from the run's report: the item named, or the whole
// new folder whose copy it was in, which is then not made at all.
std::vector<std::string> RefusedIn(const std::string& said, const std::string& T) {
    std::vector<std::string> refused;
    const std::string newFolder = "|New Folder|", into = "=> |" + T + "/";
    const std::string failed = "twinmere-cli: writing into the target: " + T + "/";
    std::string folder;  // the target of the New Folder entry being carried out
    std::istringstream lines(said);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("[")) {
            const std::size_t at = line.find(into);
            folder = line.find(newFolder) != std::string::npos && at != std::string::npos
                         ? line.substr(at + into.size(), line.rfind('|') - at - into.size())
                         : std::string();
        } else if (line.starts_with(failed)) {
            const std::size_t start = failed.size();
            refused.push_back(!folder.empty() ? folder
                                              : line.substr(start, line.find(": ", start) - start));
        }
    }
    return refused;
}

// The source folders of the run's New Folder entries, relative to S.
std::vector<std::string> NewFolders(const std::string& said, const std::string& S) {
    std::vector<std::string> folders;
    for (const std::string& path : NamedAfter(said, "|New Folder|    |" + S + "/"))
        folders.push_back(path.substr(0, path.find('|')));
    return folders;
}

// Whether one of two relative paths is the other or lies inside it.
bool OneHoldsTheOther(const std::string& a, const std::string& b) {
    return a == b || a.starts_with(b + "/") || b.starts_with(a + "/");
}

bool CoveredBy(const std::string& path, const std::vector<std::string>& items) {
    for (const std::string& item : items)
        if (OneHoldsTheOther(CaseBlindKey(path), CaseBlindKey(item))) return true;
    return false;
}

// What a random round found wrong: the target must be the source by its
// own rules, but for what the run left alone before it began or named as
// refused by the disk (a folder copied whole is missing whole then).
std::string WhatIsWrong(const Tree& source, const Tree& target,
                        const std::vector<std::string>& leftAlone,
                        const std::vector<std::string>& refused) {
    std::string wrong;
    // A name left alone is one of two spellings of a name the other keeps:
    // only the kept one is wanted under that key.
    Tree kept;
    for (const auto& [path, content] : source)
        if (std::none_of(leftAlone.begin(), leftAlone.end(), [&](const std::string& item) {
                return path == item || path.starts_with(item + "/");
            }))
            kept[path] = content;
    const Tree wanted = ByCaseBlindKeys(kept), held = ByCaseBlindKeys(target);
    for (const auto& [key, content] : held) {
        auto it = wanted.find(key);
        if (it == wanted.end() || it->second != content)
            wrong += "  not the source's: " + key + "\n";
    }
    for (const auto& [key, content] : wanted) {
        if (held.count(key) || CoveredBy(key, leftAlone) || CoveredBy(key, refused)) continue;
        wrong += "  missing and not named: " + key + "\n";
    }
    return wrong;
}

TEST_P(CaseBlindTargetTest, RandomTreesEndAsTheSourceByTheTargetsRules) {
    const DiskKind kind = GetParam();
    DiskImage& disk = *disk_;
    const std::string T = disk.path() + "/target", beside = disk.path() + "/beside";
    WriteFile(beside + "/keep.txt", "not the run's");
    const Tree besideBefore = Snapshot(beside);
    MakeFolder(T);
    long tried = 0, held = 0;
    const long rounds = EnvNumber("TWINMERE_NAME_ROUNDS", 12);
    for (long round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::mt19937 random(static_cast<std::uint32_t>(round));
        const std::string S = dir / ("s" + std::to_string(round));
        MakeFolder(S);
        // Each round's files are newer than the last round's: what it
        // changed is seen by time, as a user's edits are.
        MakeRandomTree(S, random, 2, 1000000000 + 100 * round);
        const int status =
            RunCli({"run", "--pair", S, T, "0000", "--backup-dir", dir / "b", "--log", dir / "log"},
                   dir.path());
        const std::string said = ReadFile(dir / "stderr");
        const std::vector<std::string> alone = NamedAfter(said, "left alone: " + S + "/");
        const std::vector<std::string> refused = RefusedIn(said, T);
        ++tried;
        ASSERT_TRUE(disk.Remount());
        const std::string wrong = WhatIsWrong(Snapshot(S), Snapshot(T), alone, refused);
        const bool whole = status == (alone.empty() && refused.empty() ? 0 : 1) &&
                           said.find("Stopped") == std::string::npos && wrong.empty();
        EXPECT_TRUE(whole) << said << wrong << "source:\n"
                           << Describe(Snapshot(S)) << "target:\n"
                           << Describe(Snapshot(T));
        // The next plan is empty but for the entries of what the disk refused.
        const int again = RunCli({"plan", "--pair", S, T, "0000"}, dir.path());
        // A folder new to the target is copied whole, its names unchecked
        // by the plan: what the disk then took is named from the next plan on.
        const std::vector<std::string> aloneNow =
            NamedAfter(ReadFile(dir / "stderr"), "left alone: " + S + "/");
        bool settled = (again == 0) == aloneNow.empty();
        for (const std::string& item : aloneNow)
            settled = settled && (std::find(alone.begin(), alone.end(), item) != alone.end() ||
                                  CoveredBy(item, NewFolders(said, S)));
        for (const std::string& source : NamedAfter(ReadFile(dir / "stdout"), "|      |" + S + "/"))
            settled = settled && CoveredBy(source.substr(0, source.find('|')), refused);
        for (const char* kind : {"|Delete", "|Overwrite", "|New Folder|", "|Rename|"})
            settled = settled && (ReadFile(dir / "stdout").find(kind) == std::string::npos ||
                                  !refused.empty());
        EXPECT_TRUE(settled) << ReadFile(dir / "stdout") << ReadFile(dir / "stderr");
        held += whole && settled;
    }
    EXPECT_EQ(Snapshot(beside), besideBefore);
    RecordOutcome(std::string("names-") + NameOf(kind) + "-random",
                  std::string("random trees onto a ") + NameOf(kind) +
                      " target (names in two cases, refused characters, long names): the run "
                      "names what it leaves out, the next plan is empty but for those",
                  tried, held);
}

// The real file system that ends its process, as SIGKILL does, when a
// folder copy reaches the first item inside it: the copy's temporary stands.
class DyingInAFolderCopy : public PosixFileSystem {
public:
    Status BeforeTreeStep(const TreeStep& step) override {
        if (step.action == TreeStep::Action::CopyFile) ::raise(SIGKILL);
        return PosixFileSystem::BeforeTreeStep(step);
    }
};

// Runs S => T as twinmere-cli run does, in a child that is killed half way
// through copying a new folder. True when it died there.
bool RunKilledInAFolderCopy(const std::string& S, const std::string& T, const std::string& log) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        DyingInAFolderCopy fs;
        fs.SetWorkFolder(std::string(std::getenv("XDG_STATE_HOME")) + "/Twinmere/runs");
        testing::CollectingReporter reporter;
        Workspace ws(fs, reporter);
        ws.SetProfiles({Profile(S, T)});
        ws.BuildPlan({0});
        FileLogSink logSink(log);
        FileJournalSink journal(log);
        RunObserver quiet;
        Workspace::RunRequest request;
        request.backup = false;
        ws.Run(logSink, quiet, request, &journal);
        ::_exit(0);
    }
    int raw = 0;
    return pid > 0 && ::waitpid(pid, &raw, 0) == pid && WIFSIGNALED(raw) &&
           WTERMSIG(raw) == SIGKILL;
}

std::vector<std::string> TemporariesIn(const std::string& root) {
    std::vector<std::string> found;
    for (const auto& [path, content] : Snapshot(root))
        if (IsTemporaryName(std::filesystem::path(path).filename().string())) found.push_back(path);
    return found;
}

// A disk mounted again after a run was killed on it: exfat-fuse numbers its
// items afresh on every mount, so the killed run's temporary is known by its
// place and its random name. The next run neither lists nor saves it as the
// user's, and removes it.
TEST_P(CaseBlindTargetTest, AKilledRunsTemporaryIsRemovedAfterTheDiskIsMountedAgain) {
    DiskImage& disk = *disk_;
    const std::string S = dir / "s", T = disk.path() + "/t", B = dir / "b";
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        WriteFile(S + "/new/" + name, name);
    MakeFolder(T);
    ASSERT_TRUE(RunKilledInAFolderCopy(S, T, dir / "killed.log"));
    ASSERT_EQ(TemporariesIn(T).size(), 1u) << Describe(Snapshot(T));
    ASSERT_TRUE(disk.Remount());

    EXPECT_EQ(RunCli({"plan", "--pair", S, T, "0000"}, dir.path()), 0);
    EXPECT_EQ(ReadFile(dir / "stdout"), "|New Folder|    |" + S + "/new| => |" + T + "/new|\n");
    EXPECT_EQ(RunCli({"run", "--pair", S, T, "0000", "--backup-dir", B, "--log", dir / "log"},
                     dir.path()),
              0)
        << ReadFile(dir / "stderr");
    ASSERT_TRUE(disk.Remount());
    EXPECT_TRUE(TemporariesIn(T).empty()) << Describe(Snapshot(T));
    EXPECT_EQ(Snapshot(T), Snapshot(S));
    EXPECT_TRUE(Snapshot(B).empty()) << Describe(Snapshot(B));
}

// What a dead run recorded is taken at its word only so far: on a disk that
// numbers its items afresh, an item it made is known by its place and random
// name, but a user's file it was about to replace (displaced under such a
// name for a moment) only by its number. What stands there under another
// number may be what another program saved meanwhile, and stays.
TEST_P(CaseBlindTargetTest, ADisplacedFileIsKnownByItsNumberAloneAfterTheDiskIsMountedAgain) {
    DiskImage& disk = *disk_;
    const std::string S = dir / "s", T = disk.path() + "/t";
    WriteFile(S + "/keep.txt", "keep");
    const std::string made = T + "/.twinmere-00000000000000aa.tmp";
    const std::string displaced = T + "/.twinmere-00000000000000bb.tmp";
    WriteFile(made, "a copy the run made");
    WriteFile(displaced, "what another program saved");
    // The journal of a run no longer running, its records under numbers
    // nothing here has: an item it made, and a file it displaced.
    const std::string journal = std::string(std::getenv("XDG_STATE_HOME")) +
                                "/Twinmere/runs/run-1-00000000000000cc.journal";
    WriteFile(journal, std::string("1 1 ") + made + '\0' + "D 1 2 " + displaced + '\0');
    // 0001: what only the target holds is left, so only leftovers go.
    EXPECT_EQ(RunCli({"run", "--pair", S, T, "0001", "--no-backup", "--backup-dir", dir / "b",
                      "--log", dir / "log"},
                     dir.path()),
              0)
        << ReadFile(dir / "stderr");
    EXPECT_FALSE(std::filesystem::exists(made));
    EXPECT_EQ(ReadFile(displaced), "what another program saved");
    EXPECT_EQ(ReadFile(T + "/keep.txt"), "keep");
}

INSTANTIATE_TEST_SUITE_P(Disks, CaseOnlyRenameTest,
                         ::testing::Values(DiskKind::Fat, DiskKind::Exfat),
                         [](const auto& info) { return std::string(NameOf(info.param)); });
INSTANTIATE_TEST_SUITE_P(Disks, CaseBlindTargetTest,
                         ::testing::Values(DiskKind::Fat, DiskKind::Exfat, DiskKind::Ntfs),
                         [](const auto& info) { return std::string(NameOf(info.param)); });

}  // namespace
}  // namespace twinmere::reliability
