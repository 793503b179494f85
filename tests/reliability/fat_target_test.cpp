// SPDX-License-Identifier: GPL-3.0-or-later
// A target on FAT, mounted through FUSE with fusefat: the file system cannot
// keep permission bits (chmod answers ENOSYS), keeps modification times in
// two-second steps, stamps the present time on a file renamed over another,
// and renames a folder without what it holds (the copy of a new folder is
// built under a temporary name and renamed into place: it must be found out
// and made again). Copies keep their data and say what they could not
// keep, and the next run plans nothing for the files a run has just copied.
// Needs root, /dev/fuse, fusefat and mkfs.vfat; skipped with a message otherwise.

#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "common/test_support.h"
#include "reliability/reliability_support.h"

namespace twinmere::reliability {
namespace {

namespace fs = std::filesystem;
using testing::MakeFolder;
using testing::MtimeOf;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

bool OnPath(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// A fresh FAT image mounted through fusefat for the life of the object.
class FatMount {
public:
    explicit FatMount(const std::string& dir) : image_(dir + "/fat.img"), point_(dir + "/fat") {
        MakeFolder(point_);
        const std::string make = "truncate -s 64M '" + image_ + "' && mkfs.vfat '" + image_ +
                                 "' >/dev/null 2>&1 && fusefat -o rw+ '" + image_ + "' '" + point_ +
                                 "' >/dev/null 2>&1";
        mounted_ = std::system(make.c_str()) == 0;
    }
    ~FatMount() {
        if (mounted_) (void)std::system(("fusermount -u '" + point_ + "'").c_str());
    }
    bool mounted() const { return mounted_; }
    const std::string& path() const { return point_; }

private:
    std::string image_, point_;
    bool mounted_ = false;
};

std::string WhyNot() {
    if (::geteuid() != 0) return "needs root to mount through FUSE";
    if (::access("/dev/fuse", R_OK | W_OK) != 0) return "no /dev/fuse";
    for (const char* p : {"fusefat", "mkfs.vfat", "fusermount"})
        if (!OnPath(p)) return std::string(p) + " is not installed (scripts/install-deps.sh test)";
    return {};
}

TEST(FatTargetTest, DataKeptWarningsToldAndNoOverwriteLoop) {
    if (const std::string why = WhyNot(); !why.empty()) GTEST_SKIP() << why;
    TempDir dir;
    ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    FatMount fat(dir.path());
    if (!fat.mounted()) GTEST_SKIP() << "fusefat could not mount an image here";
    const std::string S = dir / "s";
    // Odd seconds, which FAT cannot hold, and a read-only file.
    WriteFile(S + "/tree/odd.txt", "odd", 1000000001);
    WriteFile(S + "/tree/even.txt", "even", 1000000002);
    WriteFile(S + "/tree/inner/deep.txt", "deep", 1000000003);
    WriteFile(S + "/readonly.txt", "read only", 1000000005);
    fs::permissions(S + "/readonly.txt", fs::perms(0444));
    WriteFile(S + "/plain.txt", "plain", 1000000007);
    const Tree source = Snapshot(S);
    long tried = 0, held = 0;
    auto check = [&](bool ok) {
        ++tried;
        held += ok;
        return ok;
    };

    // Through the file system: every copy whole, each path and kind told once.
    PosixFileSystem posix;
    std::vector<FsWarning> warnings;
    posix.SetWarningSink([&](const FsWarning& w) { warnings.push_back(w); });
    const std::string T1 = fat.path() + "/t1";
    MakeFolder(T1);
    ASSERT_TRUE(posix.OpenRoots({S, T1}).ok());
    EXPECT_TRUE(check(posix.CopyFolder(S + "/tree", T1 + "/tree").ok()));
    EXPECT_TRUE(check(posix.CopyFile(S + "/readonly.txt", T1 + "/").ok()));
    EXPECT_TRUE(check(posix.CopyFile(S + "/readonly.txt", T1 + "/").ok()));  // replacing it
    EXPECT_TRUE(check(Subtree(Snapshot(T1), "tree") == Subtree(source, "tree")));
    EXPECT_EQ(ReadFile(T1 + "/readonly.txt"), "read only");
    std::set<std::pair<std::string, std::string>> told;
    for (const FsWarning& w : warnings) {
        EXPECT_TRUE(told.emplace(w.path, w.what).second) << w.path << " " << w.what << " twice";
        EXPECT_NE(w.description, "");
    }
    EXPECT_TRUE(check(told.count({T1 + "/tree/odd.txt", "permissions"}) == 1));
    EXPECT_TRUE(check(told.count({T1 + "/readonly.txt", "permissions"}) == 1));
    Result<FolderListing> listed = posix.ListFolder(T1 + "/tree");
    ASSERT_TRUE(listed.ok());
    EXPECT_TRUE(check(listed.value.timeStep == 2));
    EXPECT_EQ(posix.ListFolder(S + "/tree").value.timeStep, 1);
    // Each request goes to a FUSE program: the comparison reads such a
    // folder with all its threads, however quick its listings.
    EXPECT_TRUE(listed.value.remote);
    EXPECT_FALSE(posix.ListFolder(S + "/tree").value.remote);

    // Through the command line: the run copies, the next plan is empty under
    // either overwrite rule, and a real change is still seen.
    const std::string T2 = fat.path() + "/t2";
    MakeFolder(T2);
    const std::vector<std::string> run{"run",  "--pair",      S,       T2,
                                       "0000", "--no-backup", "--log", dir / "Twinmere.log"};
    EXPECT_TRUE(check(RunCli(run, dir.path()) == 0)) << ReadFile(dir / "stderr");
    EXPECT_TRUE(check(Snapshot(T2) == source));
    EXPECT_NE(MtimeOf(T2 + "/tree/odd.txt"), 1000000001) << "the image kept an odd second";
    for (const char* code : {"0000", "0100"}) {
        EXPECT_EQ(RunCli({"plan", "--pair", S, T2, code}, dir.path()), 0);
        EXPECT_TRUE(check(ReadFile(dir / "stdout").empty())) << code << " plans again:\n"
                                                             << ReadFile(dir / "stdout");
    }
    testing::SetMtime(S + "/tree/odd.txt", 1000000101);
    EXPECT_EQ(RunCli({"plan", "--pair", S, T2, "0000"}, dir.path()), 0);
    EXPECT_TRUE(check(ReadFile(dir / "stdout") ==
                      "|Overwrite File||" + S + "/tree/odd.txt| => |" + T2 + "/tree/odd.txt|\n"))
        << ReadFile(dir / "stdout");
    posix.CloseRoots();

    // Backups into a folder on the same image: a file is moved there, but a
    // folder renamed on this file system would lose what it holds, so it is
    // copied; either way every byte is whole in the backup folder.
    const std::string B = fat.path() + "/bk";
    WriteFile(T2 + "/old/inner/x.txt", "in a folder to delete");
    WriteFile(T2 + "/gone.txt", "a file to delete");
    const Tree doomed = Subtree(Snapshot(T2), "old");
    const std::vector<std::string> backed{
        "run", "--pair", S, T2, "0000", "--log", dir / "Twinmere.log", "--backup-dir", B};
    EXPECT_TRUE(check(RunCli(backed, dir.path()) == 0)) << ReadFile(dir / "stderr");
    EXPECT_TRUE(check(Snapshot(T2) == Snapshot(S)));
    EXPECT_TRUE(check(Subtree(Snapshot(B), "old") == doomed && doomed.size() == 3));
    EXPECT_TRUE(check(ReadFile(B + "/gone.txt") == "a file to delete"));
    EXPECT_TRUE(check(ReadFile(B + "/odd.txt") == "odd"));  // the file overwritten
    RecordOutcome("fat",
                  "a FAT target through FUSE (fusefat): no permission bits, times in 2 s steps, "
                  "folder renames that drop what they hold",
                  tried, held);
}

}  // namespace
}  // namespace twinmere::reliability

namespace twinmere::reliability {
namespace {

// FAT keeps local times: after a change of daylight-saving time every file
// on a stick reads one hour off. That alone is no reason to copy the whole
// tree again; an hour with another size, or two hours, still is a change.
TEST(FatTargetTest, AnHourOffIsAClockChangeNotAnEdit) {
    if (const std::string why = WhyNot(); !why.empty()) GTEST_SKIP() << why;
    TempDir dir;
    ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    FatMount fat(dir.path());
    if (!fat.mounted()) GTEST_SKIP() << "fusefat could not mount an image here";
    const std::string S = dir / "s", T = fat.path() + "/t";
    const std::int64_t when = 1700000000;
    WriteFile(S + "/shifted.txt", "same", when);
    WriteFile(S + "/earlier.txt", "same", when);
    WriteFile(S + "/resized.txt", "longer now", when);
    WriteFile(S + "/two-hours.txt", "same", when);
    WriteFile(T + "/shifted.txt", "same", when + 3600);
    WriteFile(T + "/earlier.txt", "same", when - 3600);
    WriteFile(T + "/resized.txt", "short", when + 3600);
    WriteFile(T + "/two-hours.txt", "same", when + 7200);
    EXPECT_EQ(RunCli({"plan", "--pair", S, T, "0000"}, dir.path()), 0);
    EXPECT_EQ(ReadFile(dir / "stdout"), "|Overwrite File||" + S + "/two-hours.txt| => |" + T +
                                            "/two-hours.txt|\n" + "|Overwrite File||" + S +
                                            "/resized.txt| => |" + T + "/resized.txt|\n");
}

// FAT keeps no extended attributes. Every copy keeps its data and the run
// goes on; a run over many such files tells it once, with the path of the
// first, and counts the others in one line at its end, so a large backup to
// a stick does not bury its output in the same warning.
TEST(FatTargetTest, AttributesTheDiskCannotKeepAreToldOnceWithACount) {
    if (const std::string why = WhyNot(); !why.empty()) GTEST_SKIP() << why;
    TempDir dir;
    ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    FatMount fat(dir.path());
    if (!fat.mounted()) GTEST_SKIP() << "fusefat could not mount an image here";
    const std::string S = dir / "s", T = fat.path() + "/t";
    constexpr int kFiles = 5;
    for (int i = 0; i < kFiles; ++i) {
        const std::string file = S + "/f" + std::to_string(i) + ".txt";
        WriteFile(file, "data " + std::to_string(i), 1000000002);
        if (::setxattr(file.c_str(), "user.tag", "x", 1, 0) != 0)
            GTEST_SKIP() << "the temporary folder keeps no user.* attributes";
    }
    MakeFolder(T);
    const std::vector<std::string> run{"run",  "--pair",      S,       T,
                                       "0000", "--no-backup", "--log", dir / "Twinmere.log"};
    EXPECT_EQ(RunCli(run, dir.path()), 0) << ReadFile(dir / "stderr");
    for (int i = 0; i < kFiles; ++i)
        EXPECT_EQ(ReadFile(T + "/f" + std::to_string(i) + ".txt"), "data " + std::to_string(i));
    std::vector<std::string> told;
    std::istringstream lines(ReadFile(dir / "stderr"));
    for (std::string line; std::getline(lines, line);)
        if (line.find("extended attributes") != std::string::npos) told.push_back(line);
    ASSERT_EQ(told.size(), 2u) << ReadFile(dir / "stderr");
    EXPECT_NE(told[0].find("kept its data, but not its extended attributes"), std::string::npos)
        << told[0];
    EXPECT_NE(told[1].find(std::to_string(kFiles - 1) +
                           " more items kept their data, but not their extended attributes"),
              std::string::npos)
        << told[1];
}

}  // namespace
}  // namespace twinmere::reliability
