// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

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
using testing::SetMtime;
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

// The moment from which a change counts as new, against the stamps the file
// system really hands out: a file changed just before it is taken is older;
// once it has been awaited, a file changed then is not, also in the clock
// tick it falls in and for a file whose times were just asked for (stamped
// from the precise clock).
TEST_F(PosixFsTest, ChangesCountFromAMomentBetweenTheStampsBeforeAndAfter) {
    auto stampOf = [](const std::string& path) {
        struct stat st {};
        EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
        return std::pair<std::int64_t, std::int64_t>(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
    };
    for (int round = 0; round < 100; ++round) {
        const std::string before = dir / ("before" + std::to_string(round));
        const std::string after = dir / ("after" + std::to_string(round));
        WriteFile(after, "made first, changed after");
        stampOf(after);  // asked for: its next stamp is a precise one
        WriteFile(before, "changed before");
        const ChangeStamp from = posix.ChangesCountFromNow();
        posix.AwaitChangeStamp(from);
        ::chmod(after.c_str(), 0600);
        WriteFile(dir / ("new" + std::to_string(round)), "made after");
        const std::pair<std::int64_t, std::int64_t> moment(from.seconds, from.nanos);
        EXPECT_LT(stampOf(before), moment) << "round " << round;
        EXPECT_GE(stampOf(after), moment) << "round " << round;
        EXPECT_GE(stampOf(dir / ("new" + std::to_string(round))), moment) << "round " << round;
    }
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

// PosixFileSystem with both of its path walks reachable.
class Walker : public PosixFileSystem {
public:
    using PosixFileSystem::WalkByComponent;
};

// Beneath an open root, a link on the way to an item is never followed, by
// either walk, whether the operation reads or writes; the failure names the
// path. Beneath no root nothing is written or removed.
TEST_F(PosixFsTest, BeneathOpenRootsNoLinkIsFollowedAndNothingOutsideIsWritten) {
    const std::string S = dir / "s", T = dir / "t", O = dir / "outside";
    WriteFile(S + "/a.txt", "a", 1500);
    WriteFile(S + "/tree/b.txt", "b", 1500);
    WriteFile(O + "/x.txt", "outside", 1000);
    WriteFile(O + "/inner/y.txt", "outside", 1000);
    MakeLink(O, T + "/via");
    for (bool byComponent : {false, true}) {
        SCOPED_TRACE(byComponent ? "openat per component" : "openat2");
        Walker fs;
        if (byComponent) fs.WalkByComponent();
        ASSERT_TRUE(fs.OpenRoots({S, T}).ok());
        struct Case {
            std::string what;
            Status status;
        };
        const Case cases[] = {
            {"CopyFile into", fs.CopyFile(S + "/a.txt", T + "/via/")},
            {"CopyFile over", fs.CopyFile(S + "/a.txt", T + "/via/x.txt")},
            {"CopyFolder into", fs.CopyFolder(S + "/tree", T + "/via/tree")},
            {"DeleteFile", fs.DeleteFile(T + "/via/x.txt")},
            {"DeleteFolder", fs.DeleteFolder(T + "/via/inner")},
            {"CreateFolder", fs.CreateFolder(T + "/via/made").status},
            {"ListFolder", fs.ListFolder(T + "/via/inner").status},
            {"CopyFile from", fs.CopyFile(T + "/via/x.txt", S + "/")},
        };
        for (const Case& c : cases) {
            EXPECT_EQ(c.status.number, ELOOP) << c.what << ": " << c.status.description;
            EXPECT_NE(c.status.Describe().find(T + "/via"), std::string::npos) << c.what;
        }
        EXPECT_FALSE(fs.FileExists(T + "/via/x.txt"));
        EXPECT_FALSE(fs.FolderExists(T + "/via/inner"));
        EXPECT_TRUE(fs.FileExists(T + "/via"));  // the link itself is a file of the tree

        const Status outside = fs.CopyFile(S + "/a.txt", O + "/");
        EXPECT_EQ(outside.number, EACCES);
        EXPECT_EQ(outside.path, O + "/a.txt");
        EXPECT_EQ(fs.DeleteFile(O + "/x.txt").number, EACCES);
        EXPECT_EQ(fs.DeleteFolder(T).number, EPERM);  // a root as a whole
        EXPECT_TRUE(fs.FileExists(O + "/x.txt"));     // reading outside is fine
        // Inside the trees everything works as without roots.
        ASSERT_TRUE(fs.CopyFolder(S + "/tree", T + "/tree").ok());
        ASSERT_TRUE(fs.CopyFile(S + "/a.txt", T + "/").ok());
        EXPECT_EQ(ReadFile(T + "/tree/b.txt"), "b");
        ASSERT_TRUE(fs.DeleteFolder(T + "/tree").ok());
        ASSERT_TRUE(fs.DeleteFile(T + "/a.txt").ok());
        fs.CloseRoots();
    }
    EXPECT_EQ(ReadFile(O + "/x.txt"), "outside");
    EXPECT_EQ(ReadFile(O + "/inner/y.txt"), "outside");
    EXPECT_FALSE(Exists(O + "/a.txt"));
    EXPECT_FALSE(Exists(O + "/made"));
    EXPECT_FALSE(Exists(O + "/tree"));
}

// The backup folder may not exist when a run opens its roots; making it opens it.
TEST_F(PosixFsTest, AMissingRootIsOpenedWhenCreateFolderMakesIt) {
    const std::string S = dir / "s", B = dir / "later/bk";
    WriteFile(S + "/a.txt", "a", 1500);
    ASSERT_TRUE(posix.OpenRoots({S, B}).ok());
    EXPECT_FALSE(posix.FolderExists(B));
    EXPECT_EQ(posix.CopyFile(S + "/a.txt", B + "/").number, ENOENT);
    ASSERT_TRUE(posix.CreateFolder(B).ok());
    ASSERT_TRUE(posix.CopyFile(S + "/a.txt", B + "/").ok());
    EXPECT_EQ(ReadFile(B + "/a.txt"), "a");
    ASSERT_TRUE(posix.CreateFolder(B + "/x/y").ok());
    EXPECT_TRUE(posix.FolderExists(B + "/x/y"));
    EXPECT_EQ(posix.CreateFolder(B + "/x").status.number, EEXIST);
}

// One folder under two names is one lock for this process; a second lock
// from the same process must not wait for the first.
TEST_F(PosixFsTest, OneFolderUnderTwoNamesIsOneLock) {
    MakeFolder(dir / "t");
    MakeLink(dir / "t", dir / "also-t");
    ASSERT_TRUE(posix.OpenRoots({dir / "t", dir / "also-t"}).ok());
    EXPECT_TRUE(posix.LockRoot(dir / "t", false).ok());
    EXPECT_TRUE(posix.LockRoot(dir / "also-t/", false).ok());
    EXPECT_EQ(posix.LockRoot(dir / "elsewhere", false).number, EINVAL);
    PosixFileSystem other;  // another open of the folder, as another process would hold
    ASSERT_TRUE(other.OpenRoots({dir / "t"}).ok());
    EXPECT_EQ(other.LockRoot(dir / "t", false).number, EWOULDBLOCK);
    posix.CloseRoots();
    EXPECT_TRUE(other.LockRoot(dir / "t", false).ok());
}

// Appends to the source while the first `times` tries of its copy move their
// first bytes.
class AppendingFileSystem : public PosixFileSystem {
public:
    AppendingFileSystem(std::string source, int times) : source_(std::move(source)), left_(times) {}

protected:
    ssize_t CopyChunk(int in, int out, std::size_t most, bool& reading) override {
        ssize_t n = PosixFileSystem::CopyChunk(in, out, most, reading);
        if (n > 0 && left_ > 0 && ::lseek(in, 0, SEEK_CUR) == n) {
            --left_;
            std::ofstream(source_, std::ios::app) << " and more";
            SetMtime(source_, 3000 + left_);
        }
        return n;
    }

private:
    std::string source_;
    int left_;
};

// A source that changes while it is copied is copied again; one that keeps
// changing is not copied at all (the old file stays), so no copy ever
// carries the source's time over content of another moment.
TEST_F(PosixFsTest, ASourceChangingDuringItsCopyIsCopiedAgainOrNotAtAll) {
    const std::string src = dir / "s/grow.txt", dst = dir / "t/grow.txt";
    for (int changes : {1, 2, 3}) {
        SCOPED_TRACE(changes);
        WriteFile(src, "start", 2000);
        WriteFile(dst, "old copy", 1000);
        AppendingFileSystem fs(src, changes);
        const Status s = fs.CopyFile(src, dst);
        if (changes < 3) {
            ASSERT_TRUE(s.ok()) << s.description;
            EXPECT_EQ(ReadFile(dst), ReadFile(src));
            EXPECT_EQ(MtimeOf(dst), MtimeOf(src));
        } else {
            EXPECT_EQ(s.number, EAGAIN);
            EXPECT_EQ(s.path, src) << s.Describe();
            EXPECT_EQ(ReadFile(dst), "old copy");
        }
        EXPECT_EQ(fs::directory_iterator(dir / "t")->path().filename(), "grow.txt");
    }
}

// Run as root, copies keep the owner and group of what they copy (files,
// folders and links), as cp -a does, so a user can read their own files in a
// mirror or backup that a root job made.
TEST_F(PosixFsTest, OwnersAreKeptWhenRunAsRoot) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
    const uid_t user = 4321;
    const gid_t group = 8765;
    WriteFile(dir / "s/tree/private.txt", "mine", 1500);
    fs::permissions(dir / "s/tree/private.txt", fs::perms(0600));
    MakeLink("private.txt", dir / "s/tree/link");
    for (const char* p : {"s/tree", "s/tree/private.txt"})
        ASSERT_EQ(::chown((dir / p).c_str(), user, group), 0);
    ASSERT_EQ(::lchown((dir / "s/tree/link").c_str(), user, group), 0);
    MakeFolder(dir / "t");
    ASSERT_TRUE(posix.CopyFolder(dir / "s/tree", dir / "t/tree").ok());
    ASSERT_TRUE(posix.CopyFile(dir / "s/tree/private.txt", dir / "t/single.txt").ok());
    for (const char* p : {"t/tree", "t/tree/private.txt", "t/tree/link", "t/single.txt"}) {
        struct stat st;
        ASSERT_EQ(::lstat((dir / p).c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, user) << p;
        EXPECT_EQ(st.st_gid, group) << p;
    }
    struct stat st;
    ASSERT_EQ(::stat((dir / "t/tree/private.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// Fails every read of one source file; safe from many threads at once.
class OneUnreadableFile : public PosixFileSystem {
public:
    OneUnreadableFile(std::string unreadable, std::size_t atOnce)
        : unreadable_(std::move(unreadable)) {
        CopyFilesAtOnce(atOnce);
    }

protected:
    ssize_t CopyChunk(int in, int out, std::size_t most, bool& reading) override {
        std::error_code error;
        if (fs::read_symlink("/proc/self/fd/" + std::to_string(in), error) == unreadable_) {
            reading = true;
            errno = EIO;
            return -1;
        }
        return PosixFileSystem::CopyChunk(in, out, most, reading);
    }

private:
    std::string unreadable_;
};

// On a share the files of a new folder are copied several at once. The copy
// must come out as one made a file at a time: every file with its content
// and time, the two names of one file still one file, a link a link; and a
// file that cannot be read either left out, named, with all the rest in
// place, or ending the copy with nothing of the folder left.
TEST_F(PosixFsTest, FilesCopiedSeveralAtOnceMakeTheSameFolder) {
    for (int i = 0; i < 12; ++i)
        WriteFile(dir / ("s/tree/f" + std::to_string(i) + ".txt"), "file " + std::to_string(i),
                  1000 + i);
    for (int i = 0; i < 5; ++i)
        WriteFile(dir / ("s/tree/sub/g" + std::to_string(i)), std::string(i * 1000, 'g'), 900);
    WriteFile(dir / "s/tree/a.txt", "two names", 800);
    fs::create_hard_link(dir / "s/tree/a.txt", dir / "s/tree/sub/a-again.txt");
    fs::create_hard_link(dir / "s/tree/a.txt", dir / "s/tree/f-a.txt");
    MakeLink("../a.txt", dir / "s/tree/sub/link");
    const std::string unreadable = dir / "s/tree/f7.txt";
    struct Case {
        std::size_t atOnce;
        bool fails, keepGoing;
    };
    for (const Case c : {Case{1, false, false}, Case{4, false, false}, Case{4, true, true},
                         Case{4, true, false}, Case{1, true, true}}) {
        SCOPED_TRACE(::testing::Message() << c.atOnce << " at once, fails " << c.fails
                                          << ", keep going " << c.keepGoing);
        fs::remove_all(dir / "t");
        MakeFolder(dir / "t");
        OneUnreadableFile copier(c.fails ? unreadable : "", c.atOnce);
        std::vector<Status> skipped;
        const Status s = copier.CopyFolder(dir / "s/tree", dir / "t/tree", nullptr,
                                           c.keepGoing ? &skipped : nullptr);
        if (c.fails && !c.keepGoing) {
            EXPECT_EQ(s.path, unreadable) << s.Describe();
            EXPECT_TRUE(fs::is_empty(dir / "t")) << "a temporary or a part of the folder stayed";
            continue;
        }
        ASSERT_TRUE(s.ok()) << s.Describe();
        ASSERT_EQ(skipped.size(), c.fails ? 1u : 0u);
        if (c.fails) {
            EXPECT_EQ(skipped[0].path, unreadable) << skipped[0].Describe();
        }
        for (const auto& item : fs::recursive_directory_iterator(dir / "s/tree")) {
            const fs::path copy = dir / "t/tree" / fs::relative(item.path(), dir / "s/tree");
            if (c.fails && item.path() == unreadable) {
                EXPECT_FALSE(fs::exists(fs::symlink_status(copy))) << copy;
                continue;
            }
            ASSERT_TRUE(fs::exists(fs::symlink_status(copy))) << copy;
            if (!item.is_regular_file() || item.is_symlink()) continue;
            EXPECT_EQ(ReadFile(copy), ReadFile(item.path())) << copy;
            EXPECT_EQ(MtimeOf(copy), MtimeOf(item.path())) << copy;
        }
        EXPECT_TRUE(fs::is_symlink(dir / "t/tree/sub/link"));
        EXPECT_TRUE(fs::equivalent(dir / "t/tree/a.txt", dir / "t/tree/sub/a-again.txt"));
        EXPECT_TRUE(fs::equivalent(dir / "t/tree/a.txt", dir / "t/tree/f-a.txt"));
        EXPECT_EQ(std::distance(fs::directory_iterator(dir / "t"), fs::directory_iterator()), 1);
    }
}

}  // namespace
}  // namespace twinmere
