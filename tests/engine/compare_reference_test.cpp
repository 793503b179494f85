// SPDX-License-Identifier: GPL-3.0-or-later
// The comparison reads each folder once, reads the target side on a second
// thread and merges sorted listings; this checks that it still builds exactly
// the plan of the plain algorithm: one existence test per item against the
// disk, each entry text inserted into a list at the position the group
// counters give. Random trees, every option code, both ways of comparing
// files, links, folders named like files on the other side, and folders that
// cannot be read.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/random_trees.h"
#include "common/test_support.h"
#include "engine/compare.h"
#include "engine/workspace.h"
#include "model/profile.h"
#include "platform/posix_file_system.h"

namespace twinmere {
namespace {

namespace fs = std::filesystem;
using testing::CollectingReporter;
using testing::MakeFolder;
using testing::PairLine;
using testing::ReadFile;
using testing::Rng;
using testing::TempDir;
using testing::TreeMaker;
using testing::WriteFile;

// Fails ListFolder for chosen folders; called from several threads, so read-only.
class FailingFolders : public PosixFileSystem {
public:
    std::set<std::string> failing;  // paths as the walk spells them, with the separator
    Result<FolderListing> ListFolder(const std::string& path) override {
        if (failing.count(path)) return {Status::FromErrno(EACCES), {}};
        return PosixFileSystem::ListFolder(path);
    }
};

// FailingFolders of which one listing in four takes a varying while, so the
// threads reading ahead finish in ever different orders.
class JitteryFolders : public FailingFolders {
public:
    Result<FolderListing> ListFolder(const std::string& path) override {
        std::uint64_t x = (++calls_) * 0x9e3779b97f4a7c15ULL;
        x ^= x >> 29;
        if (x % 4 == 0) std::this_thread::sleep_for(std::chrono::microseconds(x % 120));
        return FailingFolders::ListFolder(path);
    }

private:
    std::atomic<std::uint64_t> calls_{0};
};

// FailingFolders of which three listings in four take 1 to 4 ms longer, at
// random: listings that keep the pool waiting though they read no block.
class SlowFolders : public FailingFolders {
public:
    Result<FolderListing> ListFolder(const std::string& path) override {
        std::uint64_t x = (++calls_) * 0x9e3779b97f4a7c15ULL;
        x ^= x >> 31;
        if (x % 4 != 0) std::this_thread::sleep_for(std::chrono::microseconds(1000 + x % 3000));
        return FailingFolders::ListFolder(path);
    }

private:
    std::atomic<std::uint64_t> calls_{0};
};

// Ways of reading ahead: threads, items held read ahead, all threads at once.
const ReadAheadSettings kReadAheads[] = {{1, 1, true}, {4, 5, true}, {16, 1 << 14, true}, {}};

// The algorithm read plainly, against the disk, with nothing cached.
class Reference {
public:
    Reference(const std::set<std::string>& failing, FileComparison comparison)
        : failing_(failing), content_(comparison == FileComparison::Content) {}

    std::vector<std::string> plan;
    std::vector<std::string> reports;  // the folder whose reading failed
    int equalTimeOverwrites = 0;       // planned although the times are equal

    void ResetCounters() { std::fill(c_, c_ + 5, 0); }
    void SetCode(const std::string& code) {
        for (int k = 0; k < 4; ++k)
            flag_[k] = (k < static_cast<int>(code.size()) && code[k] == '0') ? 0 : 1;
    }

    void Compare(const std::string& S, const std::string& T) {
        Folder srcF, tgtF;
        if (!GetFolder(S, srcF) || !GetFolder(T, tgtF)) return;
        const int direction = flag_[0], overwrite = flag_[1], lacking = flag_[2], excess = flag_[3];
        for (const std::string& name : srcF.subFolders) {
            if (FolderExists(T + name)) {
                Compare(S + name + "/", T + name + "/");
            } else if (lacking == 0) {
                Insert(PositionFor(0),
                       "|New Folder|    |" + srcF.path + "/" + name + "| => |" + T + name + "|");
            }
        }
        for (const std::string& name : tgtF.subFolders) {
            if (FolderExists(S + name)) continue;
            if (excess == 0) {
                Insert(PositionFor(1), "|Delete Folder| |" + tgtF.path + "/" + name + "|");
            } else if (direction == 1) {
                Insert(PositionFor(0),
                       "|New Folder|    |" + tgtF.path + "/" + name + "| => |" + S + name + "|");
            }
        }
        for (const std::string& name : srcF.files) {
            if (FileExists(T + name)) {
                std::int64_t x = Mtime(S + name), y = Mtime(T + name);
                bool replace = false;
                if (x != y) {
                    replace = overwrite == 0 || (overwrite == 1 && y < x);
                } else if (overwrite == 0) {
                    replace = Differ(S + name, T + name);
                    equalTimeOverwrites += replace;
                }
                if (replace)
                    Insert(PositionFor(4), "|Overwrite File||" + srcF.path + "/" + name + "| => |" +
                                               tgtF.path + "/" + name + "|");
            } else if (lacking == 0) {
                Insert(PositionFor(2),
                       "|New File|      |" + srcF.path + "/" + name + "| => |" + tgtF.path + "/|");
            }
        }
        for (const std::string& name : tgtF.files) {
            if (FileExists(S + name)) continue;
            if (excess == 0) {
                Insert(PositionFor(3), "|Delete File|   |" + tgtF.path + "/" + name + "|");
            } else if (direction == 1) {
                Insert(PositionFor(2),
                       "|New File|      |" + tgtF.path + "/" + name + "| => |" + srcF.path + "/|");
            }
        }
    }

private:
    struct Folder {
        std::string path;  // without the trailing separator
        std::vector<std::string> subFolders, files;
    };

    bool GetFolder(const std::string& path, Folder& f) {
        if (failing_.count(path)) {
            reports.push_back(path);
            return false;
        }
        f.path = path.substr(0, path.size() - 1);
        for (const fs::directory_entry& e : fs::directory_iterator(path)) {
            fs::file_status st = e.symlink_status();
            std::string name = e.path().filename().string();
            if (fs::is_directory(st)) f.subFolders.push_back(name);
            if (fs::is_regular_file(st) || fs::is_symlink(st)) f.files.push_back(name);
        }
        std::sort(f.subFolders.begin(), f.subFolders.end());
        std::sort(f.files.begin(), f.files.end());
        return true;
    }
    static bool FolderExists(const std::string& p) {
        struct stat st;
        return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    static bool FileExists(const std::string& p) {
        struct stat st;
        return ::lstat(p.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode));
    }
    static std::int64_t Mtime(const std::string& p) {
        struct stat st;
        return ::lstat(p.c_str(), &st) == 0 ? st.st_mtim.tv_sec : -1;
    }
    // Two files of one name with equal times: a file against a link, two
    // files of different sizes, two links to different paths, and with the
    // content comparison two files of different bytes.
    bool Differ(const std::string& a, const std::string& b) const {
        struct stat sa, sb;
        if (::lstat(a.c_str(), &sa) != 0 || ::lstat(b.c_str(), &sb) != 0) return false;
        if (S_ISLNK(sa.st_mode) != S_ISLNK(sb.st_mode)) return true;
        if (S_ISLNK(sa.st_mode)) return fs::read_symlink(a) != fs::read_symlink(b);
        if (sa.st_size != sb.st_size) return true;
        return content_ && ReadFile(a) != ReadFile(b);
    }
    std::size_t PositionFor(int kind) {
        for (int k = kind + 1; k < 5; ++k)
            ++c_[k];
        return c_[kind];
    }
    void Insert(std::size_t at, std::string text) {
        plan.insert(plan.begin() + at, std::move(text));
    }

    const std::set<std::string>& failing_;
    const bool content_;
    int flag_[4] = {};
    std::size_t c_[5] = {};
};

// All sixteen codes, plus short ones that leave flags at their second value.
const char* kCodes[] = {"0000", "1101", "0100", "1000", "0010", "0001", "0110",
                        "0101", "0011", "0111", "1001", "1010", "1011", "1100",
                        "1110", "1111", "01",   "",     "0x00"};

class CompareReference : public ::testing::Test {
protected:
    void Check(const std::vector<std::pair<std::string, std::string>>& pairs,
               const std::set<std::string>& failing) {
        CheckWith(pairs, failing, FileComparison::TimeAndSize);
        CheckWith(pairs, failing, FileComparison::Content);
    }
    void CheckWith(const std::vector<std::pair<std::string, std::string>>& pairs,
                   const std::set<std::string>& failing, FileComparison comparison) {
        SCOPED_TRACE(comparison == FileComparison::Content ? "content" : "time and size");
        FailingFolders fs;
        fs.failing = failing;
        for (const char* code : kCodes) {
            SCOPED_TRACE(std::string("code ") + code);
            Reference ref(failing, comparison);
            ref.ResetCounters();
            std::vector<testing::ProfileRow> rows;
            for (const auto& [s, t] : pairs) {
                rows.push_back({PairLine(s, t, code), true});
                ref.SetCode(code);
                ref.Compare(s + "/", t + "/");
            }
            if (std::string(code) == "0000")
                equalTimeOverwrites[static_cast<int>(comparison)] = ref.equalTimeOverwrites;
            Plan plan;
            CollectingReporter reporter;
            testing::BuildPlanInto(fs, reporter, rows, {}, plan, comparison);
            ASSERT_EQ(plan.size(), ref.plan.size());
            for (std::size_t i = 0; i < plan.size(); ++i)
                ASSERT_EQ(EntryText(plan.at(i)), ref.plan[i]) << "entry " << i;
            ASSERT_EQ(reporter.reports.size(), ref.reports.size());
            for (std::size_t i = 0; i < ref.reports.size(); ++i) {
                EXPECT_EQ(reporter.reports[i].procedure, "BiJiao");
                EXPECT_EQ(reporter.reports[i].number, EACCES) << ref.reports[i];
            }
            // The same plan and reports whatever the reading's timing: every
            // third code, with one way of reading ahead in turn, its listings
            // slowed at random.
            if (++builds_ % 3 != 0) continue;
            const ReadAheadSettings how = kReadAheads[builds_ / 3 % std::size(kReadAheads)];
            SCOPED_TRACE(std::to_string(how.threads) + " threads reading ahead, " +
                         std::to_string(how.mostHeld) + " items held");
            JitteryFolders jittery;
            jittery.failing = failing;
            Plan timed;
            CollectingReporter timedReporter;
            Comparer comparer(jittery, timedReporter, timed);
            comparer.SetReadAhead(how);
            comparer.StartPlan();
            comparer.SetFileComparison(comparison);
            for (const auto& [s, t] : pairs) {
                comparer.SetOptions(ReadOptionCode(code));
                comparer.CompareFolders(s + "/", t + "/");
            }
            ASSERT_EQ(timed.size(), ref.plan.size());
            for (std::size_t i = 0; i < timed.size(); ++i)
                ASSERT_EQ(EntryText(timed.at(i)), ref.plan[i]) << "entry " << i;
            ASSERT_EQ(timedReporter.reports.size(), ref.reports.size());
            for (std::size_t i = 0; i < ref.reports.size(); ++i)
                EXPECT_EQ(timedReporter.reports[i].description, reporter.reports[i].description);
        }
    }
    std::size_t builds_ = 0;
    // Entries of the Backup plan planned although the times were equal, by
    // FileComparison, as the plain reading found them.
    int equalTimeOverwrites[2] = {};
    TempDir dir;
};

class RandomTrees : public CompareReference, public ::testing::WithParamInterface<std::uint64_t> {
protected:
    // Lays out one or two random pairs of trees for the seed; every third
    // seed, a few folders on either side cannot be read.
    void LayOut(std::vector<std::pair<std::string, std::string>>& pairs,
                std::set<std::string>& failing) {
        Rng rng{GetParam()};
        WriteFile(dir / "elsewhere/file", "x");
        const int profiles = 1 + static_cast<int>(GetParam() % 2);
        for (int p = 0; p < profiles; ++p) {
            std::string s = dir / ("s" + std::to_string(p)), t = dir / ("t" + std::to_string(p));
            MakeFolder(s);
            MakeFolder(t);
            TreeMaker(rng, dir / "elsewhere").Pair(s, t, 0);
            pairs.emplace_back(s, t);
        }
        if (GetParam() % 3 == 0) {
            for (const auto& [s, t] : pairs) {
                for (const auto& root : {s, t}) {
                    for (const auto& e : fs::recursive_directory_iterator(root)) {
                        if (e.is_directory() && !e.is_symlink() && rng.Below(6) == 0)
                            failing.insert(e.path().string() + "/");
                    }
                }
            }
        }
        std::size_t items = 0;
        for (auto it = fs::recursive_directory_iterator(dir.path()); it != fs::end(it); ++it)
            ++items;
        ASSERT_GT(items, 100u);
    }
};

TEST_P(RandomTrees, GiveThePlainAlgorithmsPlan) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::set<std::string> failing;
    LayOut(pairs, failing);
    Check(pairs, failing);
    // The trees hold pairs that only the rules for equal times tell apart,
    // and more that only their bytes do.
    EXPECT_GT(equalTimeOverwrites[0], 0);
    EXPECT_GT(equalTimeOverwrites[1], equalTimeOverwrites[0]);
}

// Listings slowed at random, though none reads the disk: the pool grows to
// all its threads, and every plan (every code, both ways of comparing files)
// and every report is the one read by a single thread.
TEST_P(RandomTrees, GiveTheOneThreadPlanWhenListingsAreSlow) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::set<std::string> failing;
    LayOut(pairs, failing);
    FailingFolders quick;
    SlowFolders slow;
    quick.failing = slow.failing = failing;
    Plan onePlan, slowPlan;
    CollectingReporter oneReporter, slowReporter;
    Comparer one(quick, oneReporter, onePlan), pool(slow, slowReporter, slowPlan);
    one.SetReadAhead({1, ReadAheadSettings{}.mostHeld, true});
    pool.SetReadAhead({});
    // One plan of many profiles: the trees compared under every code.
    one.StartPlan();
    pool.StartPlan();
    for (FileComparison comparison : {FileComparison::TimeAndSize, FileComparison::Content}) {
        for (const char* code : kCodes) {
            SCOPED_TRACE(std::string("code ") + code);
            for (Comparer* comparer : {&one, &pool}) {
                comparer->SetFileComparison(comparison);
                comparer->SetOptions(ReadOptionCode(code));
                for (const auto& [s, t] : pairs)
                    comparer->CompareFolders(s + "/", t + "/");
            }
        }
    }
    EXPECT_EQ(one.MostReadAheadThreads(), 1u);
    EXPECT_EQ(pool.MostReadAheadThreads(), ReadAheadSettings{}.threads);
    ASSERT_GT(onePlan.size(), 0u);
    ASSERT_EQ(slowPlan.size(), onePlan.size());
    for (std::size_t i = 0; i < onePlan.size(); ++i)
        ASSERT_EQ(EntryText(slowPlan.at(i)), EntryText(onePlan.at(i))) << "entry " << i;
    ASSERT_EQ(slowReporter.reports.size(), oneReporter.reports.size());
    EXPECT_EQ(oneReporter.reports.empty(), failing.empty());
    for (std::size_t i = 0; i < oneReporter.reports.size(); ++i)
        EXPECT_EQ(slowReporter.reports[i].description, oneReporter.reports[i].description);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomTrees, ::testing::Range<std::uint64_t>(1, 13));

// Wider than the number of listings the reader may hold unclaimed, so the
// reader has to wait for the walk.
TEST_F(CompareReference, WideTreeGivesThePlainAlgorithmsPlan) {
    std::string s = dir / "s", t = dir / "t";
    for (int i = 0; i < 150; ++i) {
        std::string name = "/f" + std::to_string(i);
        WriteFile(s + name + "/x", "x", 1000 + i % 3);
        WriteFile(t + name + "/x", "x", 1000);
        WriteFile(t + name + "/only-target", "x");
        if (i % 7 == 0) WriteFile(s + name + "/deeper/y", "y");
        if (i % 7 == 0) MakeFolder(t + name + "/deeper");
    }
    Check({{s, t}}, {s + "/f20/", t + "/f77/"});
}

}  // namespace
}  // namespace twinmere
