// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading the folder pairs of a comparison ahead of its walk, on a pool of
// threads, so that a disk nobody has read lately has many requests in flight
// instead of one. Each pair read makes the pairs of its common subfolders
// known at once, so the pool runs ahead through the tree by itself; it takes
// them in the order a depth-first walk meets them, so what the walk needs
// next is read first. The walk takes each pair's listings in its own order:
// what the plan holds never depends on which thread read what, or when.
//
// From the page cache a listing costs tens of microseconds of processor time,
// and two threads (the walk and one reader) are all two cores can use: more
// would only take turns, and each keeps memory of its own. So the pool starts
// with one thread and grows to its full size only once listings are seen to
// wait for the disk (FolderListing::fromDisk).

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/exclusions.h"
#include "engine/file_system.h"
#include "engine/name_identity.h"

namespace twinmere {

// A folder pair of the walk: both sides' listings once read, and the pairs
// of its common subfolders (those not excluded), in the order of the source
// side's listing.
class FolderPair {
public:
    FolderPair(std::string source, std::string target);
    FolderPair(const FolderPair&) = delete;
    FolderPair& operator=(const FolderPair&) = delete;

    // After FolderReadAhead::Take: the common subfolders' pairs, in order.
    // The walk lets go of each one (reset) once it has compared it.
    std::vector<std::unique_ptr<FolderPair>>& subfolders() { return subfolders_; }

private:
    friend class FolderReadAhead;
    static constexpr int kSides = 2;  // 0 the source, 1 the target

    std::string paths_[kSides];  // as the walk spells them, ending in a separator
    Result<FolderListing> listings_[kSides];
    std::exception_ptr errors_[kSides];
    std::vector<NameLeftAlone> leftAlone_;   // source names the target cannot take
    bool claimed_[kSides] = {false, false};  // a thread is reading the side (under the mutex)
    std::atomic<int> sidesRead_{0};
    std::atomic<bool> ready_{false};  // both sides read and the subfolders' pairs made
    std::size_t entries_ = 0;         // items of both listings, counted against the budget
    std::vector<std::unique_ptr<FolderPair>> subfolders_;
    std::list<FolderPair*>::iterator queued_;  // its place among the pairs to read
};

struct PairListings {
    Result<FolderListing> source, target;
    std::vector<NameLeftAlone> leftAlone;
};

// How a comparison reads ahead.
struct ReadAheadSettings {
    // Threads beside the walk once the disk is seen to be slow (at least
    // one): enough requests in flight for a disk nobody has read lately.
    std::size_t threads = 16;
    // Items (folders and files of both sides) read ahead and not yet taken
    // by the walk: about 6 MB of listings. Past it the pool pauses until the
    // walk has taken half of them. From a cold disk a million files plan in
    // 8.4 s with this many against 11 s with a quarter of it (the walk
    // waits less for the pair it needs next); more gains nothing.
    std::size_t mostHeld = std::size_t{1} << 16;
    // All the threads from the start, whatever the disk (for the tests).
    bool fullFromTheStart = false;
};

class FolderReadAhead {
public:
    explicit FolderReadAhead(FileSystem& fs, const ReadAheadSettings& settings = {});
    ~FolderReadAhead();
    FolderReadAhead(const FolderReadAhead&) = delete;
    FolderReadAhead& operator=(const FolderReadAhead&) = delete;

    // Begins reading the tree of folder pairs below source and target (both
    // ending in a separator). A common subfolder that `excluded` leaves out
    // (by its source-side path) is neither read nor listed among its pair's
    // subfolders. The pair returned lives until Finish.
    FolderPair& Start(const std::string& source, const std::string& target,
                      PairExclusions excluded);
    // The listings of a pair, once both sides are read; a side no thread has
    // begun is read by the caller, so the walk never waits behind the pool.
    // A listing that threw rethrows here. Each pair is taken once, by the
    // walk, after its parent pair.
    PairListings Take(FolderPair& pair);
    // Lets go of the pair Start returned, once the walk is done with it.
    void Finish();
    // How many threads read now.
    std::size_t Threads();

private:
    void Run();
    bool AddThread();  // false when the system starts no more threads
    // Claims the side of a pair nearest the head of the queue that no thread
    // has begun; none when there is none or the budget is spent.
    FolderPair* Claim(int& side);
    void ReadSide(FolderPair& pair, int side);
    // Makes the pair's subfolders' pairs and puts them where it stood in the queue.
    void Expand(FolderPair& pair);
    std::vector<std::unique_ptr<FolderPair>> CommonSubfolders(const FolderPair& pair) const;
    void WaitUntilRead(FolderPair& pair);
    // Counts a listing; once enough of them waited for the disk, the pool
    // grows to its full size.
    void Counted(bool fromDisk);

    FileSystem& fs_;
    const ReadAheadSettings settings_;
    std::unique_ptr<FolderPair> root_;
    PairExclusions excluded_;

    std::mutex mutex_;
    std::condition_variable work_;   // the pool waits here for a side to read
    std::condition_variable ready_;  // the walk waits here for a pair
    // Pairs whose reading is not finished, in the walk's order; a pair being
    // read stays in its place until its subfolders' pairs take it.
    std::list<FolderPair*> queue_;
    std::size_t held_ = 0;  // items read and not yet taken by the walk
    bool paused_ = false;   // the pool stopped at the budget and waits for the walk
    int idle_ = 0;          // threads of the pool waiting for work
    bool walkWaiting_ = false;
    bool stop_ = false;
    std::vector<std::thread> threads_;
    // Listings counted since the last look, and how many waited for the disk.
    int counted_ = 0, fromDisk_ = 0;
    // The disk keeps readers waiting: the pool is full, and the walk waits
    // for a listing asleep rather than spinning.
    std::atomic<bool> diskBound_{false};
};

}  // namespace twinmere
