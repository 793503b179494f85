// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "model/path_names.h"
#include "model/plan.h"

namespace twinmere {
namespace {

TEST(EntryText, EachKindHasItsSeventeenCharacterPrefix) {
    EXPECT_EQ(EntryText(ActionKind::NewFolder, "/s/A", "/t/A"), "|New Folder|    |/s/A| => |/t/A|");
    EXPECT_EQ(EntryText(ActionKind::DeleteFolder, "/t/X", ""), "|Delete Folder| |/t/X|");
    EXPECT_EQ(EntryText(ActionKind::NewFile, "/s/a", "/t/"), "|New File|      |/s/a| => |/t/|");
    EXPECT_EQ(EntryText(ActionKind::DeleteFile, "/t/b", ""), "|Delete File|   |/t/b|");
    EXPECT_EQ(EntryText(ActionKind::OverwriteFile, "/s/c", "/t/c"),
              "|Overwrite File||/s/c| => |/t/c|");
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(EntryText(static_cast<ActionKind>(k), "x", "y")[16], '|');
}

TEST(Plan, NewestEntryStandsAtTheHeadOfItsGroup) {
    Plan plan;
    plan.InsertAt(0, {ActionKind::DeleteFile, "d1", ""});
    plan.InsertAt(0, {ActionKind::NewFolder, "f1", "x"});
    plan.InsertAt(1, {ActionKind::DeleteFile, "d2", ""});
    plan.InsertAt(0, {ActionKind::NewFolder, "f2", "x"});
    ASSERT_EQ(plan.size(), 4u);
    EXPECT_EQ(plan.at(0).from, "f2");
    EXPECT_EQ(plan.at(1).from, "f1");
    EXPECT_EQ(plan.at(2).from, "d2");
    EXPECT_EQ(plan.at(3).from, "d1");
    EXPECT_EQ(plan.GroupStart(ActionKind::DeleteFile), 2u);
    EXPECT_THROW(plan.InsertAt(0, {ActionKind::OverwriteFile, "o", "p"}), std::logic_error);
}

TEST(Plan, TicksAreKeptPerEntry) {
    Plan plan;
    for (int i = 0; i < 3; ++i)
        plan.InsertAt(0, {ActionKind::NewFile, std::to_string(i), "/t/"});
    EXPECT_EQ(plan.TickedCount(), 0u);
    plan.TickAll();
    plan.SetTicked(1, false);
    EXPECT_EQ(plan.TickedCount(), 2u);
    EXPECT_FALSE(plan.at(1).ticked);
    plan.clear();
    EXPECT_TRUE(plan.empty());
}

TEST(PathNames, NameFunctions) {
    EXPECT_EQ(GetFileName("/a/b/report.doc"), "report.doc");
    EXPECT_EQ(GetFileName("/a/b/"), "b");
    EXPECT_EQ(GetBaseName("/a/photos.old"), "photos");
    EXPECT_EQ(GetBaseName("/a/archive.tar.gz"), "archive.tar");
    EXPECT_EQ(GetBaseName("/a/notes"), "notes");
    EXPECT_EQ(GetExtensionName("/a/report.doc"), "doc");
    EXPECT_EQ(GetExtensionName("/a/notes"), "");
}

TEST(PathNames, SeparatorIsJoinedOnlyWhereMissing) {
    EXPECT_EQ(WithTrailingSeparator("/data"), "/data/");
    EXPECT_EQ(WithTrailingSeparator("/data/"), "/data/");
    EXPECT_EQ(WithTrailingSeparator("/"), "/");  // a root is not doubled
    EXPECT_EQ(WithoutTrailingSeparator("/data//"), "/data");
    EXPECT_EQ(WithoutTrailingSeparator("/"), "/");
}

// ParentOf is the name function (empty for a bare name); FolderHolding is
// what to open to reach the item, so a bare name lies in ".".
TEST(PathNames, TheFolderHoldingAnItem) {
    const struct {
        const char *path, *parent, *holding;
    } cases[] = {
        {"/data/photos/a.jpg", "/data/photos", "/data/photos"},
        {"/data/photos//", "/data", "/data"},
        {"/data", "/", "/"},
        {"/", "/", "/"},
        {"notes.txt", "", "."},
        {"work/notes.txt", "work", "work"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ParentOf(c.path), c.parent);
        EXPECT_EQ(FolderHolding(c.path), c.holding);
    }
}

TEST(PathNames, SameOrInsideIsJudgedByWholeComponents) {
    EXPECT_TRUE(IsSameOrInside("/a/b", "/a"));
    EXPECT_TRUE(IsSameOrInside("/a", "/a/"));
    EXPECT_FALSE(IsSameOrInside("/ab", "/a"));
    EXPECT_FALSE(IsSameOrInside("/a", "/a/b"));
    EXPECT_TRUE(IsSameOrInside("/x", "/"));
}

TEST(PathNames, RelativePathsAreMadeAbsoluteWithoutChangingWhatTheyName) {
    const struct {
        const char *path, *absolute;
    } cases[] = {
        {"src", "/home/u/src"},
        {"./src/", "/home/u/src/"},
        {"src/./a//b", "/home/u/src/a/b"},
        {".", "/home/u"},
        {"../x", "/home/u/../x"},  // a link may stand at u: ".." is left to the disk
        {"/data//photos/.", "/data/photos"},
        {"/", "/"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AbsolutePath(c.path, "/home/u"), c.absolute) << c.path;
    EXPECT_EQ(AbsolutePath("a", "/"), "/a");
    EXPECT_TRUE(IsAbsolutePath("/a"));
    EXPECT_FALSE(IsAbsolutePath("a/b"));
}

}  // namespace
}  // namespace twinmere
