// SPDX-License-Identifier: GPL-3.0-or-later
// twinmere-cli run as a script would use it: killed at many moments during a
// run that copies and overwrites large files, and refusing to mirror a source
// folder that is empty (an unmounted disk) over a full target.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "common/test_support.h"
#include "engine/workspace.h"
#include "model/path_names.h"
#include "platform/log_file.h"
#include "platform/posix_file_system.h"
#include "reliability/reliability_support.h"

namespace twinmere::reliability {
namespace {

using Clock = std::chrono::steady_clock;
using testing::MakeFolder;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Starts twinmere-cli with its output in files below dir.
Spawned Start(const std::vector<std::string>& args, const std::string& dir) {
    return Spawn(Cli(args), dir);
}

// A digest of content, eight bytes at a time (the files here are large).
class Hasher {
public:
    void Add(const char* data, std::size_t size) {
        std::size_t i = 0;
        for (; fill_ == 0 && i + 8 <= size; i += 8) {
            std::memcpy(&word_, data + i, 8);
            fill_ = 8;
            Mix();
        }
        for (; i < size; ++i) {
            word_ |= static_cast<std::uint64_t>(static_cast<unsigned char>(data[i])) << (8 * fill_);
            if (++fill_ == 8) Mix();
        }
    }
    std::uint64_t Done() {
        if (fill_ > 0) Mix();
        return h_ ^ length_;
    }

private:
    void Mix() {
        h_ = (h_ ^ word_) * 1099511628211ULL;
        h_ ^= h_ >> 29;
        length_ += fill_;
        word_ = 0;
        fill_ = 0;
    }
    std::uint64_t h_ = 1469598103934665603ULL, word_ = 0, length_ = 0;
    int fill_ = 0;
};

std::uint64_t Digest(const std::string& content) {
    Hasher h;
    h.Add(content.data(), content.size());
    return h.Done();
}

std::uint64_t FileDigest(const std::string& path) {
    Hasher h;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    static std::vector<char> buffer(1 << 20);
    for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer.data(), buffer.size())) > 0;)
        h.Add(buffer.data(), static_cast<std::size_t>(n));
    if (fd >= 0) ::close(fd);
    return h.Done();
}

// Every item below root: relative path -> digest of a file, 0 for a folder.
std::map<std::string, std::uint64_t> Digests(const std::string& root) {
    std::map<std::string, std::uint64_t> out;
    std::error_code ec;
    if (!std::filesystem::is_directory(root, ec)) return out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        const std::string rel = e.path().lexically_relative(root).string();
        out[rel] = e.is_directory() && !e.is_symlink() ? 0 : FileDigest(e.path().string());
    }
    return out;
}

bool InsideTemporary(const std::string& rel) {
    for (const auto& part : std::filesystem::path(rel))
        if (IsTemporaryName(part.string())) return true;
    return false;
}

// Large files to copy, to overwrite (with their older selves in the target)
// and to delete, made once and laid out afresh for every kill.
class KillFixture {
public:
    explicit KillFixture(std::size_t bytes) {
        auto blob = [&](const std::string& tag) {
            std::string s(bytes, '\0');
            std::uint64_t x = Digest(tag);
            for (std::size_t i = 0; i < s.size(); i += 8) {
                x = x * 6364136223846793005ULL + 1442695040888963407ULL;
                for (std::size_t k = 0; k < 8 && i + k < s.size(); ++k)
                    s[i + k] = static_cast<char>(x >> (8 * k));
            }
            return s;
        };
        for (const char* f :
             {"new1.bin", "new2.bin", "newdir/n1.bin", "newdir/n2.bin", "newdir/n3.bin"})
            source_[f] = {blob(std::string("s/") + f), 2000};
        for (const char* f : {"upd1.bin", "upd2.bin", "upd3.bin"}) {
            source_[f] = {blob(std::string("new/") + f), 2000};
            target_[f] = {blob(std::string("old/") + f), 1000};
        }
        for (const char* f : {"gone.bin", "olddir/o1.bin"})
            target_[f] = {blob(std::string("t/") + f), 1000};
        for (const auto& [rel, file] : target_)
            digests_[rel].insert(Digest(file.first));
        for (const auto& [rel, file] : source_)
            digests_[rel].insert(Digest(file.first));
        for (const auto& [rel, file] : target_)
            saved_.insert(Digest(file.first));
    }

    // Writes the files once below golden.
    void Make(const std::string& golden) {
        golden_ = golden;
        for (const auto& [rel, file] : source_)
            WriteFile(golden + "/s/" + rel, file.first, file.second);
        for (const auto& [rel, file] : target_)
            WriteFile(golden + "/t/" + rel, file.first, file.second);
    }

    // Lays out a fresh source as hard links to the golden files (a run never
    // writes into a file it has not created, so they stay as made) and a
    // fresh target as copies: a target file with other names is backed up by
    // copy, and the kills around a hard link into the backup folder must be
    // reached.
    void LayOut(const std::string& root) const {
        MakeFolder(root + "/s/");
        for (const auto& [rel, file] : source_) {
            std::filesystem::create_directories(
                std::filesystem::path(root + "/s/" + rel).parent_path());
            std::filesystem::create_hard_link(golden_ + "/s/" + rel, root + "/s/" + rel);
        }
        MakeFolder(root + "/t/");
        for (const auto& [rel, file] : target_)
            WriteFile(root + "/t/" + rel, file.first, file.second);
    }

    // What is wrong with the target, the backup folder and the log after a
    // kill: every file the target lost must be whole in the backup folder,
    // found there through a backup line of the log.
    std::vector<std::string> Check(const std::string& T, const std::string& B, bool backup,
                                   const std::string& log) const {
        std::vector<std::string> wrong;
        const auto t = Digests(T), b = Digests(B);
        for (const auto& [rel, digest] : t) {
            if (digest == 0 || InsideTemporary(rel)) continue;
            auto d = digests_.find(rel);
            if (d == digests_.end() || !d->second.count(digest))
                wrong.push_back("target file " + rel + " is not whole");
        }
        std::set<std::uint64_t> inBackup;
        for (const auto& [rel, digest] : b) {
            if (digest == 0 || InsideTemporary(rel)) continue;
            inBackup.insert(digest);
            if (!saved_.count(digest)) wrong.push_back("backup file " + rel + " is not whole");
        }
        for (const auto& [rel, file] : target_) {
            const std::uint64_t digest = Digest(file.first);
            auto now = t.find(rel);
            const bool inPlace = now != t.end() && now->second == digest;
            if (inPlace || !backup) continue;
            if (!inBackup.count(digest))
                wrong.push_back(rel + " is neither in place nor in the backup folder");
            else if (FromLog(T, rel, log) != digest)
                wrong.push_back(rel + " is in the backup folder, but no backup line leads to it");
        }
        return wrong;
    }

    // The digest of what the log's backup line for T/rel, or for the folder
    // above it that was saved whole, points to; 0 when there is none.
    static std::uint64_t FromLog(const std::string& T, const std::string& rel,
                                 const std::string& log) {
        std::string saved = rel, rest;
        for (;;) {
            const std::string line = "|Backup|        |" + T + "/" + saved + "| => |";
            std::size_t at = log.find(line);
            if (at != std::string::npos) {
                at += line.size();
                const std::string copy = log.substr(at, log.find('|', at) - at);
                return FileDigest(copy + rest);
            }
            const std::size_t cut = saved.rfind('/');
            if (cut == std::string::npos) return 0;
            rest = saved.substr(cut) + rest;
            saved = saved.substr(0, cut);
        }
    }

    bool Mirrors(const std::string& S, const std::string& T) const {
        return Digests(S) == Digests(T);
    }

private:
    std::map<std::string, std::pair<std::string, std::int64_t>> source_, target_;
    std::map<std::string, std::set<std::uint64_t>> digests_;
    std::set<std::uint64_t> saved_;
    std::string golden_;
};

std::size_t Lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

std::size_t SizeOf(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
}

// Waits until the run shows its first entry on standard error, the moment its
// work on the folders begins; false when it ended first.
bool AwaitFirstEntry(const Spawned& child, const std::string& root) {
    while (SizeOf(root + "/stderr") == 0)
        if (HasEnded(child)) return false;
    return true;
}

std::vector<std::string> ArgsFor(const std::string& root, bool backup = true) {
    std::vector<std::string> a{"run",        "--pair", root + "/s",
                               root + "/t",  "0000",   "--backup-dir",
                               root + "/bk", "--log",  root + "/Twinmere.log"};
    if (!backup) a.push_back("--no-backup");
    return a;
}

// What is wrong after a kill below root: the target, the backup folder and
// the log as the kill left them, then after the next run, which must finish
// the job and clear what the kill left.
std::vector<std::string> AfterKill(const KillFixture& fixture, const std::string& root,
                                   bool backup) {
    std::vector<std::string> wrong =
        fixture.Check(root + "/t", root + "/bk", backup, ReadFile(root + "/Twinmere.log"));
    const int again = RunCli(ArgsFor(root, backup), root);
    if (again != 0) wrong.push_back("the next run failed: " + ReadFile(root + "/stderr"));
    if (!fixture.Mirrors(root + "/s", root + "/t"))
        wrong.push_back("the next run left the target no mirror");
    for (const char* sub : {"/s", "/t", "/bk"})
        for (const std::string& t : Temporaries(root + sub))
            wrong.push_back("temporary left after the next run: " + t);
    if (ReadFile(root + "/Twinmere.log").find(".twinmere-") != std::string::npos)
        wrong.push_back("the next run acted on a temporary:" + ReadFile(root + "/Twinmere.log"));
    for (const std::string& w :
         fixture.Check(root + "/t", root + "/bk", backup, ReadFile(root + "/Twinmere.log")))
        wrong.push_back("after the next run: " + w);
    return wrong;
}

// Runs of twinmere-cli over the kill fixture's files, to be interrupted.
class InterruptedRuns : public ::testing::Test {
protected:
    InterruptedRuns() : fixture(static_cast<std::size_t>(EnvNumber("TWINMERE_KILL_MB", 2)) << 20) {
        ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);  // the runs' journals
        fixture.Make(dir / "golden");
    }

    // How long an uninterrupted run's work takes, from its first entry to its
    // end; the moments of interruption are spread over it.
    // A run may end before this process, busy beside other tests, even sees
    // its first entry: it is timed again then, a few times at most.
    Clock::duration WorkSpan() {
        for (int attempt = 0;; ++attempt) {
            const std::string first = dir / ("first" + std::to_string(attempt));
            fixture.LayOut(first);
            Spawned whole = Start(ArgsFor(first), first);
            const bool seen = AwaitFirstEntry(whole, first);
            const auto start = Clock::now();
            EXPECT_EQ(WaitFor(whole), 0) << ReadFile(first + "/stderr");
            const auto span = Clock::now() - start;
            EXPECT_TRUE(fixture.Mirrors(first + "/s", first + "/t"));
            if (seen || attempt == 4) {
                EXPECT_TRUE(seen) << "no run's first entry was seen before it ended";
                return span;
            }
        }
    }

    TempDir dir;
    KillFixture fixture;
};

// Kills land at moments spread evenly over the span of an uninterrupted run's
// work, from its first entry to its end; a kill that comes after the run has
// ended does not count, and the span is shortened before the next try.
using KillTest = InterruptedRuns;

TEST_F(KillTest, EveryKillLeavesWholeFilesAndTheNextRunFinishes) {
    const long wanted = EnvNumber("TWINMERE_KILL_MOMENTS", 50);
    auto span = WorkSpan();
    ASSERT_FALSE(HasFailure());

    long landed = 0, held = 0, leftTemporary = 0, attempts = 0;
    std::set<std::size_t> stages;  // how many entries had begun when a kill landed
    while (landed < wanted && attempts < 4 * wanted) {
        const std::string root = dir / ("kill" + std::to_string(attempts));
        const bool backup = attempts % 4 != 3;
        const auto delay = span * (landed + 0.5) / wanted;
        ++attempts;
        fixture.LayOut(root);
        Spawned child = Start(ArgsFor(root, backup), root);
        ASSERT_GT(child.pid, 0);
        if (AwaitFirstEntry(child, root)) std::this_thread::sleep_for(delay);
        ::kill(child.pid, SIGKILL);
        const int status = WaitFor(child);
        if (status != -SIGKILL) {  // it finished first: runs are quicker now, aim earlier
            span = span * 9 / 10;
            std::filesystem::remove_all(root);
            continue;
        }
        ++landed;
        stages.insert(Lines(ReadFile(root + "/stderr")));
        const bool temporary =
            !Temporaries(root + "/t").empty() || !Temporaries(root + "/bk").empty();
        leftTemporary += temporary;
        const std::vector<std::string> wrong = AfterKill(fixture, root, backup);
        if (wrong.empty()) {
            ++held;
        } else {
            std::ostringstream out;
            for (const std::string& w : wrong)
                out << "\n  " << w;
            ADD_FAILURE() << "kill " << std::chrono::duration<double, std::milli>(delay).count()
                          << " ms into the work" << (temporary ? " (a temporary was left)" : "")
                          << out.str();
        }
        std::filesystem::remove_all(root);
    }
    EXPECT_GE(landed, wanted) << "only " << landed << " of " << attempts << " kills landed";
    // The kills fell at different stages of the run's work.
    EXPECT_GE(stages.size(), 3u);
    RecordOutcome("kill", "SIGKILL during twinmere-cli run", landed, held);
    RecordOutcome("kill", "of which left a temporary behind", leftTemporary,
                  leftTemporary - (landed - held));
    RecordOutcome("kill", "distinct stages (entries begun) at which kills landed",
                  static_cast<long>(stages.size()), static_cast<long>(stages.size()));
}

// SIGTERM, SIGINT and SIGHUP at moments spread over a run: the entry at hand
// ends cleanly, the run says it was interrupted and exits 1, and its log
// record leads to every backup it made; the next run finishes the mirror.
using SignalTest = InterruptedRuns;

TEST_F(SignalTest, AnInterruptedRunEndsCleanlyAndItsRecordNamesEveryBackup) {
    const long perSignal = EnvNumber("TWINMERE_SIGNAL_ROUNDS", 4);
    const auto span = WorkSpan();
    ASSERT_FALSE(HasFailure());

    long landed = 0, held = 0, attempts = 0;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        for (long round = 0; round < perSignal; ++round) {
            const std::string root = dir / ("sig" + std::to_string(attempts++));
            fixture.LayOut(root);
            Spawned child = Start(ArgsFor(root), root);
            ASSERT_GT(child.pid, 0);
            if (AwaitFirstEntry(child, root))
                std::this_thread::sleep_for(span * (round + 0.5) / (perSignal + 1));
            ::kill(child.pid, sig);
            const int status = WaitFor(child);
            std::vector<std::string> wrong;
            const std::string err = ReadFile(root + "/stderr");
            if (status == 0) {  // it finished first
                std::filesystem::remove_all(root);
                continue;
            }
            ++landed;
            if (status != 1) wrong.push_back("exit status " + std::to_string(status));
            if (err.find("the run was interrupted") == std::string::npos)
                wrong.push_back("it did not say it was interrupted");
            if (ReadFile(root + "/stdout").find("Backup Finished!") != std::string::npos)
                wrong.push_back("it said it had finished");
            for (const std::string& w :
                 fixture.Check(root + "/t", root + "/bk", true, ReadFile(root + "/Twinmere.log")))
                wrong.push_back(w);
            if (!Temporaries(root + "/t").empty() || !Temporaries(root + "/bk").empty())
                wrong.push_back("a temporary was left");
            if (RunCli(ArgsFor(root), root) != 0 || !fixture.Mirrors(root + "/s", root + "/t"))
                wrong.push_back("the next run did not finish the mirror");
            if (wrong.empty()) ++held;
            for (const std::string& w : wrong)
                ADD_FAILURE() << strsignal(sig) << ": " << w << "\n" << err;
            std::filesystem::remove_all(root);
        }
    }
    EXPECT_GT(landed, 0);
    RecordOutcome("signal", "SIGTERM, SIGINT or SIGHUP during twinmere-cli run", landed, held);
}

// A run killed at moments spread over its work, then undone from its record
// as far as it got (and its journal): the target is as it was before the run,
// every file whole, and nothing the run touched is lost.
TEST(UndoAfterKillTest, AKilledRunIsUndoneAsFarAsItWent) {
    const long wanted = EnvNumber("TWINMERE_UNDO_KILLS", 6);
    KillFixture fixture(static_cast<std::size_t>(EnvNumber("TWINMERE_KILL_MB", 2)) << 20);
    TempDir dir;
    ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    fixture.Make(dir / "golden");
    const auto original = Digests(dir / "golden/t");
    auto runArgs = [](const std::string& root) {
        return std::vector<std::string>{"run",        "--pair", root + "/s",
                                        root + "/t",  "0000",   "--backup-dir",
                                        root + "/bk", "--log",  root + "/Twinmere.log"};
    };
    const std::string first = dir / "first";
    fixture.LayOut(first);
    Spawned whole = Start(runArgs(first), first);
    ASSERT_TRUE(AwaitFirstEntry(whole, first));
    const auto start = Clock::now();
    ASSERT_EQ(WaitFor(whole), 0) << ReadFile(first + "/stderr");
    auto span = Clock::now() - start;

    long landed = 0, held = 0, attempts = 0;
    while (landed < wanted && attempts < 4 * wanted) {
        const std::string root = dir / ("undo" + std::to_string(attempts++));
        fixture.LayOut(root);
        Spawned child = Start(runArgs(root), root);
        if (AwaitFirstEntry(child, root))
            std::this_thread::sleep_for(span * (landed + 0.5) / wanted);
        ::kill(child.pid, SIGKILL);
        if (WaitFor(child) != -SIGKILL) {
            span = span * 9 / 10;
            std::filesystem::remove_all(root);
            continue;
        }
        ++landed;
        std::vector<std::string> wrong;
        const int status = RunCli({"undo", "--log", root + "/Twinmere.log"}, root);
        if (status != 0) wrong.push_back("undo failed: " + ReadFile(root + "/stderr"));
        auto now = Digests(root + "/t");
        for (auto it = now.begin(); it != now.end();)
            it = InsideTemporary(it->first) ? now.erase(it) : std::next(it);
        if (now != original) wrong.push_back("the target is not as it was before the run");
        if (!Temporaries(root + "/t").empty()) wrong.push_back("a temporary was left");
        if (wrong.empty()) ++held;
        for (const std::string& w : wrong)
            ADD_FAILURE() << "kill " << landed << ": " << w;
        std::filesystem::remove_all(root);
    }
    EXPECT_GE(landed, wanted);
    RecordOutcome("undo", "SIGKILL during twinmere-cli run, then undo: the target as before",
                  landed, held);
}

// The real file system that ends its process, as SIGKILL does, at one moment
// of a run: just before or just after one call of an operation that changes
// the trees (counting the calls of all of them in order), having first
// written which moment it is to a file.
class DyingAtMoment : public PosixFileSystem {
public:
    DyingAtMoment(int moment, std::string said) : moment_(moment), said_(std::move(said)) {}

    Status CopyFolder(const std::string& a, const std::string& b, const Replacing* replacing,
                      std::vector<Status>* skipped) override {
        return Around("a folder copy",
                      [&] { return PosixFileSystem::CopyFolder(a, b, replacing, skipped); });
    }
    Status CopyFile(const std::string& a, const std::string& b,
                    const Replacing* replacing) override {
        return Around("a file copy", [&] { return PosixFileSystem::CopyFile(a, b, replacing); });
    }
    Status DeleteFolder(const std::string& a, const DeleteTerms& terms) override {
        return Around("a folder deletion", [&] { return PosixFileSystem::DeleteFolder(a, terms); });
    }
    Status DeleteFile(const std::string& a) override {
        return Around("a file deletion", [&] { return PosixFileSystem::DeleteFile(a); });
    }
    Status MoveItem(const std::string& a, const std::string& b) override {
        return Around("a move into the backup folder",
                      [&] { return PosixFileSystem::MoveItem(a, b); });
    }
    Status HardLink(const std::string& a, const std::string& b) override {
        return Around("a hard link into the backup folder",
                      [&] { return PosixFileSystem::HardLink(a, b); });
    }

private:
    template <class Work>
    Status Around(const char* what, Work work) {
        Moment(std::string("just before ") + what);
        Status s = work();
        Moment(std::string("just after ") + what);
        return s;
    }
    void Moment(const std::string& which) {
        if (reached_++ != moment_) return;
        WriteFile(said_, which);
        ::raise(SIGKILL);
    }

    int moment_;
    int reached_ = 0;
    std::string said_;
};

// Plans and runs root/s => root/t as twinmere-cli run does (its log, its
// journal, its folder of temporaries) in a child process that dies at the
// given moment. Returns the moment it died at; empty when the run ended first.
std::string RunDyingAt(const std::string& root, bool backup, int moment) {
    const std::string said = root + "/moment";
    const pid_t pid = ::fork();
    if (pid == 0) {
        DyingAtMoment fs(moment, said);
        fs.SetWorkFolder(std::string(std::getenv("XDG_STATE_HOME")) + "/Twinmere/runs");
        testing::CollectingReporter reporter;
        Workspace ws(fs, reporter);
        ws.SetProfiles({Profile(root + "/s", root + "/t")});
        ws.SetBackupFolder(root + "/bk");
        ws.BuildPlan({0});
        const std::string logPath = root + "/Twinmere.log";
        FileLogSink log(logPath);
        FileJournalSink journal(logPath);
        RunObserver quiet;
        Workspace::RunRequest request;
        request.backup = backup;
        ws.Run(log, quiet, request, &journal);
        ::_exit(reporter.reports.empty() ? 0 : 1);
    }
    int raw = 0;
    if (pid < 0 || ::waitpid(pid, &raw, 0) != pid) return "(the run could not be started)";
    if (WIFSIGNALED(raw) && WTERMSIG(raw) == SIGKILL) return ReadFile(said);
    return {};
}

// A kill at every moment a run moves or links an item into the backup folder,
// or copies or deletes one, just before and just after: each leaves every
// file whole in place or in the backup folder, found through the log.
TEST(KillAtMomentTest, EveryMomentAroundEachOperationLosesNothing) {
    KillFixture fixture(std::size_t{256} << 10);
    TempDir dir;
    ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    fixture.Make(dir / "golden");
    std::map<std::string, std::pair<long, long>> outcomes;  // moment -> landed, held
    for (bool backup : {true, false}) {
        for (int moment = 0;; ++moment) {
            const std::string root =
                dir / ((backup ? "on" : "off") + std::string("-") + std::to_string(moment));
            fixture.LayOut(root);
            const std::string which = RunDyingAt(root, backup, moment);
            if (which.empty()) {  // the run ended before this moment: every one was tried
                EXPECT_TRUE(fixture.Mirrors(root + "/s", root + "/t"));
                std::filesystem::remove_all(root);
                break;
            }
            const std::vector<std::string> wrong = AfterKill(fixture, root, backup);
            auto& [landed, held] = outcomes[which];
            ++landed;
            held += wrong.empty();
            std::ostringstream out;
            for (const std::string& w : wrong)
                out << "\n  " << w;
            EXPECT_TRUE(wrong.empty())
                << "killed " << which << " (moment " << moment
                << (backup ? ", backups on" : ", backups off") << ")" << out.str();
            std::filesystem::remove_all(root);
        }
    }
    for (const char* op : {"a move into the backup folder", "a hard link into the backup folder"})
        for (const char* when : {"just before ", "just after "})
            EXPECT_GT(outcomes[when + std::string(op)].first, 0) << "never killed " << when << op;
    for (const auto& [which, counts] : outcomes)
        RecordOutcome("kill", "SIGKILL " + which, counts.first, counts.second);
}

class EmptySourceTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string S = dir / "s", T = dir / "t", B = dir / "bk", log = dir / "Twinmere.log";
    void SetUp() override {
        MakeFolder(S);
        MakeFolder(T);
        ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    }
    int Run(std::vector<std::string> args) {
        std::vector<std::string> all{"run", "--backup-dir", B, "--log", log};
        all.insert(all.end(), args.begin(), args.end());
        return RunCli(all, dir.path());
    }
    std::string Err() { return ReadFile(dir / "stderr"); }
};

TEST_F(EmptySourceTest, RefusesToMirrorAnEmptySourceOverAFullTarget) {
    WriteFile(T + "/precious.txt", "the only copy");
    MakeFolder(T + "/photos/2004");
    const Tree before = Snapshot(T);
    EXPECT_EQ(Run({"--pair", S, T, "0000"}), 1);
    EXPECT_NE(
        Err().find("the source folder |" + S + "| is empty, and the plan would delete 2 item(s)"),
        std::string::npos)
        << Err();
    EXPECT_NE(Err().find("--allow-empty-source"), std::string::npos);
    EXPECT_EQ(Snapshot(T), before);
    EXPECT_FALSE(testing::Exists(B));  // nothing at all was changed
    EXPECT_FALSE(testing::Exists(log));
    EXPECT_EQ(ReadFile(dir / "stdout"), "");

    // Only the profile with the empty source is left out: the others run,
    // and the exit status still says that something was not done.
    const std::string S2 = dir / "s2", T2 = dir / "t2";
    WriteFile(S2 + "/new.txt", "new");
    MakeFolder(T2);
    EXPECT_EQ(Run({"--pair", S2, T2, "0000", "--pair", S, T, "0000"}), 1);
    EXPECT_EQ(ReadFile(T2 + "/new.txt"), "new");
    EXPECT_EQ(Snapshot(T), before);
    EXPECT_EQ(ReadFile(log).find("|" + T + "/"), std::string::npos) << ReadFile(log);

    // Asked for in so many words, the run empties the target, keeping backups.
    EXPECT_EQ(Run({"--pair", S, T, "0000", "--allow-empty-source"}), 0) << Err();
    EXPECT_TRUE(Snapshot(T).empty());
    EXPECT_EQ(ReadFile(B + "/precious.txt"), "the only copy");
}

TEST_F(EmptySourceTest, AnEmptySourceThatDeletesNothingRuns) {
    struct Case {
        std::string code;
        bool targetHasFiles;
    };
    for (const Case& c : {Case{"0000", false}, Case{"0001", true}, Case{"1101", true}}) {
        std::filesystem::remove_all(T);
        MakeFolder(T);
        if (c.targetHasFiles) WriteFile(T + "/kept.txt", "kept");
        EXPECT_EQ(Run({"--pair", S, T, c.code}), 0) << c.code << Err();
        EXPECT_EQ(testing::Exists(T + "/kept.txt"), c.targetHasFiles) << c.code;
    }
}

TEST_F(EmptySourceTest, PathsHoldingABarAreRefused) {
    MakeFolder(dir / "a|b");
    EXPECT_EQ(Run({"--pair", dir / "a|b", T, "0000"}), 2);
    EXPECT_NE(Err().find("cannot contain |"), std::string::npos) << Err();
}

}  // namespace
}  // namespace twinmere::reliability
