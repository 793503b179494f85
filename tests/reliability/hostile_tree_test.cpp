// SPDX-License-Identifier: GPL-3.0-or-later
// Other processes and hostile trees getting in a run's way: a folder swapped
// for a link at the worst moment (on purpose through the fault seam, and by a
// real racing process), trees 20,000 levels deep under a small descriptor
// limit, a killed copy whose source then vanishes, a source appended to while
// it is copied, two processes locking one folder, and a FAT target.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "common/test_support.h"
#include "reliability/faulty_file_system.h"
#include "reliability/reliability_support.h"

namespace twinmere::reliability {
namespace {

namespace fs = std::filesystem;
using testing::MakeFolder;
using testing::MakeLink;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// A folder of the target replaced by a link to a folder outside every tree,
// as `mv tgt/sub tgt/sub.moved; ln -s /elsewhere tgt/sub` does.
void SwapForLink(const std::string& folder, const std::string& outside) {
    fs::rename(folder, folder + ".moved");
    fs::create_directory_symlink(outside, folder);
}

// The items a run could wrongly reach: the same names as in the trees.
void LayOutside(const std::string& outside) {
    for (const char* f : {"excess.txt", "upd.txt", "new.txt", "olddir/y/z.txt",
                          "olddir/y/deeper/w.txt", "newdir/x.txt", "captive/keep.txt"})
        WriteFile(outside + "/" + f, std::string("outside ") + f, 500);
}

struct SwapCase {
    std::string what;
    bool backup;
    std::string movedOut;  // what the case itself moves into the outside folder
    // Carries out what a run does for one entry; the swap comes through the seam.
    std::function<Status(FaultyFileSystem& fs, const std::string& S, const std::string& T,
                         const std::string& B)>
        run;
    // Arms the seam of fs to swap at the chosen moment.
    std::function<void(FaultyFileSystem& fs, const std::string& T, const std::string& outside)> arm;
};

// Before the operation number n (from 1) of the entry's sequence.
std::function<void(FaultyFileSystem&, const std::string&, const std::string&)> SwapBeforeOp(int n) {
    return [n](FaultyFileSystem& fs, const std::string& T, const std::string& outside) {
        fs.beforeOp = [T, outside, n, calls = 0](Op, const std::string&) mutable {
            if (++calls == n) SwapForLink(T + "/sub", outside);
        };
    };
}

// At once, before the entry's first operation.
void SwapNow(FaultyFileSystem&, const std::string& T, const std::string& outside) {
    SwapForLink(T + "/sub", outside);
}

std::vector<SwapCase> SwapCases() {
    auto deleteFile = [](FaultyFileSystem& fs, const std::string&, const std::string& T,
                         const std::string& B, bool backup) {
        if (backup)
            if (Status s = fs.CopyFile(T + "/sub/excess.txt", B + "/excess.txt"); !s.ok()) return s;
        return fs.DeleteFile(T + "/sub/excess.txt");
    };
    auto deleteFolder = [](FaultyFileSystem& fs, const std::string&, const std::string& T,
                           const std::string& B, bool backup) {
        if (backup)
            if (Status s = fs.CopyFolder(T + "/sub/olddir", B + "/olddir"); !s.ok()) return s;
        return fs.DeleteFolder(T + "/sub/olddir");
    };
    auto overwrite = [](FaultyFileSystem& fs, const std::string& S, const std::string& T,
                        const std::string& B, bool backup) {
        if (backup)
            if (Status s = fs.CopyFile(T + "/sub/upd.txt", B + "/upd.txt"); !s.ok()) return s;
        return fs.CopyFile(S + "/sub/upd.txt", T + "/sub/upd.txt");
    };
    std::vector<SwapCase> cases;
    for (bool backup : {false, true}) {
        const std::string on = backup ? ", backups on" : ", backups off";
        using namespace std::placeholders;
        cases.push_back({"Delete File" + on, backup, "",
                         std::bind(deleteFile, _1, _2, _3, _4, backup),
                         SwapBeforeOp(backup ? 2 : 1)});
        cases.push_back({"Delete Folder" + on, backup, "",
                         std::bind(deleteFolder, _1, _2, _3, _4, backup),
                         SwapBeforeOp(backup ? 2 : 1)});
        cases.push_back({"Overwrite File" + on, backup, "",
                         std::bind(overwrite, _1, _2, _3, _4, backup),
                         SwapBeforeOp(backup ? 2 : 1)});
    }
    cases.push_back(
        {"New File", false, "",
         [](FaultyFileSystem& fs, const std::string& S, const std::string& T, const std::string&) {
             return fs.CopyFile(S + "/sub/new.txt", T + "/sub/");
         },
         SwapBeforeOp(1)});
    cases.push_back(
        {"New Folder", false, "",
         [](FaultyFileSystem& fs, const std::string& S, const std::string& T, const std::string&) {
             return fs.CopyFolder(S + "/sub/newdir", T + "/sub/newdir");
         },
         SwapBeforeOp(1)});
    cases.push_back({"Create Folder", false, "",
                     [](FaultyFileSystem& fs, const std::string&, const std::string& T,
                        const std::string&) { return fs.CreateFolder(T + "/sub/made").status; },
                     SwapNow});
    cases.push_back({"listing for the plan", false, "",
                     [](FaultyFileSystem& fs, const std::string&, const std::string& T,
                        const std::string&) { return fs.ListFolder(T + "/sub/olddir").status; },
                     SwapBeforeOp(1)});
    // Inside a deletion: a folder not yet entered becomes a link.
    cases.push_back({"inside Delete Folder, a subfolder swapped", false, "",
                     [](FaultyFileSystem& fs, const std::string&, const std::string& T,
                        const std::string&) { return fs.DeleteFolder(T + "/sub/olddir"); },
                     [](FaultyFileSystem& fs, const std::string& T, const std::string& outside) {
                         fs.atStep = [T, outside, done = false](const TreeStep& step) mutable {
                             if (done || step.action != TreeStep::Action::EnterToDelete) return;
                             done = true;
                             SwapForLink(T + "/sub/olddir/y", outside + "/olddir/y");
                         };
                     }});
    // Inside a deletion: the folder being emptied is moved out of the tree,
    // into a folder holding other things; going back up must not follow it.
    cases.push_back({"inside Delete Folder, the folder at hand moved outside", false, "captive/y",
                     [](FaultyFileSystem& fs, const std::string&, const std::string& T,
                        const std::string&) { return fs.DeleteFolder(T + "/sub/olddir"); },
                     [](FaultyFileSystem& fs, const std::string& T, const std::string& outside) {
                         fs.atStep = [T, outside, done = false](const TreeStep& step) mutable {
                             if (done || !step.path.ends_with("/deeper")) return;
                             done = true;
                             fs::rename(T + "/sub/olddir/y", outside + "/captive/y");
                         };
                     }});
    // Inside a copy: a source folder not yet entered becomes a link to outside.
    cases.push_back(
        {"inside New Folder, a source subfolder swapped", false, "",
         [](FaultyFileSystem& fs, const std::string& S, const std::string& T, const std::string&) {
             return fs.CopyFolder(S + "/sub/newdir", T + "/sub/newdir");
         },
         [](FaultyFileSystem& fs, const std::string& T, const std::string& outside) {
             (void)T;
             fs.atStep = [outside, done = false](const TreeStep& step) mutable {
                 if (done || step.action != TreeStep::Action::CopyFolder) return;
                 done = true;
                 SwapForLink(step.path, outside + "/olddir");
             };
         }});
    return cases;
}

// A folder swapped for a link at a chosen moment through the fault seam, for
// every kind of entry, with and without backups, through both path walks:
// the operation fails naming what it met, and nothing outside the trees is
// touched.
TEST(LinkSwapTest, AtAChosenMomentNothingOutsideIsTouched) {
    long tried = 0, held = 0;
    for (bool byComponent : {false, true}) {
        for (const SwapCase& c : SwapCases()) {
            SCOPED_TRACE(c.what + (byComponent ? " (openat per component)" : " (openat2)"));
            const int failures = ::testing::Test::HasFailure();
            TempDir dir;
            const std::string S = dir / "s", T = dir / "t", B = dir / "bk", O = dir / "outside";
            for (const char* f :
                 {"sub/new.txt", "sub/upd.txt", "sub/newdir/x.txt", "sub/newdir/inner/q.txt"})
                WriteFile(S + "/" + f, std::string("source ") + f, 2000);
            for (const char* f : {"sub/excess.txt", "sub/upd.txt", "sub/olddir/y/z.txt",
                                  "sub/olddir/y/deeper/w.txt", "sub/olddir/zz/v.txt"})
                WriteFile(T + "/" + f, std::string("target ") + f, 1000);
            MakeFolder(B);
            LayOutside(O);
            const Tree outside = Snapshot(O);
            FaultyFileSystem fs;
            if (byComponent) fs.WalkByComponent();
            ASSERT_TRUE(fs.OpenRoots({S, T, B}).ok());
            c.arm(fs, T, O);
            const Status s = c.run(fs, S, T, B);
            EXPECT_FALSE(s.ok()) << "the operation went through a link";
            EXPECT_EQ(c.movedOut.empty() ? Snapshot(O) : Without(Snapshot(O), c.movedOut), outside)
                << s.description;
            if (s.number == ELOOP) {
                EXPECT_NE(s.Describe().find(dir.path()), std::string::npos);
            }
            ++tried;
            held += ::testing::Test::HasFailure() == failures;
        }
    }
    RecordOutcome("link",
                  "folder swapped for a link at a chosen moment (every kind of entry, backups on "
                  "and off, inside tree copies and deletions, openat2 and per-component walks)",
                  tried, held);
}

// Another process swaps a target folder for a link to a folder outside and
// back, again and again, while twinmere-cli runs: whatever the run does,
// nothing outside is touched, with backups and without.
TEST(LinkSwapTest, RacingSwapsNeverReachOutside) {
    const long rounds = EnvNumber("TWINMERE_LINK_RACE_ROUNDS", 6);
    TempDir dir;
    ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    long held = 0, swapsLanded = 0;
    for (long round = 0; round < rounds; ++round) {
        const bool backup = round % 2 == 0;
        const std::string root = dir / ("r" + std::to_string(round));
        const std::string S = root + "/s", T = root + "/t", B = root + "/bk", O = root + "/outside";
        for (int i = 0; i < 150; ++i) {
            const std::string n = std::to_string(i);
            WriteFile(S + "/sub/new" + n + ".txt", std::string(20000, 'n'), 2000);
            WriteFile(T + "/sub/excess" + n + ".txt", "excess " + n, 1000);
            WriteFile(O + "/excess" + n + ".txt", "outside " + n, 500);
            WriteFile(O + "/new" + n + ".txt", "outside " + n, 500);
        }
        WriteFile(T + "/sub/olddir/f.txt", "old", 1000);
        WriteFile(O + "/olddir/f.txt", "outside", 500);
        const Tree outside = Snapshot(O);
        std::vector<std::string> args{
            "run", "--pair", S, T, "0000", "--backup-dir", B, "--log", root + "/Twinmere.log"};
        if (!backup) args.push_back("--no-backup");
        std::atomic<bool> stop{false};
        std::atomic<long> swaps{0};
        std::thread racer([&] {
            std::mt19937 random(static_cast<unsigned>(round));
            std::error_code ec;
            while (!stop) {
                fs::rename(T + "/sub", T + "/sub.moved", ec);
                if (!ec) {
                    fs::create_directory_symlink(O, T + "/sub", ec);
                    ++swaps;
                    std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
                    fs::remove(T + "/sub", ec);
                    fs::rename(T + "/sub.moved", T + "/sub", ec);
                }
                std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
            }
        });
        Spawned run = Spawn(Cli(args), root);
        const int status = WaitFor(run);
        stop = true;
        racer.join();
        swapsLanded += swaps > 0;
        const Tree after = Snapshot(O);
        EXPECT_EQ(after, outside) << "round " << round << ", exit " << status << ": "
                                  << ReadFile(root + "/stderr");
        held += after == outside;
    }
    EXPECT_EQ(swapsLanded, rounds);
    RecordOutcome("link",
                  "folder swapped for a link and back by a racing process during twinmere-cli "
                  "run (backups on and off)",
                  rounds, held);
}

// Whether one of our temporaries stands directly in folder (read while a run
// changes it, so nothing here may throw).
bool TemporaryAtTop(const std::string& folder) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (IsTemporaryName(it->path().filename().string())) return true;
    return false;
}

// A chain of `levels` folders named "d" below root, with a file every 1,000
// levels and at the bottom, made one openat at a time (its paths are far
// longer than PATH_MAX).
void MakeChain(const std::string& root, int levels) {
    MakeFolder(root);
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 1; fd >= 0 && i <= levels; ++i) {
        ::mkdirat(fd, "d", 0755);
        int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
        if (i % 1000 == 0 || i == levels) {
            int f = ::openat(fd, "f", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const std::string text = "level " + std::to_string(i);
            if (f >= 0 && ::write(f, text.data(), text.size()) < 0) ADD_FAILURE();
            ::close(f);
        }
    }
    if (fd >= 0) ::close(fd);
}

// What a chain holds: its depth, every file's content, and any other name
// met on the way (a temporary would show), read one openat at a time (a
// recursive directory iterator opens each folder by its whole path).
std::string DescribeChain(const std::string& root) {
    std::string out;
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    int depth = 0;
    while (fd >= 0) {
        if (DIR* dir = ::fdopendir(::dup(fd))) {
            while (dirent* e = ::readdir(dir)) {
                const std::string name = e->d_name;
                if (name != "." && name != ".." && name != "d" && name != "f")
                    out += std::to_string(depth) + ": stray " + name + ";";
            }
            ::closedir(dir);
        }
        int f = ::openat(fd, "f", O_RDONLY);
        if (f >= 0) {
            char buffer[64];
            ssize_t n = ::read(f, buffer, sizeof buffer);
            out += std::to_string(depth) + ":" + std::string(buffer, n > 0 ? n : 0) + ";";
            ::close(f);
        }
        int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        ::close(fd);
        fd = next;
        if (fd >= 0) ++depth;
    }
    return std::to_string(depth) + " levels;" + out;
}

// Copy, backup and deletion of a tree 20,000 levels deep by twinmere-cli
// under RLIMIT_NOFILE 256, paths far beyond PATH_MAX.
TEST(DeepTreeTest, CopiedBackedUpAndDeletedUnderASmallDescriptorLimit) {
    const int levels = static_cast<int>(EnvNumber("TWINMERE_DEEP_LEVELS", 20000));
    TempDir dir;
    ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    const std::string S = dir / "s", T = dir / "t", B = dir / "bk";
    MakeChain(S + "/deep", levels);
    MakeFolder(T);
    const std::string made = DescribeChain(S + "/deep");
    ASSERT_TRUE(made.starts_with(std::to_string(levels) + " levels"));
    auto run = [&](bool backup) {
        std::vector<std::string> args{"run",
                                      "--pair",
                                      S,
                                      T,
                                      "0000",
                                      "--backup-dir",
                                      B,
                                      "--log",
                                      dir / "Twinmere.log",
                                      "--allow-empty-source"};
        if (!backup) args.push_back("--no-backup");
        return WaitFor(Spawn(Cli(args), dir.path(), 256));
    };
    PosixFileSystem posix;

    EXPECT_EQ(run(true), 0) << ReadFile(dir / "stderr");
    const bool copied = DescribeChain(T + "/deep") == made && !TemporaryAtTop(T);
    EXPECT_TRUE(copied);

    ASSERT_TRUE(posix.DeleteFolder(S + "/deep").ok());
    EXPECT_EQ(run(true), 0) << ReadFile(dir / "stderr");
    const bool backedUp = DescribeChain(B + "/deep") == made && !testing::Exists(T + "/deep");
    EXPECT_TRUE(backedUp);

    fs::rename(B + "/deep", T + "/deep");  // the backup, put back for the next run to delete
    EXPECT_EQ(run(false), 0) << ReadFile(dir / "stderr");
    const bool deleted = !testing::Exists(T + "/deep");
    EXPECT_TRUE(deleted);

    const std::string what = std::to_string(levels) + "-level tree under RLIMIT_NOFILE 256";
    RecordOutcome("deep", what + ": copied (New Folder)", 1, copied);
    RecordOutcome("deep", what + ": backed up and deleted (Delete Folder)", 1, backedUp);
    RecordOutcome("deep", what + ": deleted without backup", 1, deleted);
}

// A run killed while it copies, whose source then vanishes before the next
// run: no partial copy is ever planned, and the next run leaves none behind.
// A new folder's copy is killed under its temporary name; a new file's copy
// is written unnamed, so its kill leaves nothing to find at all.
TEST(KillThenVanishTest, NoPartialCopyIsLeftAfterTheNextRun) {
    const long rounds = EnvNumber("TWINMERE_VANISH_ROUNDS", 4);
    const std::size_t bytes = static_cast<std::size_t>(EnvNumber("TWINMERE_VANISH_MB", 64)) << 20;
    TempDir dir;
    ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    const std::string blob(bytes, 'x');
    long landed = 0, held = 0;
    for (long round = 0; round < rounds; ++round) {
        const bool folder = round % 2 == 0;
        const std::string root = dir / ("r" + std::to_string(round));
        const std::string S = root + "/s", T = root + "/t", B = root + "/bk";
        const std::string item = folder ? S + "/big/huge.bin" : S + "/huge.bin";
        WriteFile(item, blob, 2000);
        MakeFolder(T);
        const std::vector<std::string> args{
            "run", "--pair", S, T, "0000", "--backup-dir", B, "--log", root + "/Twinmere.log"};
        Spawned child = Spawn(Cli(args), root);
        // Kill once the copy is under way: for a folder, once its temporary
        // is there; for a file, a few milliseconds after the run has shown
        // the entry it is carrying out (an unnamed file cannot be seen).
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
            std::error_code ec;
            if (folder ? TemporaryAtTop(T) : fs::file_size(root + "/stderr", ec) > 0) break;
        }
        if (!folder) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ::kill(child.pid, SIGKILL);
        const int status = WaitFor(child);
        if (status != -SIGKILL || testing::Exists(folder ? T + "/big" : T + "/huge.bin")) {
            fs::remove_all(root);  // it finished first: not a kill during the copy
            continue;
        }
        ++landed;
        const int failures = ::testing::Test::HasFailure();
        fs::remove_all(folder ? S + "/big" : item);
        EXPECT_EQ(WaitFor(Spawn(Cli({"plan", "--pair", S, T, "0000"}), root)), 0);
        EXPECT_EQ(ReadFile(root + "/stdout"), "") << "a partial copy was planned";
        EXPECT_EQ(WaitFor(Spawn(Cli(args), root)), 0) << ReadFile(root + "/stderr");
        EXPECT_EQ(Temporaries(T), std::vector<std::string>{});
        EXPECT_TRUE(Snapshot(T).empty());
        EXPECT_TRUE(fs::is_empty(dir / "state/Twinmere/runs")) << "a journal was left";
        held += ::testing::Test::HasFailure() == failures;
        fs::remove_all(root);
    }
    EXPECT_GE(landed, 1) << "no kill landed during a copy";
    RecordOutcome("leftover", "SIGKILL during a copy, then its source removed: next run", landed,
                  held);
}

// A source file appended to by another process while it is copied: the copy
// either matches its stamp (a size and time the source really had, and that
// content) or fails and leaves no copy, so a later run copies it again.
TEST(AppendDuringCopyTest, TheCopyNeverEndsCutShortUnderAMatchingStamp) {
    const long rounds = EnvNumber("TWINMERE_APPEND_ROUNDS", 4);
    TempDir dir;
    long held = 0, copied = 0;
    for (long round = 0; round < rounds; ++round) {
        const std::string src = dir / ("s/grow" + std::to_string(round)),
                          dst = dir / ("t/grow" + std::to_string(round));
        WriteFile(src, std::string(1 << 20, 'a'), 2000);
        MakeFolder(dir / "t");
        std::mutex mutex;
        std::set<std::pair<off_t, std::int64_t>> states;  // (size, mtime in ns) the source had
        auto record = [&] {
            struct stat st;
            ::stat(src.c_str(), &st);
            std::lock_guard<std::mutex> lock(mutex);
            states.insert({st.st_size, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec});
        };
        record();
        std::atomic<bool> stop{false};
        std::thread appender([&] {
            const std::string chunk(4096, 'b');
            std::mt19937 random(static_cast<unsigned>(round));
            // Appends for a while, long enough in some rounds to outlast every
            // try of the copy and short enough in others for a later try to
            // find the file settled.
            const auto until =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(200 + random() % 3000);
            int fd = ::open(src.c_str(), O_WRONLY | O_APPEND);
            while (!stop && std::chrono::steady_clock::now() < until) {
                for (int i = 0; i < 16 && !stop; ++i) {
                    if (::write(fd, chunk.data(), chunk.size()) < 0) break;
                    record();
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(random() % 40));
            }
            ::close(fd);
        });
        // The copy starts once the appending is under way.
        for (;;) {
            std::lock_guard<std::mutex> lock(mutex);
            if (states.size() >= 4) break;
        }
        PosixFileSystem posix;
        const Status s = posix.CopyFile(src, dst);
        stop = true;
        appender.join();
        const int failures = ::testing::Test::HasFailure();
        if (s.ok()) {
            ++copied;
            struct stat st;
            ASSERT_EQ(::lstat(dst.c_str(), &st), 0);
            const std::int64_t stamp = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
            EXPECT_TRUE(states.count({st.st_size, stamp}))
                << "the copy's size and time are no state the source had";
            const std::string copy = ReadFile(dst), now = ReadFile(src);
            EXPECT_EQ(copy, now.substr(0, copy.size()));
        } else {
            EXPECT_EQ(s.number, EAGAIN) << s.description;
            EXPECT_EQ(s.path, src) << s.Describe();
            EXPECT_FALSE(testing::Exists(dst));
        }
        EXPECT_TRUE(Temporaries(dir / "t").empty());
        held += ::testing::Test::HasFailure() == failures;
    }
    RecordOutcome("append", "source appended to by another process during its copy", rounds, held);
    RecordOutcome("append", "of which copied under a stamp the source really had", copied, copied);
}

// A copy that stops after its first chunk of bytes until told to go on,
// with its temporaries named and recorded in a journal.
class PausingFileSystem : public PosixFileSystem {
public:
    PausingFileSystem(int paused, int resume) : paused_(paused), resume_(resume) {
        UseNamedTemporaries();
    }

protected:
    ssize_t CopyChunk(int in, int out, std::size_t most, bool& reading) override {
        ssize_t n = PosixFileSystem::CopyChunk(in, out, most, reading);
        if (n > 0 && !waited_) {
            waited_ = true;
            char c = 'p';
            if (::write(paused_, &c, 1) != 1 || ::read(resume_, &c, 1) != 1) ::_exit(3);
        }
        return n;
    }

private:
    int paused_, resume_;
    bool waited_ = false;
};

// Two runs copying into the same place at once, as a cron run overlapping a
// run from the windows would save a folder under the same backup name: the
// temporaries of the one still running are never taken for leftovers by the
// other, and the one that finishes second fails rather than touch the first
// one's copy. Before, the second wiped the first's half-made copy under
// their shared temporary name.
TEST(OverlapTest, TwoCopiesToOneNameNeverDestroyEachOther) {
    TempDir dir;
    const std::string S = dir / "s", B = dir / "bk", work = dir / "work";
    for (int i = 0; i < 20; ++i)
        WriteFile(S + "/excess/f" + std::to_string(i), std::string(70000, 'a' + i % 26), 2000);
    MakeFolder(B);
    const Tree wanted = Subtree(Snapshot(S), "excess");
    int paused[2], resume[2];
    ASSERT_EQ(::pipe(paused), 0);
    ASSERT_EQ(::pipe(resume), 0);
    pid_t first = ::fork();
    if (first == 0) {
        bool ok = false;
        {
            PausingFileSystem fs(paused[1], resume[0]);
            fs.SetWorkFolder(work);
            ok = fs.OpenRoots({S, B}).ok() && fs.CopyFolder(S + "/excess", B + "/excess").ok();
        }
        ::_exit(ok ? 0 : 1);
    }
    char c = 0;
    ASSERT_EQ(::read(paused[0], &c, 1), 1);  // the first copy is half made
    ASSERT_TRUE(TemporaryAtTop(B));

    PosixFileSystem second;
    second.SetWorkFolder(work);
    ASSERT_TRUE(second.OpenRoots({S, B}).ok());
    ASSERT_TRUE(second.RemoveLeftovers().ok());
    EXPECT_TRUE(TemporaryAtTop(B)) << "a live run's temporary was taken for a leftover";
    Result<FolderListing> listed = second.ListFolder(B);
    ASSERT_TRUE(listed.ok());
    EXPECT_EQ(listed.value.folders.size(), 1u);  // the live one's, shown as it is
    ASSERT_TRUE(second.CopyFolder(S + "/excess", B + "/excess").ok());
    second.CloseRoots();

    ASSERT_EQ(::write(resume[1], "g", 1), 1);
    int raw = 0;
    ASSERT_EQ(::waitpid(first, &raw, 0), first);
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << "the later rename replaced a copy";
    const bool whole = Subtree(Snapshot(B), "excess") == wanted;
    EXPECT_TRUE(whole);
    EXPECT_FALSE(TemporaryAtTop(B));
    EXPECT_TRUE(fs::is_empty(work)) << "a journal was left";
    for (int fd : {paused[0], paused[1], resume[0], resume[1]})
        ::close(fd);
    RecordOutcome("leftover",
                  "two copies into one backup name at once (one paused half-way while the "
                  "other runs whole)",
                  1, !::testing::Test::HasFailure());
}

// Two processes locking the same folder exclude each other: the second is
// refused at once naming the folder, or waits when asked and gets it once
// the first is gone. Nothing is written into the folder.
TEST(LockTest, TwoProcessesLockingOneFolderExcludeEachOther) {
    const long rounds = EnvNumber("TWINMERE_LOCK_ROUNDS", 3);
    TempDir dir;
    const std::string root = dir / "t";
    MakeFolder(root);
    long held = 0;
    for (long round = 0; round < rounds; ++round) {
        const int failures = ::testing::Test::HasFailure();
        int ready[2], release[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(release), 0);
        pid_t child = ::fork();
        if (child == 0) {
            PosixFileSystem holder;
            char c =
                (holder.OpenRoots({root}).ok() && holder.LockRoot(root, false).ok()) ? 'y' : 'n';
            if (::write(ready[1], &c, 1) != 1 || ::read(release[0], &c, 1) != 1) ::_exit(2);
            ::_exit(0);  // the lock goes with the process
        }
        char answer = 0;
        ASSERT_EQ(::read(ready[0], &answer, 1), 1);
        ASSERT_EQ(answer, 'y');
        PosixFileSystem second;
        ASSERT_TRUE(second.OpenRoots({root + "/"}).ok());
        const Status refused = second.LockRoot(root, false);
        EXPECT_EQ(refused.number, EWOULDBLOCK);
        EXPECT_EQ(refused.path, root) << refused.Describe();
        std::atomic<bool> got{false};
        std::thread waiter([&] { got = second.LockRoot(root, true).ok(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(got) << "the waiting lock did not wait";
        const char go = 'g';
        ASSERT_EQ(::write(release[1], &go, 1), 1);
        waiter.join();
        int raw = 0;
        ::waitpid(child, &raw, 0);
        EXPECT_TRUE(got);
        EXPECT_TRUE(fs::is_empty(root));
        for (int fd : {ready[0], ready[1], release[0], release[1]})
            ::close(fd);
        held += ::testing::Test::HasFailure() == failures;
    }
    RecordOutcome("lock", "two processes locking the same folder", rounds, held);
}

// Locks cover trees: a run is refused a folder when another run holds that
// folder, one above it or one below it; runs in sibling folders go on side
// by side. (Two file-system objects in one process lock as two processes do.)
TEST(LockTest, ARunIsRefusedAFolderAboveOrBelowAnotherRunsFolder) {
    struct Case {
        std::string held, wanted;
        std::string refusal;  // empty: both may run
    };
    TempDir dir;
    const std::string t = dir / "t";
    MakeFolder(t + "/photos/2004");
    MakeFolder(t + "/music");
    const Case cases[] = {
        {t, t, "is in use by another run"},
        {t, t + "/photos/2004", "lies inside " + t},
        {t + "/photos", t, "holds a folder that another run"},
        {t + "/photos/2004", t, "holds a folder that another run"},
        {t + "/photos", t + "/music", ""},
    };
    long held = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held + " held, " + c.wanted + " wanted");
        const int failures = ::testing::Test::HasFailure();
        PosixFileSystem first, second;
        ASSERT_TRUE(first.OpenRoots({c.held}).ok());
        ASSERT_TRUE(first.LockRoot(c.held, false).ok());
        ASSERT_TRUE(second.OpenRoots({c.wanted}).ok());
        const Status got = second.LockRoot(c.wanted, false);
        if (c.refusal.empty()) {
            EXPECT_TRUE(got.ok()) << got.Describe();
        } else {
            EXPECT_EQ(got.number, EWOULDBLOCK);
            EXPECT_EQ(got.path, c.wanted);
            EXPECT_NE(got.Describe().find(c.refusal), std::string::npos) << got.Describe();
        }
        first.CloseRoots();
        second.CloseRoots();
        PosixFileSystem after;  // every lock went with CloseRoots
        ASSERT_TRUE(after.OpenRoots({c.wanted}).ok());
        EXPECT_TRUE(after.LockRoot(c.wanted, false).ok());
        held += ::testing::Test::HasFailure() == failures;
    }
    RecordOutcome("lock", "a run on a folder above, below or beside another run's folder",
                  std::size(cases), held);
}

}  // namespace
}  // namespace twinmere::reliability
