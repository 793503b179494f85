// SPDX-License-Identifier: GPL-3.0-or-later
// Giving an item another spelling goes through a name of its own, so that a
// case-blind disk takes it as a rename at all. These run on a disk that
// tells case apart, where the new name can be a different item: the rename
// must then replace nothing, and a kill between its two steps must leave
// something undo can put back.
#include "engine/case_rename.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/test_support.h"
#include "engine/execute.h"
#include "engine/undo.h"
#include "platform/posix_file_system.h"

namespace twinmere {
namespace {

using testing::CollectingReporter;
using testing::ReadFile;
using testing::RecordingProgress;
using testing::TempDir;
using testing::WriteFile;

namespace fs = std::filesystem;

TEST(CaseRenameTest, RenamesByWayOfItsOwnNameAndLeavesNothingBehind) {
    TempDir dir;
    PosixFileSystem disk;
    const std::string from = dir / "photo.jpg", to = dir / "Photo.JPG";
    WriteFile(from, "old photo");
    const std::string midway = MidwayName(from, to);
    EXPECT_EQ(fs::path(midway).parent_path(), fs::path(dir.path()));
    EXPECT_EQ(midway, MidwayName(from, to));
    EXPECT_NE(midway, MidwayName(to, from));

    ASSERT_TRUE(RenameInCase(disk, from, to).ok());
    EXPECT_EQ(ReadFile(to), "old photo");
    EXPECT_FALSE(fs::exists(from));
    EXPECT_FALSE(fs::exists(midway));
    Result<bool> listed = ListedAsSpelt(disk, to);
    EXPECT_TRUE(listed.ok() && listed.value);
    listed = ListedAsSpelt(disk, from);
    EXPECT_TRUE(listed.ok() && !listed.value);
}

TEST(CaseRenameTest, ANameTakenByAnotherItemIsNeverReplaced) {
    TempDir dir;
    PosixFileSystem disk;
    const std::string from = dir / "a.txt", to = dir / "A.txt";
    WriteFile(from, "lower");
    WriteFile(to, "upper");
    const Status s = RenameInCase(disk, from, to);
    EXPECT_EQ(s.failure(), Failure::Exists) << s.Describe();
    EXPECT_EQ(s.path, to);
    EXPECT_EQ(ReadFile(from), "lower");
    EXPECT_EQ(ReadFile(to), "upper");
    EXPECT_FALSE(fs::exists(MidwayName(from, to)));
}

// A run's Rename entry checks its item is still what the plan saw, and undo
// gives the item its old name back: from the new one, or from the midway
// name where a kill left it.
class RenameEntryTest : public ::testing::Test {
protected:
    RunToUndo RunOf(const PlanEntry& entry) {
        RunToUndo run;
        run.fromJournal = true;
        run.roots = {dir.path()};
        JournalEntry e;
        e.number = 1;
        e.entry = entry;
        e.before = ItemState{ItemState::Kind::File, 9, 0, 0};
        run.entries.push_back(e);
        return run;
    }
    void Undo(const RunToUndo& run) {
        const UndoPlan plan = PlanUndo(disk, run);
        ASSERT_EQ(plan.steps.size(), 1u);
        EXPECT_EQ(plan.steps[0].kind, UndoStep::Kind::Rename);
        RecordingProgress progress;
        const UndoOutcome outcome = CarryOutUndo(disk, reporter, plan, run, progress);
        EXPECT_EQ(outcome.run.done, 1u) << (outcome.cannot.empty() ? "" : outcome.cannot[0]);
    }

    TempDir dir;
    PosixFileSystem disk;
    CollectingReporter reporter;
    const std::string from = dir / "photo.jpg", to = dir / "Photo.JPG";
};

TEST_F(RenameEntryTest, RenamesOnlyTheItemThePlanSawAndUndoPutsTheNameBack) {
    WriteFile(from, "old photo", 1000000000);
    Plan plan;
    SeenItem seen{SeenItem::Kind::File, 0, 1000000000, 8};  // one byte short of what is there
    plan.InsertAt(0, ActionKind::Rename, from, to, true, seen);
    RecordingProgress progress;
    RunOutcome outcome = CarryOutPlan(disk, reporter, plan, progress, {});
    ASSERT_EQ(outcome.failures.size(), 1u);
    EXPECT_TRUE(outcome.failures[0].status.changedSincePlan());
    EXPECT_EQ(ReadFile(from), "old photo");

    plan.clear();
    seen.size = 9;
    plan.InsertAt(0, ActionKind::Rename, from, to, true, seen);
    outcome = CarryOutPlan(disk, reporter, plan, progress, {});
    EXPECT_TRUE(outcome.finished());
    EXPECT_EQ(ReadFile(to), "old photo");
    EXPECT_FALSE(fs::exists(from));

    Undo(RunOf(plan.at(0)));
    EXPECT_EQ(ReadFile(from), "old photo");
    EXPECT_FALSE(fs::exists(to));
}

TEST_F(RenameEntryTest, UndoFindsAnItemAKillLeftBetweenItsTwoNames) {
    WriteFile(MidwayName(from, to), "old photo");
    Undo(RunOf(PlanEntry{ActionKind::Rename, from, to, true}));
    EXPECT_EQ(ReadFile(from), "old photo");
    EXPECT_FALSE(fs::exists(MidwayName(from, to)));
    EXPECT_FALSE(fs::exists(to));
}

TEST_F(RenameEntryTest, UndoLeavesAnItemThatWasNeverRenamed) {
    WriteFile(from, "old photo");
    EXPECT_TRUE(PlanUndo(disk, RunOf(PlanEntry{ActionKind::Rename, from, to, true})).steps.empty());
}

}  // namespace
}  // namespace twinmere
