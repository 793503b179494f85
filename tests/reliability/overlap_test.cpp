// SPDX-License-Identifier: GPL-3.0-or-later
// Runs that meet other runs, and folders that are one another through mounts:
// two runs of one pair started close together (a cron job overlapping a run
// from the windows), a log that is a pipe, and a target that is a folder of
// the source seen through a bind mount.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/test_support.h"
#include "reliability/reliability_support.h"

namespace twinmere::reliability {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::MakeFolder;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// The contents of every file below root, each with how often it is there.
std::map<std::string, int> Contents(const std::string& root) {
    std::map<std::string, int> out;
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::end(it); ++it)
        if (it->is_regular_file() && !it->is_symlink()) ++out[ReadFile(it->path())];
    return out;
}

// Whether process pid holds an flock on folder, as the kernel lists it; read
// from /proc/locks so that looking never takes the lock from the run.
bool HoldsLock(int pid, const std::string& folder) {
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) return false;
    char device[64];
    std::snprintf(device, sizeof device, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream words(line);
        std::string number, kind, advisory, mode, owner, where;
        words >> number >> kind >> advisory >> mode >> owner >> where;
        if (kind == "FLOCK" && owner == std::to_string(pid) && where == device) return true;
    }
    return false;
}

// Two runs of one pair, the second started at a random moment of the first's
// work: exactly one carries out the plan; the other is refused at once,
// naming the folder, and does nothing (or, started after the first ended,
// finds nothing to do). The first is frozen while the second starts, so the
// two meet however fast the machine is; a round where the first still held
// its lock when frozen must see the second refused. Every file the target had is whole in the
// backup folder, and no backup is lost to the other run.
TEST(OverlapTest, OfTwoRunsAtOnceOneWorksAndTheOtherIsRefused) {
    const long rounds = EnvNumber("TWINMERE_OVERLAP_ROUNDS", 6);
    const long files = EnvNumber("TWINMERE_OVERLAP_FILES", 40);
    const std::size_t bytes = static_cast<std::size_t>(EnvNumber("TWINMERE_OVERLAP_KB", 512)) << 10;
    TempDir dir;
    ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    std::mt19937 random(12345);
    long refused = 0, after = 0, held = 0;
    for (long round = 0; round < rounds; ++round) {
        const std::string root = dir / ("round" + std::to_string(round));
        const std::string S = root + "/s", T = root + "/t", B = root + "/bk";
        MakeFolder(S);
        // Something big to copy first, so the run holds its locks long enough
        // to be caught (the backups below are moves, over in a moment), then
        // a folder only the target has, to be saved and deleted.
        WriteFile(S + "/big/payload.bin",
                  std::string(std::max<std::size_t>(bytes * 8, 64 << 20), 'p'), 2000);
        std::map<std::string, int> excess;
        for (long i = 0; i < files; ++i) {
            std::string content(bytes, static_cast<char>('a' + i % 26));
            content += std::to_string(round) + "/" + std::to_string(i);
            WriteFile(T + "/excess/f" + std::to_string(i), content, 1000);
            ++excess[content];
        }
        auto args = [&](const std::string& log) {
            return Cli({"run", "--pair", S, T, "0000", "--backup-dir", B, "--log", log});
        };
        MakeFolder(root + "/one");
        MakeFolder(root + "/two");
        const auto begun = Clock::now();
        Spawned first = Spawn(args(root + "/one/log"), root + "/one");
        while (!HoldsLock(first.pid, T) && Clock::now() - begun < std::chrono::seconds(10) &&
               !HasEnded(first))
            std::this_thread::yield();
        if (round > 0) std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
        ::kill(first.pid, SIGSTOP);
        const bool met = HoldsLock(first.pid, T);
        Spawned second = Spawn(args(root + "/two/log"), root + "/two");
        const int two = WaitFor(second);
        ::kill(first.pid, SIGCONT);
        const int one = WaitFor(first);
        const std::string err2 = ReadFile(root + "/two/stderr");

        std::vector<std::string> wrong;
        if (one != 0) wrong.push_back("the first run failed: " + ReadFile(root + "/one/stderr"));
        const bool wasRefused =
            two == 1 && err2.find("is in use by another run") != std::string::npos;
        const bool nothingLeft = two == 0 && !fs::exists(root + "/two/log");
        if (wasRefused) {
            ++refused;
            if (err2.find(T) == std::string::npos && err2.find(B) == std::string::npos)
                wrong.push_back("the refusal names no folder: " + err2);
            if (fs::exists(root + "/two/log")) wrong.push_back("the refused run wrote a record");
        } else if (nothingLeft && !met) {
            ++after;
        } else {
            wrong.push_back("the second run neither was refused nor found nothing to do (" +
                            std::to_string(two) + "): " + err2);
        }
        // Nothing lost: every excess file is in the backup folder, once.
        std::map<std::string, int> saved = Contents(B);
        for (const auto& [content, count] : excess)
            if (saved[content] != count)
                wrong.push_back("an excess file is not in the backup folder");
        if (Contents(T) != Contents(S)) wrong.push_back("the target is no mirror");
        if (wrong.empty()) ++held;
        for (const std::string& w : wrong)
            ADD_FAILURE() << "round " << round << ": " << w;
        fs::remove_all(root);
    }
    EXPECT_GT(refused, 0) << "no second run ever met the first";
    RecordOutcome("lock",
                  "two runs of one pair at once (the second refused: " + std::to_string(refused) +
                      ", started after: " + std::to_string(after) + ")",
                  rounds, held);
}

// An undo started while its run still goes on waits for the run's locks
// (--wait) and then undoes all of the run, not the part its record held when
// the undo began: the target ends as it was before the run.
TEST(OverlapTest, AnUndoStartedDuringItsRunUndoesAllOfIt) {
    const long rounds = EnvNumber("TWINMERE_OVERLAP_ROUNDS", 6) / 3 + 1;
    TempDir dir;
    ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    long held = 0;
    for (long round = 0; round < rounds; ++round) {
        const std::string root = dir / ("undo" + std::to_string(round));
        const std::string S = root + "/s", T = root + "/t", B = root + "/bk", log = root + "/log";
        // A big copy first, so the run is caught with its record begun, then
        // new files and a folder only the target has.
        WriteFile(S + "/a-big.bin", std::string(std::size_t{64} << 20, 'p'), 2000);
        for (int i = 0; i < 20; ++i) {
            WriteFile(S + "/new" + std::to_string(i), "new " + std::to_string(i), 2000);
            WriteFile(T + "/excess/f" + std::to_string(i), "old " + std::to_string(i), 1000);
        }
        const std::map<std::string, int> before = Contents(T);
        MakeFolder(root + "/run");
        MakeFolder(root + "/undo");
        const auto begun = Clock::now();
        Spawned run = Spawn(Cli({"run", "--pair", S, T, "0000", "--backup-dir", B, "--log", log}),
                            root + "/run");
        while (ReadFile(log).find("|New File|") == std::string::npos &&
               Clock::now() - begun < std::chrono::seconds(20) && !HasEnded(run))
            std::this_thread::yield();
        ::kill(run.pid, SIGSTOP);
        const bool caught = HoldsLock(run.pid, T);
        Spawned undo = Spawn(Cli({"undo", "--wait", "--log", log}), root + "/undo");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // it reads, then waits
        ::kill(run.pid, SIGCONT);
        const int ran = WaitFor(run);
        const int undone = WaitFor(undo);
        const int failures = ::testing::Test::HasFailure();
        EXPECT_EQ(ran, 0) << ReadFile(root + "/run/stderr");
        EXPECT_EQ(undone, 0) << ReadFile(root + "/undo/stderr");
        EXPECT_TRUE(Contents(T) == before) << "round " << round << (caught ? "" : " (not caught)");
        held += ::testing::Test::HasFailure() == failures;
        fs::remove_all(root);
    }
    RecordOutcome("lock", "undo --wait started while its run still goes on", rounds, held);
}

TEST(LogFileTest, ALogThatIsAPipeIsRefusedBeforeAnyWork) {
    TempDir dir;
    ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    WriteFile(dir / "s/new.txt", "n");
    MakeFolder(dir / "t");
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto begun = Clock::now();
    // No reader ever opens the pipe: a run that wrote to it would wait for ever.
    Spawned run = Spawn(Cli({"run", "--pair", dir / "s", dir / "t", "0000", "--backup-dir",
                             dir / "bk", "--log", fifo}),
                        dir.path());
    int status = -1000;
    while (Clock::now() - begun < std::chrono::seconds(20)) {
        int raw;
        if (::waitpid(run.pid, &raw, WNOHANG) == run.pid) {
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (status == -1000) {
        ::kill(run.pid, SIGKILL);
        WaitFor(run);
    }
    EXPECT_EQ(status, 2);
    EXPECT_NE(ReadFile(dir / "stderr").find("not a regular file"), std::string::npos)
        << ReadFile(dir / "stderr");
    EXPECT_FALSE(fs::exists(dir / "t/new.txt"));  // nothing was done
    EXPECT_FALSE(fs::exists(dir / "bk"));
    RecordOutcome("log", "--log naming a pipe: refused before any work", 1,
                  status == 2 && !fs::exists(dir / "t/new.txt"));
}

// Unmounts a bind mount when it goes out of scope.
class BindMount {
public:
    BindMount(const std::string& from, const std::string& at) : at_(at) {
        ok_ = ::mount(from.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) == 0;
    }
    ~BindMount() {
        if (ok_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    bool ok() const { return ok_; }

private:
    std::string at_;
    bool ok_ = false;
};

// A target that is a folder of the source seen through a bind mount, and a
// folder mounted twice, are refused as folders inside each other are, with the
// same message, by plan and by run; nothing is changed.
TEST(MountTest, FoldersInsideEachOtherThroughMountsAreRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "bind mounts need root";
    TempDir dir;
    ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    const std::string S = dir / "src", T = dir / "tgt", X = dir / "x", A = dir / "a",
                      Bm = dir / "b";
    WriteFile(S + "/keep.txt", "keep", 1000);
    WriteFile(S + "/sub/inner.txt", "the source's own", 1000);
    WriteFile(S + "/sub/more.txt", "more", 1000);
    MakeFolder(T);
    WriteFile(X + "/sub/x.txt", "x", 1000);
    MakeFolder(A);
    MakeFolder(Bm);
    BindMount bound(S + "/sub", T);
    BindMount twice1(X, A), twice2(X, Bm);
    if (!bound.ok() || !twice1.ok() || !twice2.ok())
        GTEST_SKIP() << "bind mounts are not allowed here";
    struct Case {
        std::string what, source, target, code;
    };
    const Case cases[] = {
        {"target bound to a folder of the source", S, T, "0010"},
        {"source bound to a folder of the target", T, S, "0000"},
        {"one folder mounted twice, a folder of it against the other", A + "/sub", Bm, "0000"},
    };
    long held = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto source = testing::FullSnapshot(S), other = testing::FullSnapshot(X);
        const int failures = ::testing::Test::HasFailure();
        for (const char* command : {"plan", "run"}) {
            std::vector<std::string> args{command, "--pair",       c.source,  c.target,
                                          c.code,  "--backup-dir", dir / "bk"};
            if (command == std::string("run")) {
                args.push_back("--log");
                args.push_back(dir / "log");
                args.push_back("--no-backup");
            }
            const int status = WaitFor(Spawn(Cli(args), dir.path()));
            EXPECT_EQ(status, 1) << command;
            EXPECT_NE(ReadFile(dir / "stderr").find("Must Not Lie Inside Each Other!"),
                      std::string::npos)
                << ReadFile(dir / "stderr");
        }
        // Nothing of the source (or of the folder mounted twice) was deleted.
        EXPECT_EQ(testing::FullSnapshot(S), source);
        EXPECT_EQ(testing::FullSnapshot(X), other);
        held += ::testing::Test::HasFailure() == failures;
    }
    RecordOutcome("mount",
                  "folders inside each other through a bind mount or a folder mounted twice",
                  static_cast<long>(std::size(cases)), held);
}

}  // namespace
}  // namespace twinmere::reliability
