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
// would only take turns, and each keeps memory of its own. So the pool reads
// with one thread while listings are quick, and with all of them while
// listings keep it waiting: they took long, read the disk, or come from a
// file system served over the network or by a FUSE program. It goes back to
// one thread once listings are quick again.
//
// One mutex guards the pool's state; the threads sleep on condition
// variables whenever they wait, the walk included.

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

    // Each side's path, listing and exception (a listing that threw) are
    // touched only by the thread that claimed the side, until it counts the
    // side read under the pool's mutex; then by the thread that reads the
    // second side, until the pair is ready; then by the walk.
    std::string paths_[kSides];  // as the walk spells them, ending in a separator
    Result<FolderListing> listings_[kSides];
    std::exception_ptr errors_[kSides];
    NameMatch names_;  // source names the target cannot take, target names spelt otherwise
    // Guarded by the pool's mutex.
    bool claimed_[kSides] = {false, false};  // a thread reads, or has read, the side
    int sidesRead_ = 0;
    bool ready_ = false;                       // both sides read and the subfolders' pairs made
    std::size_t entries_ = 0;                  // items of both listings, counted against the budget
    std::list<FolderPair*>::iterator queued_;  // its place among the pairs to read
    // Made with the pair ready, then the walk's.
    std::vector<std::unique_ptr<FolderPair>> subfolders_;
};

struct PairListings {
    Result<FolderListing> source, target;
    NameMatch names;
};

// How a comparison reads ahead.
struct ReadAheadSettings {
    // Threads beside the walk once listings are seen to wait (at least
    // one): enough requests in flight for a disk nobody has read lately, or
    // for a server far away.
    std::size_t threads = 16;
    // Items (folders and files of both sides) read ahead and not yet taken
    // by the walk: about 6 MB of listings. Past it the pool pauses until the
    // walk has taken half of them. From a cold disk a million files plan in
    // 8.4 s with this many against 11 s with a quarter of it (the walk
    // waits less for the pair it needs next); more gains nothing.
    std::size_t mostHeld = std::size_t{1} << 16;
    // All the threads from the start and throughout, whatever the listings
    // do (for the tests).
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
    // How many threads read now, and the most that read at once so far.
    std::size_t Threads() const;
    std::size_t MostThreads() const;

private:
    void Run(std::size_t number);
    // Makes `count` threads read (at least one, at most the settings'),
    // starting those not yet running; the others park. Under the mutex.
    void SetReaders(std::size_t count);
    bool AddThread();  // false when the system starts no more threads; under the mutex
    // Claims the side of a pair nearest the head of the queue that no thread
    // has begun; none when there is none or the budget is spent. Under the mutex.
    FolderPair* Claim(int& side);
    void ReadSide(FolderPair& pair, int side);
    // Makes the pair's subfolders' pairs and puts them where it stood in the queue.
    void Expand(FolderPair& pair);
    std::vector<std::unique_ptr<FolderPair>> CommonSubfolders(const FolderPair& pair) const;
    // Reads the sides of the pair no thread has begun, then sleeps until the
    // pair is ready.
    void WaitUntilRead(FolderPair& pair);
    // Gives the pair's items back to the budget once the walk takes it. Under the mutex.
    void Release(const FolderPair& pair);
    // Counts a listing that kept its reader waiting, or not, and sizes the
    // pool by what the last listings did. Under the mutex.
    void Counted(bool waited);

    FileSystem& fs_;
    const ReadAheadSettings settings_;
    // The walk's: set by Start while no thread reads, read-only until Finish.
    std::unique_ptr<FolderPair> root_;
    PairExclusions excluded_;

    // Guards everything below, and the fields of each FolderPair that say so.
    mutable std::mutex mutex_;
    std::condition_variable work_;      // reading threads wait here for a side to read
    std::condition_variable parked_;    // threads beyond readers_ wait here to be needed
    std::condition_variable pairRead_;  // the walk waits here for the pair it takes
    // Pairs whose reading is not finished, in the walk's order; a pair being
    // read stays in its place until its subfolders' pairs take it.
    std::list<FolderPair*> queue_;
    std::size_t held_ = 0;  // items read and not yet taken by the walk
    bool paused_ = false;   // the pool stopped at the budget and waits for the walk
    bool stop_ = false;
    // Thread n reads while n < readers_ and parks otherwise.
    std::vector<std::thread> threads_;
    std::size_t readers_ = 0, mostReaders_ = 0;
    // Listings counted in the window at hand, and how many of them waited.
    int counted_ = 0, waited_ = 0;
};

}  // namespace twinmere
