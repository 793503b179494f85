// A Backup run leaves a true mirror: on random tree pairs, the target after
// one run equals what `rsync -a --delete` makes of a copy of it, in names,
// kinds, contents, whole-second times of files and links, and link paths;
// with content comparison, what `rsync -a -c --delete` makes of it. A second
// plan is then empty. Folder times are left out: a run carries a folder's time
// only when it copies the whole folder, rsync always.
//
// TWINMERE_MIRROR_TREES sets how many tree pairs (default 8, about 4 s here;
// the first report of the fault this guards against used 30).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/random_trees.h"
#include "common/test_support.h"
#include "engine/execute.h"
#include "engine/plan_build.h"
#include "platform/posix_file_system.h"

extern char** environ;

namespace twinmere {
namespace {

namespace fs = std::filesystem;
using testing::CollectingReporter;
using testing::MakeFolder;
using testing::PairLine;
using testing::ReadFile;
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

// One item of a tree as both tools are asked to keep it.
struct Item {
    char kind;           // 'd' folder, 'f' regular file, 'l' link
    std::string data;    // a file's bytes, a link's path
    std::int64_t mtime;  // whole seconds; 0 for folders
    bool operator==(const Item&) const = default;
};

std::map<std::string, Item> Snapshot(const std::string& root) {
    std::map<std::string, Item> items;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
        const std::string path = e.path().string();
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + path);
        Item item{'d', {}, 0};
        if (S_ISLNK(st.st_mode)) {
            item = {'l', fs::read_symlink(path).string(), st.st_mtim.tv_sec};
        } else if (S_ISREG(st.st_mode)) {
            item = {'f', ReadFile(path), st.st_mtim.tv_sec};
        } else if (!S_ISDIR(st.st_mode)) {
            item = {'?', {}, 0};
        }
        items.emplace(path.substr(root.size()), std::move(item));
    }
    return items;
}

std::string Describe(const std::map<std::string, Item>& items, const std::string& name) {
    auto it = items.find(name);
    if (it == items.end()) return "nothing";
    const Item& i = it->second;
    return std::string(1, i.kind) + " \"" + i.data + "\" @" + std::to_string(i.mtime);
}

// Every name where the two trees differ, with what each holds there
// (the run's tree first, rsync's second).
std::string Differences(const std::map<std::string, Item>& got,
                        const std::map<std::string, Item>& want) {
    std::map<std::string, bool> names;
    for (const auto& [name, item] : got)
        names[name];
    for (const auto& [name, item] : want)
        names[name];
    std::string out;
    for (const auto& [name, unused] : names) {
        const std::string g = Describe(got, name), w = Describe(want, name);
        if (g != w) out += "  " + name + ": " + g + " against " + w + "\n";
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
        BuildPlan(disk, reporter, {{PairLine(s, t, "0000"), true}}, backup, plan, GetParam());
        return plan;
    }
    void RunBackup(const std::string& s, const std::string& t) {
        Plan plan = PlanBackup(s, t);
        plan.TickAll();
        RecordingProgress progress;
        std::string log;
        TongBu(disk, reporter, plan, progress, log, true, backup);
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
        ASSERT_EQ(RunProgram({"rsync", "-a", t + "/", r + "/"}), 0);
        const std::string copied = Differences(Snapshot(r), Snapshot(t));
        ASSERT_TRUE(copied.empty()) << "the copy for rsync is not exact:\n" << copied;
        ASSERT_EQ(RunProgram({"rsync", content ? "-ac" : "-a", "--delete", s + "/", r + "/"}), 0);

        const std::map<std::string, Item> before = Snapshot(t);
        RunBackup(s, t);
        EXPECT_TRUE(reporter.reports.empty()) << reporter.reports[0].description;
        const std::map<std::string, Item> after = Snapshot(t);
        const std::string differences = Differences(after, Snapshot(r));
        EXPECT_TRUE(differences.empty()) << "where the target differs:\n" << differences;
        EXPECT_EQ(PlanBackup(s, t).size(), 0u);
        for (const auto& [name, was] : before) {
            auto now = after.find(name);
            mendedAtEqualTimes += was.kind != 'd' && now != after.end() &&
                                  now->second.mtime == was.mtime && now->second != was;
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
