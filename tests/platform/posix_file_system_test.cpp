#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "common/test_support.h"
#include "platform/posix_file_system.h"

namespace twinmere {
namespace {

namespace fs = std::filesystem;
using testing::Exists;
using testing::MakeFolder;
using testing::MakeLink;
using testing::MtimeOf;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

class PosixFsTest : public ::testing::Test {
protected:
    TempDir dir;
    PosixFileSystem posix;
};

TEST_F(PosixFsTest, ListingSortsByBytesAndLeavesOutPipes) {
    const std::string root = dir / "root";
    WriteFile(root + "/b", "b", 1234567890);
    WriteFile(root + "/B", "B");
    WriteFile(root + "/\xC3\xA9", "e");  // above every ASCII name in byte order
    WriteFile(root + "/a", "a");
    MakeFolder(root + "/zdir");
    MakeFolder(root + "/Adir");
    MakeLink(root + "/zdir", root + "/link-to-dir");
    ASSERT_EQ(::mkfifo((root + "/pipe").c_str(), 0600), 0);
    Result<FolderListing> r = posix.ListFolder(root);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value.folders, (std::vector<std::string>{"Adir", "zdir"}));
    std::vector<std::string> files;
    for (const FileItem& f : r.value.files)
        files.push_back(f.name);
    EXPECT_EQ(files, (std::vector<std::string>{"B", "a", "b", "link-to-dir", "\xC3\xA9"}));
    EXPECT_EQ(r.value.files[2].mtime, 1234567890);
    EXPECT_FALSE(posix.ListFolder(dir / "missing").ok());
}

TEST_F(PosixFsTest, ExistenceTests) {
    WriteFile(dir / "f", "x");
    MakeFolder(dir / "d");
    MakeLink(dir / "d", dir / "dl");
    MakeLink(dir / "nowhere", dir / "dangling");
    EXPECT_TRUE(posix.FolderExists(dir / "d"));
    EXPECT_TRUE(posix.FolderExists(dir / "d/"));
    EXPECT_TRUE(posix.FolderExists(dir / "dl"));  // a folder the user names may be a link
    EXPECT_FALSE(posix.FolderExists(dir / "f"));
    EXPECT_TRUE(posix.FileExists(dir / "f"));
    EXPECT_TRUE(posix.FileExists(dir / "dangling"));
    EXPECT_FALSE(posix.FileExists(dir / "d"));
    EXPECT_TRUE(posix.PathExists(dir / "dangling"));
    EXPECT_FALSE(posix.PathExists(dir / "none"));
}

TEST_F(PosixFsTest, CopyFileIntoAFolderKeepsNameTimeAndReplaces) {
    WriteFile(dir / "src/f.txt", "new", 1500);
    WriteFile(dir / "dst/f.txt", "old", 1000);
    ASSERT_TRUE(posix.CopyFile(dir / "src/f.txt", dir / "dst/").ok());
    EXPECT_EQ(ReadFile(dir / "dst/f.txt"), "new");
    EXPECT_EQ(MtimeOf(dir / "dst/f.txt"), 1500);
    EXPECT_EQ(fs::directory_iterator(dir / "dst")->path().filename(), "f.txt");
    EXPECT_FALSE(posix.CopyFile(dir / "src/none", dir / "dst/").ok());
}

TEST_F(PosixFsTest, AFileNamedLikeATemporaryIsTheUsersLikeAnyOther) {
    const std::string name = ".twinmere-0123456789abcdef.tmp";
    ASSERT_TRUE(IsTemporaryName(name));
    WriteFile(dir / ("src/" + name), "mine", 1500);
    WriteFile(dir / "src/beside.txt", "beside", 1500);
    MakeFolder(dir / "dst");
    Result<FolderListing> listed = posix.ListFolder(dir / "src");
    ASSERT_TRUE(listed.ok());
    ASSERT_EQ(listed.value.files.size(), 2u);
    EXPECT_EQ(listed.value.files[0].name, name);
    ASSERT_TRUE(posix.CopyFile(dir / ("src/" + name), dir / "dst/").ok());
    EXPECT_EQ(ReadFile(dir / ("dst/" + name)), "mine");
    // Deleting its neighbour leaves it alone; deleting it removes only it.
    ASSERT_TRUE(posix.DeleteFile(dir / "src/beside.txt").ok());
    EXPECT_EQ(ReadFile(dir / ("src/" + name)), "mine");
    ASSERT_TRUE(posix.DeleteFile(dir / ("src/" + name)).ok());
    EXPECT_FALSE(Exists(dir / ("src/" + name)));
}

TEST_F(PosixFsTest, DeleteFolderRemovesReadOnlyContentButNeverFollowsLinks) {
    WriteFile(dir / "outside/keep.txt", "keep");
    WriteFile(dir / "victim/ro/f.txt", "x");
    MakeLink(dir / "outside", dir / "victim/link");
    fs::permissions(dir / "victim/ro", fs::perms(0555));
    fs::permissions(dir / "victim/ro/f.txt", fs::perms(0444));
    EXPECT_FALSE(posix.DeleteFolder(dir / "victim/link").ok());
    ASSERT_TRUE(posix.DeleteFolder(dir / "victim").ok());
    EXPECT_FALSE(Exists(dir / "victim"));
    EXPECT_EQ(ReadFile(dir / "outside/keep.txt"), "keep");
}

TEST_F(PosixFsTest, CopyFolderRefusesToCopyIntoItself) {
    WriteFile(dir / "a/f.txt", "x");
    EXPECT_FALSE(posix.CopyFolder(dir / "a", dir / "a/inside").ok());
    EXPECT_FALSE(Exists(dir / "a/inside"));
}

TEST_F(PosixFsTest, CreateFolderMakesParentsAndRefusesExisting) {
    Result<std::string> r = posix.CreateFolder(dir / "x/y/z/");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value, dir / "x/y/z");
    EXPECT_TRUE(posix.FolderExists(dir / "x/y/z"));
    EXPECT_FALSE(posix.CreateFolder(dir / "x/y/z").ok());
    WriteFile(dir / "file", "x");
    EXPECT_FALSE(posix.CreateFolder(dir / "file/sub").ok());
}

}  // namespace
}  // namespace twinmere
