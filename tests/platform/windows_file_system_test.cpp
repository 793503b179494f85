// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows file system on a real disk (a Wine drive in CI): listings,
// states, names no UTF-8 text holds, places, locks, links never followed
// beneath a root, and a plan built through it by the engine.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/string_sinks.h"
#include "engine/workspace.h"
#include "model/plan.h"
#include "model/profile.h"
#include "platform/windows_file_system.h"
#include "platform/windows_paths.h"
#include "platform/windows_test_folders.h"

namespace twinmere {
namespace {

using windows::LongPath;
using windows::NarrowName;
using windows::WideName;
using namespace windows_testing;

// Each wide name must survive NarrowName then WideName unchanged, including a character beyond the
// 16-bit plane and lone high and low surrogates, which valid UTF-8 cannot hold. The last check
// pins one ordinary conversion.
TEST(WindowsPaths, NamesComeBackAsThemselves) {
    const std::vector<std::wstring> names = {L"plain",
                                             L"caf\u00e9",
                                             L"\u6587\u4ef6",
                                             L"\U0001F600 smile",
                                             std::wstring(L"lone ") + wchar_t(0xD800) + L" high",
                                             std::wstring(1, wchar_t(0xDC01))};
    for (const std::wstring& name : names)
        EXPECT_EQ(WideName(NarrowName(name)), name);
    EXPECT_EQ(NarrowName(L"caf\u00e9"), "caf\xc3\xa9");
}

TEST(WindowsPaths, LongPathsAreAbsoluteWithThePrefix) {
    EXPECT_EQ(LongPath("C:/data/photos"), L"\\\\?\\C:\\data\\photos");
    EXPECT_EQ(LongPath("C:\\data\\.\\old\\..\\photos"), L"\\\\?\\C:\\data\\photos");
    EXPECT_EQ(LongPath("\\\\server\\share\\x"), L"\\\\?\\UNC\\server\\share\\x");
    EXPECT_EQ(windows::UsualPath(L"\\\\?\\UNC\\server\\share\\x"), "\\\\server\\share\\x");
}

// FromWindowsError maps a Windows error code to a Failure, keeps the given path and fills in a
// description. A sharing violation is Busy, a missing path NotFound, a full disk NoSpace and a
// move across devices CrossDevice.
TEST(WindowsPaths, ErrorsNameThePathAndTheFailure) {
    const Status s = windows::FromWindowsError(ERROR_SHARING_VIOLATION, "C:\\a.doc");
    EXPECT_EQ(s.failure(), Failure::Busy);
    EXPECT_EQ(s.path, "C:\\a.doc");
    EXPECT_FALSE(s.description.empty());
    EXPECT_EQ(windows::FromWindowsError(ERROR_PATH_NOT_FOUND, "").failure(), Failure::NotFound);
    EXPECT_EQ(windows::FromWindowsError(ERROR_DISK_FULL, "").failure(), Failure::NoSpace);
    EXPECT_EQ(windows::FromWindowsError(ERROR_NOT_SAME_DEVICE, "").failure(), Failure::CrossDevice);
}

// Folders and files are listed apart. The expected file order puts "Read only" before "b.txt", as
// byte order of the UTF-8 names would.
TEST(WindowsFileSystemTest, ListsAFolderAsItIs) {
    TempFolder dir;
    MakeFolder(dir / "sub");
    WriteFile(dir / "b.txt", "hello");
    WriteFile(dir / "caf\xc3\xa9.txt", "");
    WriteFile(dir / "Read only", "x");
    // The read-only attribute is set only after the file is written. The listing then shows it as
    // mode 0444, against 0644 for an ordinary file.
    SetFileAttributesW(LongPath(dir / "Read only").c_str(), FILE_ATTRIBUTE_READONLY);
    const std::string odd = "\xe6\x96\x87\xe4\xbb\xb6 \xf0\x9f\x98\x80";  // beyond the 16-bit plane
    WriteFile(dir / odd, "?");

    WindowsFileSystem fs;
    Result<FolderListing> r = fs.ListFolder(dir.path());
    ASSERT_TRUE(r.ok()) << r.status.Line();
    EXPECT_EQ(r.value.folders, std::vector<std::string>{"sub"});
    std::vector<std::string> names;
    for (const FileItem& f : r.value.files)
        names.push_back(f.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Read only", "b.txt", "caf\xc3\xa9.txt", odd}));
    // files[1] is b.txt by the order above. Windows keeps file times in 100-nanosecond steps, so
    // the expected 123456700 nanoseconds ends in two zeros.
    const FileItem& b = r.value.files[1];
    EXPECT_EQ(b.size, 5);
    EXPECT_EQ(b.mtime, kSeconds);
    EXPECT_EQ(b.mtimeNanos, 123456700);
    EXPECT_FALSE(b.link);
    EXPECT_EQ(r.value.files[0].attributes.mode, 0444u);
    EXPECT_EQ(b.attributes.mode, 0644u);
    // The volume is expected to compare names regardless of case and not to keep permission bits.
    EXPECT_TRUE(r.value.caseBlind);
    EXPECT_FALSE(r.value.keepsBits);

    // Found again under the name the listing gave, whatever its characters.
    Result<ItemState> st = fs.StateOf(dir / odd);
    ASSERT_TRUE(st.ok()) << st.status.Line();
    EXPECT_EQ(st.value.kind, ItemState::Kind::File);
    EXPECT_EQ(st.value.size, 1);
}

// A missing item is an ok result of Kind::None, even when its parent is missing too. "F" finds the
// file "f" because names ignore case.
TEST(WindowsFileSystemTest, TellsWhatStandsAtAPath) {
    TempFolder dir;
    MakeFolder(dir / "sub");
    WriteFile(dir / "f", "abc");
    WindowsFileSystem fs;
    struct Case {
        std::string path;
        ItemState::Kind kind;
    };
    for (const Case& c : std::vector<Case>{{dir / "sub", ItemState::Kind::Folder},
                                           {dir / "f", ItemState::Kind::File},
                                           {dir / "F", ItemState::Kind::File},  // any case
                                           {dir / "missing", ItemState::Kind::None},
                                           {dir / "missing\\below", ItemState::Kind::None}}) {
        Result<ItemState> st = fs.StateOf(c.path);
        ASSERT_TRUE(st.ok()) << c.path << ": " << st.status.Line();
        EXPECT_EQ(st.value.kind, c.kind) << c.path;
    }
    // A trailing backslash still names the folder.
    EXPECT_TRUE(fs.FolderExists(dir / "sub\\"));
    EXPECT_FALSE(fs.FolderExists(dir / "f"));
    EXPECT_TRUE(fs.FileExists(dir / "f"));
    EXPECT_FALSE(fs.PathExists(dir / "missing"));
}

// Twelve levels of 40-character names push the path past 400 characters, beyond the classic
// 260-character limit. Listing and comparing must work both before and after the tree's top is
// opened as a root.
TEST(WindowsFileSystemTest, ReachesPathsBeyondTheOldLengthLimit) {
    TempFolder dir;
    std::string deep = dir.path();
    for (int i = 0; i < 12; ++i) {
        deep += "\\" + std::string(40, static_cast<char>('a' + i));
        MakeFolder(deep);
    }
    ASSERT_GT(deep.size(), 400u);
    WriteFile(deep + "\\end.txt", "deep");
    WindowsFileSystem fs;
    for (bool rooted : {false, true}) {
        if (rooted) {
            ASSERT_TRUE(fs.OpenRoots({dir.path()}).ok());
        }
        Result<FolderListing> r = fs.ListFolder(deep);
        ASSERT_TRUE(r.ok()) << r.status.Line();
        ASSERT_EQ(r.value.files.size(), 1u);
        EXPECT_EQ(r.value.files[0].size, 4);
        // Comparing the deep file with itself shows it can be opened and read.
        Result<bool> same = fs.SameContent(deep + "\\end.txt", deep + "\\end.txt");
        ASSERT_TRUE(same.ok()) << same.status.Line();
        EXPECT_TRUE(same.value);
    }
}

// SameContent is true only for equal bytes: one changed letter or a shorter file gives false. A
// missing second file fails with NotFound naming that file.
TEST(WindowsFileSystemTest, ComparesContents) {
    TempFolder dir;
    WriteFile(dir / "a", "same bytes");
    WriteFile(dir / "b", "same bytes");
    WriteFile(dir / "c", "same byteS");
    WriteFile(dir / "d", "same");
    WindowsFileSystem fs;
    struct Case {
        std::string other;
        bool same;
    };
    for (const Case& c : std::vector<Case>{{"b", true}, {"c", false}, {"d", false}}) {
        Result<bool> r = fs.SameContent(dir / "a", dir / c.other);
        ASSERT_TRUE(r.ok()) << r.status.Line();
        EXPECT_EQ(r.value, c.same) << c.other;
    }
    Result<bool> missing = fs.SameContent(dir / "a", dir / "gone");
    EXPECT_EQ(missing.status.failure(), Failure::NotFound);
    EXPECT_EQ(missing.status.path, dir / "gone");
}

// Spellings that differ in case, detour through "x\.." (x need not exist) or end in a backslash
// must give one id; the first ancestor must be the parent's id.
TEST(WindowsFileSystemTest, KnowsOneFolderUnderTwoSpellings) {
    TempFolder dir;
    MakeFolder(dir / "Photos");
    WindowsFileSystem fs;
    Result<FolderPlace> a = fs.FolderPlaceOf(dir / "Photos");
    Result<FolderPlace> b = fs.FolderPlaceOf(dir / "x\\..\\PHOTOS\\");
    Result<FolderPlace> parent = fs.FolderPlaceOf(dir.path());
    ASSERT_TRUE(a.ok() && b.ok() && parent.ok()) << a.status.Line() << b.status.Line();
    EXPECT_EQ(a.value.id, b.value.id);
    ASSERT_FALSE(a.value.ancestors.empty());
    EXPECT_EQ(a.value.ancestors.front(), parent.value.id);
    EXPECT_NE(a.value.id, parent.value.id);

    // CanonicalPath accepts a path whose end does not exist yet: the existing part takes its case
    // from disk (Photos), and the missing tail is kept as written without the trailing backslash.
    Result<std::string> canonical = fs.CanonicalPath(dir / "photos\\not yet\\");
    ASSERT_TRUE(canonical.ok()) << canonical.status.Line();
    EXPECT_TRUE(canonical.value.ends_with("\\Photos\\not yet")) << canonical.value;
}

// A locked root makes another instance's lock fail as Busy, naming the folder asked for, both on
// the same folder and on one inside it. The folder holding it is refused too, while a sibling can
// be locked. Once the first instance closes its roots, the folder can be locked again.
TEST(WindowsFileSystemTest, RunsOnOneFolderOrFoldersInsideEachOtherExcludeEachOther) {
    TempFolder dir;
    MakeFolder(dir / "a");
    MakeFolder(dir / "a\\inner");
    MakeFolder(dir / "b");
    WindowsFileSystem first, second;
    ASSERT_TRUE(first.OpenRoots({dir / "a"}).ok());
    ASSERT_TRUE(first.LockRoot(dir / "a", false).ok());
    struct Case {
        std::string folder;
        bool refused;
    };
    for (const Case& c :
         std::vector<Case>{{dir / "a", true}, {dir / "a\\inner", true}, {dir / "b", false}}) {
        ASSERT_TRUE(second.OpenRoots({c.folder}).ok());
        const Status s = second.LockRoot(c.folder, false);
        EXPECT_EQ(!s.ok(), c.refused) << c.folder << ": " << s.Line();
        if (c.refused) {
            EXPECT_EQ(s.failure(), Failure::Busy);
            EXPECT_EQ(s.path, c.folder);
        }
        // Closing the second instance's roots after each case drops any lock it took, so every
        // case starts without one.
        second.CloseRoots();
    }
    // The folder holding the locked one is taken by no run either.
    ASSERT_TRUE(second.OpenRoots({dir.path()}).ok());
    EXPECT_FALSE(second.LockRoot(dir.path(), false).ok());
    second.CloseRoots();

    // Closing the first instance's roots must release its lock, since the second then locks the
    // same folder.
    first.CloseRoots();
    ASSERT_TRUE(second.OpenRoots({dir / "a"}).ok());
    EXPECT_TRUE(second.LockRoot(dir / "a", false).ok());
}

// A folder link is followed when named directly with no root open. Once its folder is opened as a
// root, the link is listed as a file marked link, and every path through it fails with ELOOP.
TEST(WindowsFileSystemTest, NeverFollowsALinkBeneathARoot) {
    TempFolder made;
    const std::string base = TreeWithAFolderLink(made);
    // An empty base means no folder link could be made, so the test is skipped.
    if (base.empty()) GTEST_SKIP() << "no folder link can be made here";
    const std::string tree = base + "\\tree", link = tree + "\\link";
    const std::string secret = base + "\\elsewhere\\secret.txt";

    WindowsFileSystem fs;
    // Named by the user, a link to a folder is that folder.
    EXPECT_TRUE(fs.FolderExists(link));
    Result<FolderListing> named = fs.ListFolder(link);
    ASSERT_TRUE(named.ok()) << named.status.Line();
    ASSERT_EQ(named.value.files.size(), 1u);
    EXPECT_EQ(named.value.files[0].name, "secret.txt");
    ASSERT_TRUE(fs.OpenRoots({tree}).ok());
    Result<FolderListing> r = fs.ListFolder(tree);
    ASSERT_TRUE(r.ok()) << r.status.Line();
    EXPECT_TRUE(r.value.folders.empty());
    ASSERT_EQ(r.value.files.size(), 1u);
    EXPECT_EQ(r.value.files[0].name, "link");
    EXPECT_TRUE(r.value.files[0].link);

    Result<ItemState> st = fs.StateOf(link);
    ASSERT_TRUE(st.ok()) << st.status.Line();
    EXPECT_EQ(st.value.kind, ItemState::Kind::Link);
    EXPECT_FALSE(fs.FolderExists(link));
    for (const std::string& through : {link, link + "\\secret.txt"}) {
        Result<FolderListing> listed = fs.ListFolder(through);
        EXPECT_EQ(listed.status.number, ELOOP) << through << ": " << listed.status.Line();
    }
    // The failure names the link itself, not the deeper path asked for, showing where the walk
    // stopped.
    Result<FolderListing> inside = fs.ListFolder(link + "\\deeper");
    EXPECT_EQ(inside.status.number, ELOOP);
    EXPECT_EQ(inside.status.path, link);
    // Reading through the link fails too, though the file it leads to exists at secret.
    Result<bool> read = fs.SameContent(link + "\\secret.txt", secret);
    EXPECT_EQ(read.status.number, ELOOP);
    EXPECT_EQ(read.status.path, link);
    EXPECT_FALSE(fs.StateOf(link + "\\secret.txt").ok());
}

// The engine plans over the real file system with one profile line. The plan should hold a new
// folder, a new file, an overwrite of changed.txt and a delete of extra.txt; same.txt needs
// nothing.
TEST(WindowsFileSystemTest, TheEngineBuildsABackupsPlanThroughIt) {
    TempFolder source, target;
    MakeFolder(source / "new folder");
    WriteFile(source / "new folder\\inside.txt", "1");
    WriteFile(source / "new.txt", "2");
    // The source changed.txt gets a time 20000000 steps past kSteps, which makes it the newer
    // copy.
    WriteFile(source / "changed.txt", "newer", kSteps + 20000000);
    WriteFile(target / "changed.txt", "older");
    WriteFile(source / "same.txt", "3");
    WriteFile(target / "same.txt", "3");
    WriteFile(target / "extra.txt", "4");

    WindowsFileSystem fs;
    testing::CollectingReporter reporter;
    Workspace ws(fs, reporter);
    ws.SetProfiles({ProfileFromLine("|" + source.path() + "| => |" + target.path() + "|" +
                                    std::string(50, ' ') + "|0000|")});
    // BuildPlan for profile 0 returns nothing and reports nothing. Entries are sorted on both
    // sides because the plan's order is not what is checked.
    EXPECT_TRUE(ws.BuildPlan({0}).empty());
    EXPECT_TRUE(reporter.reports.empty());
    std::vector<std::string> entries;
    for (std::size_t i = 0; i < ws.plan().size(); ++i)
        entries.push_back(EntryText(ws.plan().at(i)));
    std::sort(entries.begin(), entries.end());
    // NewFile names the target folder itself as target / "", a new folder names its full target
    // path, and a delete has no second path.
    std::vector<std::string> expected = {
        EntryText(ActionKind::NewFolder, source / "new folder", target / "new folder"),
        EntryText(ActionKind::NewFile, source / "new.txt", target / ""),
        EntryText(ActionKind::OverwriteFile, source / "changed.txt", target / "changed.txt"),
        EntryText(ActionKind::DeleteFile, target / "extra.txt", ""),
    };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries, expected);
}

}  // namespace
}  // namespace twinmere
