// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/folder_read_ahead.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "model/path_names.h"

namespace twinmere {

namespace {

std::size_t ItemsOf(const Result<FolderListing>& listing) {
    return listing.value.folders.size() + listing.value.files.size();
}

// Whether a listing that took `took` kept its reader waiting. From the page
// cache a listing costs here about 35 us, and 3 us per item (13 at most, in
// a folder of a few items); a folder of 900 items, 2.7 ms, all of it on a
// processor. A listing over 1 ms and 20 us per item waited for something
// other than the processor: a server, a FUSE program, a busy disk (or, now
// and then, other programs taking the processor: the window below absorbs
// those). A cold local disk often answers faster than that, so its block
// reads count too.
bool Waited(const Result<FolderListing>& listing, std::chrono::steady_clock::duration took) {
    using namespace std::chrono;
    const auto longest = milliseconds(1) + microseconds(20) * ItemsOf(listing);
    return listing.value.fromDisk || listing.value.remote || took > longest;
}

// The pool reads with all its threads once 24 of 64 listings in a row
// waited, so a tree read lately, but not all of it, is still read by two
// threads; it goes back to one thread after 64 listings in a row of which
// at most 4 waited.
constexpr int kWindow = 64, kWaitedToGrow = 24, kWaitedToShrink = 4;

}  // namespace

FolderPair::FolderPair(std::string source, std::string target)
    : paths_{std::move(source), std::move(target)} {}

FolderReadAhead::FolderReadAhead(FileSystem& fs, const ReadAheadSettings& settings)
    : fs_(fs), settings_(settings) {
    threads_.reserve(std::max<std::size_t>(settings_.threads, 1));
    std::lock_guard lock(mutex_);
    SetReaders(settings_.fullFromTheStart ? settings_.threads : 1);
}

FolderReadAhead::~FolderReadAhead() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    work_.notify_all();
    parked_.notify_all();
    // No thread is started once stop_ is set.
    for (std::thread& t : threads_)
        t.join();
}

bool FolderReadAhead::AddThread() {
    // A thread the system will not start leaves the reading to those already
    // running, or to the walk itself (Take reads whatever no thread began):
    // the same plan, read by fewer.
    try {
        threads_.emplace_back([this, number = threads_.size()] { Run(number); });
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

void FolderReadAhead::SetReaders(std::size_t count) {
    count = std::clamp<std::size_t>(count, 1, std::max<std::size_t>(settings_.threads, 1));
    while (!stop_ && threads_.size() < count && AddThread()) {
    }
    const std::size_t before = readers_;
    readers_ = std::min(count, threads_.size());
    mostReaders_ = std::max(mostReaders_, readers_);
    if (readers_ > before) parked_.notify_all();
    // The threads no longer needed that wait for work go to park.
    if (readers_ < before) work_.notify_all();
}

std::size_t FolderReadAhead::Threads() const {
    std::lock_guard lock(mutex_);
    return readers_;
}

std::size_t FolderReadAhead::MostThreads() const {
    std::lock_guard lock(mutex_);
    return mostReaders_;
}

void FolderReadAhead::Counted(bool waited) {
    if (settings_.fullFromTheStart || stop_) return;
    waited_ += waited;
    ++counted_;
    if (waited_ >= kWaitedToGrow) {
        SetReaders(settings_.threads);
        counted_ = waited_ = 0;
    } else if (counted_ == kWindow) {
        if (waited_ <= kWaitedToShrink) SetReaders(1);
        counted_ = waited_ = 0;
    }
}

FolderPair& FolderReadAhead::Start(const std::string& source, const std::string& target,
                                   PairExclusions excluded) {
    // The last tree was taken whole, so no thread reads `excluded_` now.
    excluded_ = std::move(excluded);
    root_ = std::make_unique<FolderPair>(source, target);
    {
        std::lock_guard lock(mutex_);
        root_->queued_ = queue_.insert(queue_.end(), root_.get());
    }
    work_.notify_all();
    return *root_;
}

void FolderReadAhead::Finish() {
    root_.reset();
}

FolderPair* FolderReadAhead::Claim(int& side) {
    if (held_ >= std::max<std::size_t>(settings_.mostHeld, 1)) paused_ = true;
    if (paused_) return nullptr;
    // Only the few pairs being read are passed over: a pair leaves the
    // queue as soon as both its sides are read.
    for (FolderPair* pair : queue_) {
        for (int s = 0; s < FolderPair::kSides; ++s) {
            if (pair->claimed_[s]) continue;
            pair->claimed_[s] = true;
            side = s;
            return pair;
        }
    }
    return nullptr;
}

void FolderReadAhead::Run(std::size_t number) {
    for (;;) {
        FolderPair* pair = nullptr;
        int side = 0;
        {
            std::unique_lock lock(mutex_);
            for (;;) {
                if (stop_) return;
                if (number >= readers_)
                    parked_.wait(lock);
                else if ((pair = Claim(side)))
                    break;
                else
                    work_.wait(lock);
            }
        }
        ReadSide(*pair, side);
    }
}

void FolderReadAhead::ReadSide(FolderPair& pair, int side) {
    const auto start = std::chrono::steady_clock::now();
    try {
        pair.listings_[side] = fs_.ListFolder(pair.paths_[side]);
    } catch (...) {
        pair.errors_[side] = std::current_exception();
    }
    const bool waited = Waited(pair.listings_[side], std::chrono::steady_clock::now() - start);
    bool last = false;
    {
        std::lock_guard lock(mutex_);
        Counted(waited);
        last = ++pair.sidesRead_ == FolderPair::kSides;
    }
    if (last) Expand(pair);
}

std::vector<std::unique_ptr<FolderPair>> FolderReadAhead::CommonSubfolders(
    const FolderPair& pair) const {
    std::vector<std::unique_ptr<FolderPair>> common;
    if (pair.errors_[0] || pair.errors_[1] || !pair.listings_[0].ok() || !pair.listings_[1].ok())
        return common;
    const std::vector<std::string>& s = pair.listings_[0].value.folders;
    const std::vector<std::string>& t = pair.listings_[1].value.folders;
    auto j = t.begin();
    for (const std::string& name : s) {
        j = std::lower_bound(j, t.end(), name);
        if (j == t.end() || *j != name) continue;
        std::string source = pair.paths_[0] + name;
        if (!excluded_.empty() && excluded_.LeavesOut(source, true)) continue;
        common.push_back(std::make_unique<FolderPair>(source + kNativeSeparator,
                                                      pair.paths_[1] + name + kNativeSeparator));
    }
    return common;
}

void FolderReadAhead::Expand(FolderPair& pair) {
    std::vector<std::unique_ptr<FolderPair>> common;
    try {
        if (!pair.errors_[0] && !pair.errors_[1] && pair.listings_[0].ok() &&
            pair.listings_[1].ok())
            pair.names_ = MatchNamesAsTargetSees(pair.listings_[0].value, pair.listings_[1].value);
        common = CommonSubfolders(pair);
    } catch (...) {  // out of memory: the walk rethrows it
        if (!pair.errors_[0]) pair.errors_[0] = std::current_exception();
        common.clear();
    }
    const std::size_t items = ItemsOf(pair.listings_[0]) + ItemsOf(pair.listings_[1]);
    for (std::string& path : pair.paths_)
        std::string().swap(path);  // the walk keeps paths of its own
    std::size_t wanted = 0;        // threads to wake: two sides to read per pair
    {
        std::lock_guard lock(mutex_);
        const auto after = std::next(pair.queued_);
        for (const std::unique_ptr<FolderPair>& sub : common)
            sub->queued_ = queue_.insert(after, sub.get());
        queue_.erase(pair.queued_);
        wanted = std::min(2 * common.size(), readers_);
        pair.subfolders_ = std::move(common);
        pair.entries_ = items;
        held_ += items;
        pair.ready_ = true;
    }
    pairRead_.notify_one();
    for (std::size_t i = 0; i < wanted; ++i)
        work_.notify_one();
}

void FolderReadAhead::Release(const FolderPair& pair) {
    held_ -= pair.entries_;
    if (paused_ && held_ <= settings_.mostHeld / 2) {
        paused_ = false;
        work_.notify_all();
    }
}

void FolderReadAhead::WaitUntilRead(FolderPair& pair) {
    bool mine[FolderPair::kSides] = {false, false};
    {
        std::lock_guard lock(mutex_);
        if (pair.ready_) return Release(pair);
        for (int s = 0; s < FolderPair::kSides; ++s)
            if (!pair.claimed_[s]) pair.claimed_[s] = mine[s] = true;
    }
    for (int s = 0; s < FolderPair::kSides; ++s)
        if (mine[s]) ReadSide(pair, s);
    std::unique_lock lock(mutex_);
    pairRead_.wait(lock, [&] { return pair.ready_; });
    Release(pair);
}

PairListings FolderReadAhead::Take(FolderPair& pair) {
    WaitUntilRead(pair);
    for (const std::exception_ptr& error : pair.errors_)
        if (error) std::rethrow_exception(error);
    return {std::move(pair.listings_[0]), std::move(pair.listings_[1]), std::move(pair.names_)};
}

}  // namespace twinmere
