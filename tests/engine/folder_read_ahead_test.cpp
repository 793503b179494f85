// SPDX-License-Identifier: GPL-3.0-or-later
// The pool that reads folder pairs ahead of the comparison's walk: how many
// threads it reads with, by what its listings do, and what the walk gets when
// a listing throws on one of its threads. Real folders on the real file
// system; only the waiting of a slow disk or a far server is made, by a
// wrapper that sleeps.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/test_support.h"
#include "engine/folder_read_ahead.h"
#include "engine/workspace.h"
#include "platform/posix_file_system.h"

namespace twinmere {
namespace {

using testing::CollectingReporter;
using testing::TempDir;
using testing::WriteFile;

// What the listings of folders whose name begins with "slow" do.
enum class Slowness { None, FromDisk, Remote, Sleeps };

// The real file system, with the listings of the "slow" folders marked as
// read from the disk or from a remote file system, or slowed by a sleep of
// 3 ms (marked as neither).
class SlowFolders : public PosixFileSystem {
public:
    explicit SlowFolders(Slowness how) : how_(how) {}
    Result<FolderListing> ListFolder(const std::string& path) override {
        Result<FolderListing> listing = PosixFileSystem::ListFolder(path);
        if (path.find("/slow") == std::string::npos) return listing;
        listing.value.fromDisk = how_ == Slowness::FromDisk;
        listing.value.remote = how_ == Slowness::Remote;
        if (how_ == Slowness::Sleeps) std::this_thread::sleep_for(std::chrono::milliseconds(3));
        return listing;
    }

private:
    const Slowness how_;
};

// Two trees sharing `count` folders named slowNNN or quickNNN, each holding
// one file.
void MakeTrees(const std::string& S, const std::string& T, const char* kind, int count) {
    for (int i = 0; i < count; ++i) {
        const std::string name = "/" + std::string(kind) + std::to_string(100 + i);
        WriteFile(S + name + "/x", "x");
        WriteFile(T + name + "/y", "y");
    }
}

// Takes every pair of the tree in the walk's order, each with both its
// listings; returns how many pairs were taken.
int TakeAll(FolderReadAhead& ahead, FolderPair& pair) {
    const PairListings read = ahead.Take(pair);
    EXPECT_TRUE(read.source.ok() && read.target.ok());
    int taken = 1;
    for (std::unique_ptr<FolderPair>& sub : pair.subfolders()) {
        taken += TakeAll(ahead, *sub);
        sub.reset();
    }
    return taken;
}

struct SizingCase {
    const char* what;
    Slowness how;
    int slow, quick;  // folders of a slow pair of trees compared first, then of a quick pair
    std::size_t most, atTheEnd;  // threads reading at the most, and once the walk is done
};

// Of eight threads the pool reads with one while listings are quick, with
// all eight once they wait (read from the disk, from a remote file system,
// or slow whatever the reason), and with one again once they are quick.
const SizingCase kSizing[] = {
    {"quick listings only", Slowness::None, 0, 100, 1, 1},
    {"listings from the disk", Slowness::FromDisk, 60, 0, 8, 8},
    {"listings from a remote file system", Slowness::Remote, 60, 0, 8, 8},
    {"listings that take long", Slowness::Sleeps, 60, 0, 8, 8},
    {"long listings, then quick ones", Slowness::Sleeps, 60, 100, 8, 1},
};

TEST(FolderReadAheadTest, ReadsWithAsManyThreadsAsTheListingsNeed) {
    for (const SizingCase& c : kSizing) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        SlowFolders fs(c.how);
        FolderReadAhead ahead(fs, ReadAheadSettings{8, 1 << 14, false});
        EXPECT_EQ(ahead.MostThreads(), 1u);
        for (const auto& [kind, count] : {std::pair{"slow", c.slow}, std::pair{"quick", c.quick}}) {
            if (count == 0) continue;
            const std::string S = dir / (std::string(kind) + "-s"),
                              T = dir / (std::string(kind) + "-t");
            MakeTrees(S, T, kind, count);
            FolderPair& root = ahead.Start(S + "/", T + "/", {});
            EXPECT_EQ(TakeAll(ahead, root), 1 + count);
            ahead.Finish();
        }
        EXPECT_EQ(ahead.MostThreads(), c.most);
        EXPECT_EQ(ahead.Threads(), c.atTheEnd);
    }
}

// Throws from the listing of one folder, and tells which thread it threw on.
class ThrowingFolder : public PosixFileSystem {
public:
    explicit ThrowingFolder(std::string path) : path_(std::move(path)) {}
    Result<FolderListing> ListFolder(const std::string& path) override {
        if (path != path_) return PosixFileSystem::ListFolder(path);
        {
            std::lock_guard lock(mutex_);
            thrownOn_ = std::this_thread::get_id();
            thrown_ = true;
        }
        thrownCv_.notify_all();
        throw std::runtime_error("the listing broke");
    }
    // Waits until the listing has thrown; the thread it threw on.
    std::thread::id WaitUntilThrown() {
        std::unique_lock lock(mutex_);
        thrownCv_.wait(lock, [&] { return thrown_; });
        return thrownOn_;
    }

private:
    const std::string path_;
    std::mutex mutex_;
    std::condition_variable thrownCv_;
    bool thrown_ = false;
    std::thread::id thrownOn_;
};

// A listing that throws on a thread of the pool is rethrown to the walk when
// it takes that pair, and only then; the pool stops cleanly with the rest of
// the tree left unread (no thread left waiting, nothing leaked).
TEST(FolderReadAheadTest, AListingThatThrowsOnThePoolReachesTheWalk) {
    TempDir dir;
    const std::string S = dir / "s", T = dir / "t";
    MakeTrees(S, T, "quick", 30);
    for (int i = 0; i < 40; ++i)
        WriteFile(S + "/quick105/deeper" + std::to_string(i) + "/z", "z");
    const std::string broken = T + "/quick110/";
    ThrowingFolder fs(broken);
    for (bool full : {false, true}) {
        SCOPED_TRACE(full ? "eight threads" : "one thread");
        auto ahead = std::make_unique<FolderReadAhead>(fs, ReadAheadSettings{8, 1 << 14, full});
        FolderPair& root = ahead->Start(S + "/", T + "/", {});
        // Nothing is taken until the pool has met the broken folder.
        EXPECT_NE(fs.WaitUntilThrown(), std::this_thread::get_id());
        ahead->Take(root);
        ASSERT_EQ(root.subfolders().size(), 30u);
        for (int i = 0; i < 10; ++i)
            EXPECT_NO_THROW(ahead->Take(*root.subfolders()[i])) << i;
        try {
            ahead->Take(*root.subfolders()[10]);
            ADD_FAILURE() << "the broken listing was not rethrown";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "the listing broke");
        }
        ahead.reset();
    }
}

// Through a whole plan build, the listing that throws is told to the user
// through the error reporter, once, with its message.
TEST(FolderReadAheadTest, AListingThatThrowsIsReportedByThePlanBuild) {
    TempDir dir;
    const std::string S = dir / "s", T = dir / "t";
    MakeTrees(S, T, "quick", 30);
    ThrowingFolder fs(S + "/quick120/");
    CollectingReporter reporter;
    Plan plan;
    testing::BuildPlanInto(fs, reporter, {{testing::PairLine(S, T, "0000"), true}}, {}, plan);
    ASSERT_EQ(reporter.reports.size(), 1u);
    EXPECT_EQ(reporter.reports[0].description, "the listing broke");
}

}  // namespace
}  // namespace twinmere
