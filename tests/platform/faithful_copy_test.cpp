// SPDX-License-Identifier: GPL-3.0-or-later
// What a copy keeps beyond data, times, bits and owner: extended attributes
// and access lists, on new files, overwritten files and whole folders, and
// the holes of a sparse file. On the real file system of the temporary
// folder (ext4 or another that keeps user.* attributes and access lists);
// skipped with a message where it does not.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "platform/posix_file_system.h"

namespace twinmere {
namespace {

namespace fs = std::filesystem;
using testing::MakeFolder;
using testing::MakeLink;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;
using testing::XattrsOf;

using Attrs = std::map<std::string, std::string>;

bool SetAttr(const std::string& path, const std::string& name, const std::string& value) {
    return ::setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0;
}

// An access list in the kernel's binary form: a version, then one entry per
// tag (in this order: owner, named users, group, named groups, mask, others).
struct AclEntry {
    std::uint16_t tag, perm;
    std::uint32_t id;
};
constexpr std::uint16_t kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kMask = 0x10,
                        kOther = 0x20;
constexpr std::uint32_t kNoId = 0xFFFFFFFF;

std::string Acl(const std::vector<AclEntry>& entries) {
    std::string bytes(4 + 8 * entries.size(), '\0');
    const std::uint32_t version = 2;
    std::memcpy(bytes.data(), &version, 4);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        char* at = bytes.data() + 4 + 8 * i;
        std::memcpy(at, &entries[i].tag, 2);
        std::memcpy(at + 2, &entries[i].perm, 2);
        std::memcpy(at + 4, &entries[i].id, 4);
    }
    return bytes;
}

// rw for the owner and for user 1234, through a mask of rw: mode 0660.
const std::string kFileAcl = Acl({{kUserObj, 6, kNoId},
                                  {kUser, 6, 1234},
                                  {kGroupObj, 4, kNoId},
                                  {kMask, 6, kNoId},
                                  {kOther, 0, kNoId}});
// What is made in a folder with it may be read by user 1234.
const std::string kFolderDefault = Acl({{kUserObj, 7, kNoId},
                                        {kUser, 5, 1234},
                                        {kGroupObj, 5, kNoId},
                                        {kMask, 5, kNoId},
                                        {kOther, 0, kNoId}});

mode_t ModeOf(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class FaithfulCopyTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(dir / "probe", "p");
        if (!SetAttr(dir / "probe", "user.probe", "1"))
            GTEST_SKIP() << "the temporary folder keeps no user.* attributes: "
                         << std::strerror(errno);
        if (!SetAttr(dir / "probe", "system.posix_acl_access", kFileAcl))
            GTEST_SKIP() << "the temporary folder keeps no access lists: " << std::strerror(errno);
    }

    TempDir dir;
    PosixFileSystem posix;
};

// A source tree where the file, the folder and a file deeper down each carry
// attributes: user.* ones, a trusted.* one when run as root (only root may
// read or write those), an access list on the file and a default one on the
// folder. Each kind of copy carries all of them over, byte for byte, with
// the permission bits the lists imply; nothing the target had before stays.
TEST_F(FaithfulCopyTest, AttributesAndAccessListsTravelWithEveryCopy) {
    const std::string S = dir / "s", T = dir / "t";
    WriteFile(S + "/tree/file.txt", "content", 1500);
    WriteFile(S + "/tree/sub/inner.txt", "deeper", 1600);
    MakeLink("file.txt", S + "/tree/link");
    fs::permissions(S + "/tree/sub", fs::perms(0750));
    ASSERT_TRUE(SetAttr(S + "/tree/file.txt", "user.colour", "blue"));
    ASSERT_TRUE(SetAttr(S + "/tree/file.txt", "user.empty", ""));
    ASSERT_TRUE(SetAttr(S + "/tree/file.txt", "user.binary", std::string("\0\x01\xff", 3)));
    ASSERT_TRUE(SetAttr(S + "/tree/file.txt", "system.posix_acl_access", kFileAcl));
    ASSERT_TRUE(SetAttr(S + "/tree/sub/inner.txt", "user.deep", "yes"));
    ASSERT_TRUE(SetAttr(S + "/tree", "user.kind", "folder"));
    ASSERT_TRUE(SetAttr(S + "/tree", "system.posix_acl_default", kFolderDefault));
    if (::geteuid() == 0) {
        ASSERT_TRUE(SetAttr(S + "/tree/file.txt", "trusted.origin", "lab"));
        ASSERT_TRUE(SetAttr(S + "/tree/sub", "trusted.origin", "lab"));
        // A file capability (bind to low ports), which any change of owner
        // drops: the copy's owner must be set before its attributes.
        const std::uint32_t capability[5] = {0x02000001, 1u << 10, 0, 0, 0};
        ASSERT_TRUE(SetAttr(S + "/tree/file.txt", "security.capability",
                            std::string(reinterpret_cast<const char*>(capability), 20)));
    }
    // What the overwritten file carried goes with it.
    WriteFile(T + "/over.txt", "older", 1000);
    ASSERT_TRUE(SetAttr(T + "/over.txt", "user.stale", "old"));
    ASSERT_EQ(ModeOf(S + "/tree/file.txt"), 0660u) << "the list's mask sets the group bits";

    struct Case {
        const char* what;
        std::string source, copy;
    } cases[] = {
        {"new file", S + "/tree/file.txt", T + "/new.txt"},
        {"overwritten file", S + "/tree/file.txt", T + "/over.txt"},
        {"folder copied whole", S + "/tree", T + "/tree"},
        {"file inside it", S + "/tree/file.txt", T + "/tree/file.txt"},
        {"folder inside it", S + "/tree/sub", T + "/tree/sub"},
        {"file deeper down", S + "/tree/sub/inner.txt", T + "/tree/sub/inner.txt"},
    };
    ASSERT_TRUE(posix.CopyFile(cases[0].source, cases[0].copy).ok());
    ASSERT_TRUE(posix.CopyFile(cases[1].source, cases[1].copy).ok());
    ASSERT_TRUE(posix.CopyFolder(cases[2].source, cases[2].copy).ok());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Attrs source = XattrsOf(c.source);
        EXPECT_GE(source.size(), 1u);
        EXPECT_EQ(XattrsOf(c.copy), source);
        EXPECT_EQ(ModeOf(c.copy), ModeOf(c.source));
        if (!fs::is_directory(c.source)) {
            EXPECT_EQ(ReadFile(c.copy), ReadFile(c.source));
        }
    }
    // A link is copied as a link; Linux keeps no user.* attributes on links.
    EXPECT_TRUE(fs::is_symlink(T + "/tree/link"));
}

// A copy made in a target folder whose default access list grants more is
// still reached only as its source is: the list it would inherit is not kept.
// A folder that stood there already keeps the list its owner gave it.
TEST_F(FaithfulCopyTest, AListInheritedFromTheTargetFolderIsNotKept) {
    const std::string S = dir / "s", T = dir / "t";
    WriteFile(S + "/plain.txt", "plain", 1500);
    WriteFile(S + "/folder/inside.txt", "inside", 1500);
    WriteFile(S + "/there/more.txt", "more", 1500);
    fs::permissions(S + "/plain.txt", fs::perms(0600));
    fs::permissions(S + "/folder", fs::perms(0700));
    MakeFolder(T + "/there");
    for (const std::string& folder : {T, T + "/there"})
        ASSERT_TRUE(SetAttr(folder, "system.posix_acl_default", kFolderDefault));
    ASSERT_TRUE(posix.CopyFile(S + "/plain.txt", T + "/plain.txt").ok());
    ASSERT_TRUE(posix.CopyFolder(S + "/folder", T + "/folder").ok());
    ASSERT_TRUE(posix.CopyFolder(S + "/there", T + "/there").ok());
    for (const char* item : {"/plain.txt", "/folder", "/folder/inside.txt", "/there/more.txt"}) {
        SCOPED_TRACE(item);
        EXPECT_EQ(XattrsOf(T + item), XattrsOf(S + item));
        EXPECT_EQ(ModeOf(T + item), ModeOf(S + item));
    }
    EXPECT_EQ(XattrsOf(T + "/there")["system.posix_acl_default"], kFolderDefault);
}

// A file mostly made of holes comes out with about as few blocks as its
// source, and the same bytes, wherever its data lies; one without holes
// keeps every block.
TEST_F(FaithfulCopyTest, HolesOfASparseFileStayHoles) {
    constexpr off_t kMiB = off_t{1} << 20;
    struct Piece {
        off_t at;
        std::string bytes;
    };
    struct Case {
        const char* what;
        off_t size;
        std::vector<Piece> pieces;
    } cases[] = {
        {"one byte at the end", 100 * kMiB, {{100 * kMiB - 1, "z"}}},
        {"data first, then a hole", 100 * kMiB, {{0, std::string(70000, 'a')}}},
        {"holes around two pieces", 64 * kMiB, {{5 * kMiB, "middle"}, {40 * kMiB, "later"}}},
        {"no hole at all", 3 * kMiB, {{0, std::string(3 * kMiB, 'f')}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string source = dir / ("s/sparse" + std::to_string(n));
        const std::string copy = dir / ("t/sparse" + std::to_string(n++));
        MakeFolder(dir / "s");
        MakeFolder(dir / "t");
        {
            const int fd = ::open(source.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ASSERT_GE(fd, 0);
            for (const Piece& p : c.pieces)
                ASSERT_EQ(::pwrite(fd, p.bytes.data(), p.bytes.size(), p.at),
                          static_cast<ssize_t>(p.bytes.size()));
            ASSERT_EQ(::ftruncate(fd, c.size), 0);
            ASSERT_EQ(::close(fd), 0);
        }
        ASSERT_TRUE(posix.CopyFile(source, copy).ok());
        struct stat from, to;
        ASSERT_EQ(::stat(source.c_str(), &from), 0);
        ASSERT_EQ(::stat(copy.c_str(), &to), 0);
        EXPECT_EQ(to.st_size, from.st_size);
        // Blocks may be allocated a little differently (the file system may
        // round a written piece up to its own extent size), never the holes.
        EXPECT_LE(to.st_blocks, from.st_blocks + 64)
            << to.st_blocks << " blocks from " << from.st_blocks;
        EXPECT_GE(to.st_blocks * 512, static_cast<blkcnt_t>(from.st_blocks * 512 / 2));
        Result<bool> same = posix.SameContent(source, copy);
        ASSERT_TRUE(same.ok());
        EXPECT_TRUE(same.value);
    }
}

// Writes over the data of a sparse source, and gives it another time, as
// each of the first `times` tries of its copy moves its bytes: the data lies
// in one piece, so each try moves it in one chunk.
class RewritingFileSystem : public PosixFileSystem {
public:
    RewritingFileSystem(std::string source, off_t at, int times)
        : source_(std::move(source)), at_(at), left_(times) {}

protected:
    ssize_t CopyChunk(int in, int out, std::size_t most, bool& reading) override {
        const ssize_t n = PosixFileSystem::CopyChunk(in, out, most, reading);
        if (n > 0 && left_ > 0) {
            --left_;
            const int fd = ::open(source_.c_str(), O_WRONLY);
            const std::string text = "changed " + std::to_string(left_);
            if (fd < 0 || ::pwrite(fd, text.data(), text.size(), at_) < 0 || ::close(fd) != 0)
                return -1;
            testing::SetMtime(source_, 3000 + left_);
        }
        return n;
    }

private:
    std::string source_;
    off_t at_;
    int left_;
};

// Copying only the data of a sparse file still sees it change while it is
// copied: it is copied again, or, when it keeps changing, not at all.
TEST_F(FaithfulCopyTest, ASparseSourceChangingDuringItsCopyIsCopiedAgainOrNotAtAll) {
    constexpr off_t kAt = off_t{10} << 20, kSize = off_t{30} << 20;
    const std::string source = dir / "s/sparse", copy = dir / "t/sparse";
    MakeFolder(dir / "t");
    for (int changes : {1, 3}) {
        SCOPED_TRACE(changes);
        WriteFile(source, "", 2000);
        {
            const int fd = ::open(source.c_str(), O_WRONLY);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::pwrite(fd, "original", 8, kAt), 8);
            ASSERT_EQ(::ftruncate(fd, kSize), 0);
            ASSERT_EQ(::close(fd), 0);
        }
        fs::remove(copy);
        RewritingFileSystem rewriting(source, kAt, changes);
        const Status s = rewriting.CopyFile(source, copy);
        if (changes < 3) {
            ASSERT_TRUE(s.ok()) << s.Describe();
            EXPECT_TRUE(posix.SameContent(source, copy).value);
            EXPECT_EQ(testing::MtimeOf(copy), testing::MtimeOf(source));
        } else {
            EXPECT_EQ(s.number, EAGAIN) << s.Describe();
            EXPECT_FALSE(testing::Exists(copy));
        }
    }
}

}  // namespace
}  // namespace twinmere
