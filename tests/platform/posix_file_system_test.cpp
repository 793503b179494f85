#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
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
    EXPECT_EQ(r.value.files[2].size, 1);
    EXPECT_FALSE(r.value.files[2].link);
    EXPECT_TRUE(r.value.files[3].link);
    EXPECT_FALSE(posix.ListFolder(dir / "missing").ok());
}

TEST_F(PosixFsTest, ReadLinkGivesTheTextOfLinksOfAnyLength) {
    const std::string far = "/nowhere/" + std::string(1000, 'x');  // longer than a first try
    MakeLink(far, dir / "long");
    MakeLink("relative/path", dir / "short");
    WriteFile(dir / "file", "x");
    EXPECT_EQ(posix.ReadLink(dir / "long").value, far);
    EXPECT_EQ(posix.ReadLink(dir / "short").value, "relative/path");
    EXPECT_EQ(posix.ReadLink(dir / "file").status.number, EINVAL);
    EXPECT_EQ(posix.ReadLink(dir / "missing").status.number, ENOENT);
}

TEST_F(PosixFsTest, SameContentComparesEveryByteAcrossChunks) {
    const std::string big(3 << 20, 'b');  // several read chunks
    std::string lastByte = big, firstByte = big;
    lastByte.back() = 'c';
    firstByte.front() = 'c';
    struct Case {
        const char* what;
        std::string a, b;
        bool same;
    } cases[] = {
        {"empty", "", "", true},
        {"equal", big, big, true},
        {"the last byte differs", big, lastByte, false},
        {"the first byte differs", big, firstByte, false},
        {"a prefix", big, big.substr(0, big.size() - 1), false},
        {"longer", "abc", "abcd", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(dir / "a", c.a);
        WriteFile(dir / "b", c.b);
        Result<bool> r = posix.SameContent(dir / "a", dir / "b");
        ASSERT_TRUE(r.ok()) << r.status.description;
        EXPECT_EQ(r.value, c.same);
        EXPECT_EQ(posix.SameContent(dir / "b", dir / "a").value, c.same);
    }
}

TEST_F(PosixFsTest, SameContentFailsOnAnythingButTwoRegularFiles) {
    WriteFile(dir / "file", "x");
    MakeLink(dir / "file", dir / "link");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(posix.SameContent(dir / "file", dir / "missing").status.number, ENOENT);
    EXPECT_EQ(posix.SameContent(dir / "missing", dir / "file").status.number, ENOENT);
    EXPECT_EQ(posix.SameContent(dir / "file", dir / "link").status.number, ELOOP);   // not followed
    EXPECT_EQ(posix.SameContent(dir / "pipe", dir / "file").status.number, EINVAL);  // no waiting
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

TEST_F(PosixFsTest, TemporaryLeftByAnInterruptedCopyIsReplaced) {
    WriteFile(dir / "src/f.txt", "whole", 1500);
    const std::string temp = dir / ("dst/" + TemporaryNameFor(dir / "dst/f.txt"));
    WriteFile(temp, "half-writ");
    EXPECT_TRUE(IsTemporaryName(fs::path(temp).filename().string()));
    ASSERT_TRUE(posix.CopyFile(dir / "src/f.txt", dir / "dst/f.txt").ok());
    EXPECT_FALSE(Exists(temp));
    EXPECT_EQ(ReadFile(dir / "dst/f.txt"), "whole");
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
