// SPDX-License-Identifier: GPL-3.0-or-later
// Excludes and the deletion count against rsync, on the same trees.
//
// Each row of the README's exclude table: a Backup run with the pattern
// leaves the target exactly as `rsync -a --delete --exclude=RSYNC` leaves a
// copy of it, RSYNC being the pattern that means in rsync what the row's
// pattern means here (most often the same text). Where the two differ, the
// same text given to rsync leaves another tree, so the table's "rsync reads
// it as" column is shown too.
//
// The deletion count (engine/deletions.h, behind --max-delete) equals the
// "*deleting" lines of `rsync -a --delete --dry-run --itemize-changes` on
// random tree pairs: the deletions rsync counts against its --max-delete
// (not an item replaced by one of another kind, which rsync removes without
// a line and without counting it).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/random_trees.h"
#include "common/test_support.h"
#include "engine/deletions.h"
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
using testing::TempDir;
using testing::WriteFile;

// Runs a program found on PATH without a shell; its exit status and its
// standard output, or -1 when it could not be started.
int RunProgram(std::vector<std::string> args, std::string* out = nullptr) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    char name[] = "/tmp/twinmere-rsync-out.XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) return -1;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, fd, STDOUT_FILENO);
    pid_t pid;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(fd);
    int status = 0;
    const bool ran = spawned == 0 && ::waitpid(pid, &status, 0) == pid;
    if (out) *out = testing::ReadFile(name);
    ::unlink(name);
    return ran && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveRsync() {
    static const bool have = RunProgram({"rsync", "--version"}) == 0;
    return have;
}

// A source and a target with names at four depths: files, folders and a
// file named like a folder elsewhere, so each form of pattern has something
// to match at the top, inside, and in a folder of the same name below. Each
// file of the source is newer than its namesake in the target, so a run
// replaces every one it does not leave out.
void LayOut(const std::string& s, const std::string& t) {
    for (const std::string& side : {s, t}) {
        const bool source = side == s;
        const std::string own = source ? "from-source" : "from-target";
        const std::int64_t time = source ? 2000 : 1000;
        for (const char* at : {"", "d/", "d/e/", "x/d/", "x/d/e/"}) {
            const std::string in = side + "/" + at;
            WriteFile(in + "a.tmp", own, time);
            WriteFile(in + "keep.txt", own, time);
            WriteFile(in + "cache/x.bin", own, time);
            WriteFile(in + "b", own, time);
            WriteFile(in + (source ? "only-s.txt" : "only-t.txt"), own, time);
            MakeFolder(in + (source ? "empty-s" : "empty-t"));
        }
        WriteFile(side + "/photos/raw/p.raw", own, time);
        WriteFile(side + "/d/photos/raw/q.raw", own, time);
        WriteFile(side + "/photos/cache", own, time);  // a file named like the folders elsewhere
    }
}

struct Row {
    const char* pattern;  // as given to --exclude
    const char* rsync;    // the rsync pattern that leaves the same tree
};

// The README's table, row for row.
const Row kRows[] = {
    {"*.tmp", "*.tmp"},
    {"a.tmp", "a.tmp"},
    {"cache", "cache"},
    {"cache/", "cache/"},
    {"?", "?"},
    {"[!a]*", "[!a]*"},
    {"/cache", "/cache"},
    {"/*.tmp", "/*.tmp"},
    {"d/e", "/d/e"},
    {"/d/e", "/d/e"},
    {"photos/raw", "/photos/raw"},
    {"d/*.tmp", "/d/*.tmp"},
    {"**/cache", "**/cache"},
    {"**/e/*.tmp", "**/e/*.tmp"},
    {"d/**", "/d/**"},
    {"d/**/x.bin", "/d/**/x.bin"},
    {"cache/x.bin", "/cache/x.bin"},
    {"**", "**"},
    {"*", "*"},
};

class ExcludesAgainstRsync : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveRsync()) GTEST_SKIP() << "rsync is not installed (scripts/install-deps.sh test)";
    }
    // The target after a Backup run of the pair with one pattern.
    reliability::Tree Ours(const std::string& pattern) {
        Fresh();
        Workspace ws(disk, reporter);
        ws.SetBackupFolder(dir / "bk");
        ExcludePatterns patterns;
        EXPECT_EQ(patterns.Add(pattern), "");
        ws.SetExcludePatterns(patterns);
        testing::BuildPlanFromLines(ws, {{PairLine(S, T, "0000"), true}});
        testing::StringLogSink log;
        RunObserver quiet;
        EXPECT_TRUE(ws.Run(log, quiet, {true}).failures.empty());
        return reliability::Snapshot(T);
    }
    // The target after rsync -a --delete with one exclude.
    reliability::Tree Rsync(const std::string& pattern) {
        Fresh();
        EXPECT_EQ(RunProgram({"rsync", "-a", "--delete", "--exclude=" + pattern, S + "/", T + "/"}),
                  0);
        return reliability::Snapshot(T);
    }
    void Fresh() {
        for (const std::string& f : {S, T, dir / "bk"})
            fs::remove_all(f);
        MakeFolder(S);
        MakeFolder(T);
        LayOut(S, T);
    }

    TempDir dir;
    const std::string S = dir / "s", T = dir / "t";
    PosixFileSystem disk;
    CollectingReporter reporter;
};

TEST_F(ExcludesAgainstRsync, EachPatternLeavesWhatRsyncLeavesForItsMeaning) {
    int differ = 0;
    for (const Row& row : kRows) {
        SCOPED_TRACE(std::string("--exclude '") + row.pattern + "' against rsync's '" + row.rsync +
                     "'");
        const reliability::Tree ours = Ours(row.pattern);
        EXPECT_EQ(ours, Rsync(row.rsync));
        EXPECT_NE(ours, Rsync("nothing-matches-this"));  // every row leaves something out
        // Where the table says rsync reads the text otherwise, it does.
        if (std::string(row.pattern) != row.rsync) {
            EXPECT_NE(ours, Rsync(row.pattern));
            ++differ;
        }
    }
    EXPECT_TRUE(reporter.reports.empty());
    EXPECT_EQ(differ, 6);
}

// As --max-delete counts: every file, link and folder deleted.
TEST(DeletionCount, EqualsWhatRsyncWouldDelete) {
    if (!HaveRsync()) GTEST_SKIP() << "rsync is not installed";
    TempDir dir;
    WriteFile(dir / "elsewhere/file", "x");
    PosixFileSystem disk;
    CollectingReporter reporter;
    long counted = 0;
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("tree pair " + std::to_string(seed));
        const std::string s = dir / ("s" + std::to_string(seed)),
                          t = dir / ("t" + std::to_string(seed));
        MakeFolder(s);
        MakeFolder(t);
        testing::Rng rng{seed};
        testing::TreeMaker(rng, dir / "elsewhere").Pair(s, t);
        std::string itemized;
        ASSERT_EQ(RunProgram({"rsync", "-a", "--delete", "--dry-run", "--itemize-changes", s + "/",
                              t + "/"},
                             &itemized),
                  0);
        std::uint64_t rsyncDeletes = 0;
        for (std::size_t at = itemized.find("*deleting"); at != std::string::npos;
             at = itemized.find("*deleting", at + 1))
            ++rsyncDeletes;
        Workspace ws(disk, reporter);
        ws.SetBackupFolder(dir / "bk");
        testing::BuildPlanFromLines(ws, {{PairLine(s, t, "0000"), true}});
        EXPECT_EQ(TotalDeletions(CountDeletions(ws)), rsyncDeletes) << itemized;
        counted += static_cast<long>(rsyncDeletes);
    }
    EXPECT_GT(counted, 20);
}

}  // namespace
}  // namespace twinmere
