// SPDX-License-Identifier: GPL-3.0-or-later
// Targets on the disks users back up to: FAT and exFAT take "photo.jpg" and
// "Photo.JPG" for one file and refuse names like "a:b"; NTFS through ntfs-3g
// tells case apart. A source whose names changed only in case must never
// become a copy that lands on the old file and a deletion that removes it;
// names a target cannot take are left alone and named, not a run stopped
// half way. Each disk is an image mounted through FUSE; a kind that cannot
// be mounted here is skipped with the reason.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "common/test_support.h"
#include "model/target_names.h"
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

class CaseBlindTargetTest : public ::testing::TestWithParam<DiskKind> {};
using CaseOnlyRenameTest = CaseBlindTargetTest;

TEST_P(CaseOnlyRenameTest, NothingLostAndTheNextPlanEmpty) {
    const DiskKind kind = GetParam();
    if (const std::string why = WhyNoDisk(kind); !why.empty()) GTEST_SKIP() << why;
    TempDir dir;
    ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    DiskImage disk(kind, dir.path());
    if (!disk.mounted()) GTEST_SKIP() << NameOf(kind) << " could not be mounted here";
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
            EXPECT_TRUE(check(RunCli(run, dir.path()) == 0)) << ReadFile(dir / "stderr");
            ASSERT_TRUE(disk.Remount());
            EXPECT_TRUE(check(ByCaseBlindKeys(Snapshot(T)) == ByCaseBlindKeys(Snapshot(S))))
                << "the target is not the source by its own rules";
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
            EXPECT_TRUE(check(ByCaseBlindKeys(Snapshot(T)) == ByCaseBlindKeys(before)))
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
    if (const std::string why = WhyNoDisk(kind); !why.empty()) GTEST_SKIP() << why;
    TempDir dir;
    ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    DiskImage disk(kind, dir.path());
    if (!disk.mounted()) GTEST_SKIP() << NameOf(kind) << " could not be mounted here";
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

INSTANTIATE_TEST_SUITE_P(Disks, CaseOnlyRenameTest,
                         ::testing::Values(DiskKind::Fat, DiskKind::Exfat),
                         [](const auto& info) { return std::string(NameOf(info.param)); });
INSTANTIATE_TEST_SUITE_P(Disks, CaseBlindTargetTest,
                         ::testing::Values(DiskKind::Fat, DiskKind::Exfat, DiskKind::Ntfs),
                         [](const auto& info) { return std::string(NameOf(info.param)); });

}  // namespace
}  // namespace twinmere::reliability
