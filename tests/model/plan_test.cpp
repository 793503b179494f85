// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "model/path_names.h"
#include "model/plan.h"

namespace twinmere {
namespace {

// Every prefix is the kind's name in bars, padded to seventeen characters so that each path starts
// at the same column; "|Overwrite File|" fills all seventeen with no space. Entries for the two
// delete kinds show one path, and the others show "from => to".
TEST(EntryText, EachKindHasItsSeventeenCharacterPrefix) {
    EXPECT_EQ(EntryText(ActionKind::NewFolder, "/s/A", "/t/A"), "|New Folder|    |/s/A| => |/t/A|");
    EXPECT_EQ(EntryText(ActionKind::DeleteFolder, "/t/X", ""), "|Delete Folder| |/t/X|");
    EXPECT_EQ(EntryText(ActionKind::NewFile, "/s/a", "/t/"), "|New File|      |/s/a| => |/t/|");
    EXPECT_EQ(EntryText(ActionKind::DeleteFile, "/t/b", ""), "|Delete File|   |/t/b|");
    EXPECT_EQ(EntryText(ActionKind::OverwriteFile, "/s/c", "/t/c"),
              "|Overwrite File||/s/c| => |/t/c|");
    EXPECT_EQ(EntryText(ActionKind::Rename, "/t/a", "/t/A"), "|Rename|        |/t/a| => |/t/A|");
    // The loop casts the values 0 through 5 to ActionKind and expects the closing bar of each
    // prefix at index 16.
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(EntryText(static_cast<ActionKind>(k), "x", "y")[16], '|');
}

// Trace: d1 goes in first; f1 is put at 0, ahead of it; d2 is put at 1, the head of the DeleteFile
// group; f2 is put at 0. The result is f2, f1, d2, d1, so the NewFolder group comes before the
// DeleteFile group, which starts at 2. Putting an OverwriteFile entry at 0, ahead of the NewFolder
// group, throws std::logic_error.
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

// New entries start unticked. After TickAll, unticking entry 1 leaves 2 of the 3 ticked, and
// clear() leaves the plan empty.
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

// Written with "/", each path of these tables is turned into the platform's
// own form, so Windows runs them with its separator too.
std::string Native(std::string_view path) {
    // Each '/' becomes kNativeSeparator, and every other character is kept.
    std::string native(path);
    std::replace(native.begin(), native.end(), '/', kNativeSeparator);
    return native;
}

TEST(PathNames, NameFunctions) {
    // GetFileName ignores a trailing separator, so "/a/b/" gives "b". GetBaseName drops only the
    // text after the last dot, so "archive.tar.gz" gives "archive.tar", and a name with no dot has
    // an empty extension.
    EXPECT_EQ(GetFileName(Native("/a/b/report.doc")), "report.doc");
    EXPECT_EQ(GetFileName(Native("/a/b/")), "b");
    EXPECT_EQ(GetBaseName(Native("/a/photos.old")), "photos");
    EXPECT_EQ(GetBaseName(Native("/a/archive.tar.gz")), "archive.tar");
    EXPECT_EQ(GetBaseName(Native("/a/notes")), "notes");
    EXPECT_EQ(GetExtensionName(Native("/a/report.doc")), "doc");
    EXPECT_EQ(GetExtensionName(Native("/a/notes")), "");
}

TEST(PathNames, SeparatorIsJoinedOnlyWhereMissing) {
    EXPECT_EQ(WithTrailingSeparator(Native("/data")), Native("/data/"));
    EXPECT_EQ(WithTrailingSeparator(Native("/data/")), Native("/data/"));
    EXPECT_EQ(WithTrailingSeparator(Native("/")), Native("/"));  // a root is not doubled
    // All trailing separators go ("/data//" gives "/data"), but a lone root stays as it is.
    EXPECT_EQ(WithoutTrailingSeparator(Native("/data//")), Native("/data"));
    EXPECT_EQ(WithoutTrailingSeparator(Native("/")), Native("/"));
}

// ParentOf is the name function (empty for a bare name); FolderHolding is
// what to open to reach the item, so a bare name lies in ".".
TEST(PathNames, TheFolderHoldingAnItem) {
    // Each row gives a path, its ParentOf and its FolderHolding. These differ only for the bare
    // name, where ParentOf is empty and FolderHolding is ".".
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
        EXPECT_EQ(ParentOf(Native(c.path)), Native(c.parent));
        EXPECT_EQ(FolderHolding(Native(c.path)), Native(c.holding));
    }
}

// The check compares whole names, so "/ab" is not inside "/a" although it starts with it. Doubled
// and trailing separators are ignored ("/a//b/" is inside "/a"), and everything is inside the
// root.
TEST(PathNames, SameOrInsideIsJudgedByWholeComponents) {
    const struct {
        const char *inner, *outer;
        bool inside;
    } cases[] = {
        {"/a/b", "/a", true},  {"/a", "/a/", true}, {"/ab", "/a", false},
        {"/a", "/a/b", false}, {"/x", "/", true},   {"/a//b/", "/a", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.inner) + " in " + c.outer);
        EXPECT_EQ(IsSameOrInside(Native(c.inner), Native(c.outer)), c.inside);
    }
}

// Relative paths are joined to "/home/u". "." names and doubled separators are dropped, but ".."
// is kept. A trailing separator after a name survives, as "./src/" shows, and the empty path stays
// empty.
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
        EXPECT_EQ(AbsolutePath(Native(c.path), Native("/home/u")), Native(c.absolute)) << c.path;
    // With "/" as the base, the joined path gets one separator, not two.
    EXPECT_EQ(AbsolutePath("a", Native("/")), Native("/a"));
    EXPECT_TRUE(IsAbsolutePath(Native("/a")));
    EXPECT_FALSE(IsAbsolutePath(Native("a/b")));
}

#ifdef _WIN32
// Windows takes either separator and a drive's root, and tells no names
// apart by case.
TEST(PathNames, WindowsPathsAsWindowsReadsThem) {
    // "C:Data" names no root, so it is not absolute. A drive's root keeps its separator, "/" and
    // "\\" are both accepted, and IsSameOrInside ignores case ("c:/data") while still comparing
    // whole names ("C:\\DataX" is not inside "C:\\Data").
    EXPECT_TRUE(IsAbsolutePath("C:\\Data"));
    EXPECT_TRUE(IsAbsolutePath("C:/Data"));
    EXPECT_FALSE(IsAbsolutePath("C:Data"));
    EXPECT_EQ(WithoutTrailingSeparator("C:\\"), "C:\\");
    EXPECT_EQ(ParentOf("C:\\Data\\a.txt"), "C:\\Data");
    EXPECT_EQ(ParentOf("C:\\Data"), "C:\\");
    EXPECT_EQ(GetFileName("C:/Data/a.txt"), "a.txt");
    EXPECT_TRUE(IsSameOrInside("C:\\Data\\Photos", "c:/data"));
    EXPECT_TRUE(IsSameOrInside("C:\\Data", "C:\\"));
    EXPECT_FALSE(IsSameOrInside("C:\\DataX", "C:\\Data"));
    EXPECT_EQ(AbsolutePath("photos\\.\\2020", "C:\\Data"), "C:\\Data\\photos\\2020");
}
#endif

}  // namespace
}  // namespace twinmere
