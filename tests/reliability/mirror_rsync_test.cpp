// SPDX-License-Identifier: GPL-3.0-or-later
// A Backup run leaves a true mirror: on random tree pairs, the target after
// one run equals what `rsync -aHAXS --delete` makes of a copy of it, in names,
// kinds, contents, whole-second times of files and links, link paths, and
// the permission bits (and, run as root, owners) of files and folders below
// the two folders named, which each side gets at random; user attributes,
// access lists, holes of sparse files and names of one file;
// with content comparison, what `rsync -aHAXS -c --delete` makes of it, the
// attributes of items alike in content then differing too. A
// second plan is then empty. Folder times are left out: a run carries a
// folder's time when it copies the whole folder or changes what it holds,
// rsync always; so are
// pipes, which a run names and leaves, while rsync copies and deletes them.
//
// TWINMERE_MIRROR_TREES sets how many tree pairs (default 8, about 4 s here;
// the first report of the fault this guards against used 30).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/random_trees.h"
#include "common/test_support.h"
#include "engine/execute.h"
#include "engine/workspace.h"
#include "platform/posix_file_system.h"
#include "reliability/reliability_support.h"

extern char** environ;

namespace twinmere {
namespace {

namespace fs = std::filesystem;
using testing::CollectingReporter;
using testing::MakeFolder;
using testing::PairLine;
using testing::RecordingProgress;
using testing::Rng;
using testing::TempDir;
using testing::TreeMaker;
using testing::WriteFile;

// Runs a program found on PATH, without a shell and with its output thrown
// away; its exit status, or -1 when it could not be started.
int RunProgram(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    ::posix_spawn_file_actions_init(&quiet);
    ::posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int spawned = ::posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveRsync() {
    static const bool have = RunProgram({"rsync", "--version"}) == 0;
    return have;
}

// What both tools are asked to keep alike below a root: names, kinds,
// contents and link paths, the whole-second times of files and links, and
// the bits and owners of files and folders.
struct Mirror {
    reliability::Tree items;
    std::map<std::string, std::int64_t> times;
    std::map<std::string, std::string> attributes;
};

// The extended attributes of the item at path (access lists included), as
// "name=value" in name order.
std::string XattrsOf(const std::string& path) {
    std::string out;
    for (const auto& [name, value] : testing::XattrsOf(path))
        out += " " + name + "=" + value;
    return out;
}

// Pipes, sockets and devices are neither copied nor deleted by a run (it
// names them), so they are left out of what must agree.
Mirror Look(const std::string& root) {
    Mirror m{reliability::Snapshot(root), {}, {}};
    std::erase_if(m.items, [](const auto& item) { return item.second == "<special>"; });
    std::map<std::pair<dev_t, ino_t>, std::vector<std::string>> names;  // of files with several
    for (const auto& [rel, item] : m.items) {
        const std::string path = root + "/" + rel;
        if (item != "<folder>") m.times[rel] = testing::MtimeOf(path);
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
        std::string bits = std::to_string(st.st_mode & 07777);
        if (::geteuid() == 0)
            bits += " " + std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid);
        bits += XattrsOf(path);
        // A file with holes keeps them (rsync's -S): fewer blocks than bytes.
        if (S_ISREG(st.st_mode) && st.st_size >= (1 << 20))
            bits += st.st_blocks * 512 < st.st_size ? " sparse" : " filled";
        m.attributes[rel] = bits;
        if (S_ISREG(st.st_mode) && st.st_nlink > 1) names[{st.st_dev, st.st_ino}].push_back(rel);
    }
    for (const auto& [identity, group] : names) {
        std::string together;
        for (const std::string& rel : group)
            together += " " + rel;
        for (const std::string& rel : group)
            m.attributes[rel] += " names:" + together;
    }
    return m;
}

// Gives some files and folders below root other bits and, as root, owners.
void ScrambleAttributes(Rng& rng, const std::string& root) {
    static const mode_t fileBits[] = {0600, 0640, 0644, 0664, 0755, 0444};
    static const mode_t folderBits[] = {0700, 0750, 0755, 0775};
    for (const auto& [rel, item] : reliability::Snapshot(root)) {
        const std::string path = root + "/" + rel;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode) || rng.Below(3) != 0) continue;
        const mode_t bits = S_ISDIR(st.st_mode) ? folderBits[rng.Below(4)] : fileBits[rng.Below(6)];
        ASSERT_EQ(::chmod(path.c_str(), bits), 0) << path;
        if (::geteuid() == 0 && rng.Below(4) == 0) {
            const uid_t owner = static_cast<uid_t>(1000 + rng.Below(3));
            ASSERT_EQ(::chown(path.c_str(), owner, owner), 0) << path;
        }
    }
}

// Gives the source what a faithful copy must keep beyond bits and owners:
// user attributes and access lists, a sparse file, names of one file, and a
// pipe on each side. The target's namesakes get the same attributes, or,
// when `alike` is false, at times other values, none, or one more.
void AddWhatCopiesKeep(Rng& rng, const std::string& s, const std::string& t, bool alike) {
    // An access list: the owner rw-, user 1234 r--, the group r--, mask r--, others ---.
    const std::uint32_t acl[] = {2,          0x00060001, 0xffffffff, 0x00040002,
                                 1234,       0x00040004, 0xffffffff, 0x00040010,
                                 0xffffffff, 0x00000020, 0xffffffff};
    // A temporary folder on a file system without them (tmpfs of an older
    // kernel) leaves them out; the rest of the mirror is still compared.
    const std::string probe = s + "/.probe";
    WriteFile(probe, "", 3000);
    const bool tags = ::lsetxattr(probe.c_str(), "user.tag", "x", 1, 0) == 0;
    const bool acls =
        ::lsetxattr(probe.c_str(), "system.posix_acl_access", acl, sizeof acl, 0) == 0;
    ASSERT_EQ(::unlink(probe.c_str()), 0);
    for (const auto& [rel, item] : reliability::Snapshot(s)) {
        if (!tags) break;
        const std::string path = s + "/" + rel, there = t + "/" + rel;
        struct stat st, other;
        if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode) || rng.Below(3) != 0) continue;
        const bool namesake = ::lstat(there.c_str(), &other) == 0 &&
                              (st.st_mode & S_IFMT) == (other.st_mode & S_IFMT);
        const std::string tag = "tag " + std::to_string(rng.Below(1000));
        const bool withAcl = acls && S_ISREG(st.st_mode) && rng.Below(2) == 0;
        for (const std::string& item : {path, there}) {
            if (item == there && !namesake) continue;
            const bool other = item == there && !alike && rng.Below(2) == 0;
            const std::string value = other ? tag + " before" : tag;
            ASSERT_EQ(::lsetxattr(item.c_str(), "user.tag", value.data(), value.size(), 0), 0)
                << item;
            if (other && rng.Below(2) == 0) {
                ASSERT_EQ(::lsetxattr(item.c_str(), "user.stale", "s", 1, 0), 0) << item;
            }
            if (!withAcl || (other && rng.Below(2) == 0)) continue;
            ASSERT_EQ(::lsetxattr(item.c_str(), "system.posix_acl_access", acl, sizeof acl, 0), 0)
                << item;
        }
    }
    const std::string sparse = s + "/sparse.bin";
    WriteFile(sparse, "", 3000);
    ASSERT_EQ(::truncate(sparse.c_str(), 4 << 20), 0);
    testing::SetMtime(sparse, 3000);
    WriteFile(s + "/linked", "one file, three names", 3000);
    for (const std::string& name : {s + "/linked-too", s + "/linked-third"})
        ASSERT_EQ(::link((s + "/linked").c_str(), name.c_str()), 0);
    ASSERT_EQ(::mkfifo((s + "/pipe").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((t + "/target-pipe").c_str(), 0644), 0);
}

std::string Describe(const Mirror& m, const std::string& rel) {
    auto item = m.items.find(rel);
    if (item == m.items.end()) return "nothing";
    auto time = m.times.find(rel);
    auto bits = m.attributes.find(rel);
    return "\"" + item->second + "\"" +
           (time == m.times.end() ? std::string() : " @" + std::to_string(time->second)) +
           (bits == m.attributes.end() ? std::string() : " bits " + bits->second);
}

// Every name where the two trees differ, with what each holds there
// (the run's tree first, rsync's second).
std::string Differences(const Mirror& got, const Mirror& want) {
    std::set<std::string> names;
    for (const Mirror* m : {&got, &want}) {
        for (const auto& [rel, item] : m->items)
            names.insert(rel);
    }
    std::string out;
    for (const std::string& rel : names) {
        const std::string g = Describe(got, rel), w = Describe(want, rel);
        if (g != w) out += "  " + rel + ": " + g + " against " + w + "\n";
    }
    return out;
}

class MirrorAgainstRsync : public ::testing::TestWithParam<FileComparison> {
protected:
    void SetUp() override {
        if (!HaveRsync()) GTEST_SKIP() << "rsync is not installed (scripts/install-deps.sh test)";
    }

    // The one place this test plans and runs: the Backup plan of the pair,
    // every entry ticked and carried out with backups, as Go and Begin do.
    Plan PlanBackup(const std::string& s, const std::string& t) {
        Plan plan;
        testing::BuildPlanInto(disk, reporter, {{PairLine(s, t, "0000"), true}}, backup, plan,
                               GetParam());
        return plan;
    }
    void RunBackup(const std::string& s, const std::string& t) {
        Plan plan = PlanBackup(s, t);
        plan.TickAll();
        RecordingProgress progress;
        std::string log;
        testing::CarryOut(disk, reporter, plan, progress, log, true, backup);
    }

    TempDir dir;
    const std::string backup = dir / "bk/";
    PosixFileSystem disk;
    CollectingReporter reporter;
};

TEST_P(MirrorAgainstRsync, BackupLeavesWhatRsyncLeaves) {
    const char* wanted = std::getenv("TWINMERE_MIRROR_TREES");
    const long trees = wanted && *wanted ? std::strtol(wanted, nullptr, 10) : 8;
    const bool content = GetParam() == FileComparison::Content;
    WriteFile(dir / "elsewhere/file", "x");
    MakeFolder(backup);
    long mendedAtEqualTimes = 0;  // files and links replaced although their times were equal
    for (long seed = 1; seed <= trees; ++seed) {
        SCOPED_TRACE("tree pair " + std::to_string(seed));
        const std::string n = std::to_string(seed);
        const std::string s = dir / ("s" + n), t = dir / ("t" + n), r = dir / ("r" + n);
        MakeFolder(s);
        MakeFolder(t);
        Rng rng{static_cast<std::uint64_t>(seed)};
        TreeMaker(rng, dir / "elsewhere").Pair(s, t);
        ScrambleAttributes(rng, s);
        ScrambleAttributes(rng, t);
        // Attributes alone differing count where items are compared by
        // content; rsync -X compares them always.
        AddWhatCopiesKeep(rng, s, t, !content);
        ASSERT_EQ(RunProgram({"rsync", "-aHAXS", t + "/", r + "/"}), 0);
        const std::string copied = Differences(Look(r), Look(t));
        ASSERT_TRUE(copied.empty()) << "the copy for rsync is not exact:\n" << copied;
        ASSERT_EQ(
            RunProgram({"rsync", content ? "-aHAXSc" : "-aHAXS", "--delete", s + "/", r + "/"}), 0);

        const Mirror before = Look(t);
        RunBackup(s, t);
        EXPECT_TRUE(reporter.reports.empty()) << reporter.reports[0].description;
        const Mirror after = Look(t);
        const std::string differences = Differences(after, Look(r));
        EXPECT_TRUE(differences.empty()) << "where the target differs:\n" << differences;
        EXPECT_EQ(PlanBackup(s, t).size(), 0u);
        for (const auto& [rel, time] : before.times) {
            auto now = after.times.find(rel);
            mendedAtEqualTimes += now != after.times.end() && now->second == time &&
                                  after.items.at(rel) != before.items.at(rel);
        }
        for (const std::string& used : {s, t, r, backup})
            fs::remove_all(used);
        MakeFolder(backup);
    }
    EXPECT_GT(mendedAtEqualTimes, 0);
}

INSTANTIATE_TEST_SUITE_P(Comparisons, MirrorAgainstRsync,
                         ::testing::Values(FileComparison::TimeAndSize, FileComparison::Content),
                         [](const auto& info) {
                             return info.param == FileComparison::Content ? "Content"
                                                                          : "TimeAndSize";
                         });

}  // namespace
}  // namespace twinmere
