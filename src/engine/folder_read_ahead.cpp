// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/folder_read_ahead.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "model/path_names.h"

namespace twinmere {

namespace {

// Waits briefly without sleeping: waking a sleeping thread costs more than
// reading a small folder from the page cache. The walk first spins for about
// 50 us, then keeps giving its core away (to the reader, mostly) for up to
// 1 ms, and only then sleeps.
template <class Ready>
bool Poll(Ready ready) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (ready()) return true;
#if defined(__x86_64__) || defined(__i386__)
            _mm_pause();
#endif
        }
        const auto waited = Clock::now() - start;
        if (waited > std::chrono::milliseconds(1)) return ready();
        if (waited > std::chrono::microseconds(50)) std::this_thread::yield();
    }
}

std::size_t ItemsOf(const Result<FolderListing>& listing) {
    return listing.value.folders.size() + listing.value.files.size();
}

// The pool grows once 24 of 64 listings in a row had to wait for the disk:
// a tree read lately, but not all of it, is still read by two threads.
constexpr int kWindow = 64, kFromDiskInWindow = 24;

}  // namespace

FolderPair::FolderPair(std::string source, std::string target)
    : paths_{std::move(source), std::move(target)} {}

FolderReadAhead::FolderReadAhead(FileSystem& fs, const ReadAheadSettings& settings)
    : fs_(fs), settings_(settings) {
#if defined(__GLIBC__)
    // Each thread of the pool would get an allocator arena of its own, and
    // the listings it makes are freed by the walk on another thread, so every
    // arena keeps what it once held: 35.5 MB at the peak of a cold plan of a
    // million files against 26.6 MB with two arenas, in the same time.
    static const bool fewArenas = ::mallopt(M_ARENA_MAX, 2) == 1;
    (void)fewArenas;
#endif
    threads_.reserve(settings_.threads);
    if (settings_.fullFromTheStart) diskBound_ = true;
    // Without its first thread nothing would be read: that failure is the
    // caller's to report.
    threads_.emplace_back([this] { Run(); });
    while (diskBound_ && threads_.size() < settings_.threads)
        if (!AddThread()) break;
}

bool FolderReadAhead::AddThread() {
    // A thread the system will not start leaves the reading to those already
    // running: the same work, done by fewer.
    try {
        threads_.emplace_back([this] { Run(); });
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

std::size_t FolderReadAhead::Threads() {
    std::lock_guard lock(mutex_);
    return threads_.size();
}

void FolderReadAhead::Counted(bool fromDisk) {
    std::lock_guard lock(mutex_);
    if (diskBound_.load(std::memory_order_relaxed) || stop_) return;
    fromDisk_ += fromDisk;
    if (fromDisk_ >= kFromDiskInWindow) {
        diskBound_.store(true, std::memory_order_relaxed);
        while (threads_.size() < settings_.threads)
            if (!AddThread()) break;
        return;
    }
    if (++counted_ == kWindow) counted_ = fromDisk_ = 0;
}

FolderReadAhead::~FolderReadAhead() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    work_.notify_all();
    for (std::thread& t : threads_)
        t.join();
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

void FolderReadAhead::Run() {
    for (;;) {
        FolderPair* pair = nullptr;
        int side = 0;
        {
            std::unique_lock lock(mutex_);
            while (!stop_ && !(pair = Claim(side))) {
                ++idle_;
                work_.wait(lock);
                --idle_;
            }
            if (stop_) return;
        }
        ReadSide(*pair, side);
    }
}

void FolderReadAhead::ReadSide(FolderPair& pair, int side) {
    try {
        pair.listings_[side] = fs_.ListFolder(pair.paths_[side]);
    } catch (...) {
        pair.errors_[side] = std::current_exception();
    }
    if (!diskBound_.load(std::memory_order_relaxed) && settings_.threads > 1)
        Counted(pair.listings_[side].value.fromDisk);
    // The second side read makes the pair's subfolders; acq_rel lets it see
    // the first side's listing.
    if (pair.sidesRead_.fetch_add(1, std::memory_order_acq_rel) == FolderPair::kSides - 1)
        Expand(pair);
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
            pair.leftAlone_ =
                MatchNamesAsTargetSees(pair.listings_[0].value, pair.listings_[1].value);
        common = CommonSubfolders(pair);
    } catch (...) {  // out of memory: the walk rethrows it
        if (!pair.errors_[0]) pair.errors_[0] = std::current_exception();
        common.clear();
    }
    const std::size_t items = ItemsOf(pair.listings_[0]) + ItemsOf(pair.listings_[1]);
    for (std::string& path : pair.paths_)
        std::string().swap(path);  // the walk keeps paths of its own
    std::lock_guard lock(mutex_);
    const auto after = std::next(pair.queued_);
    for (const std::unique_ptr<FolderPair>& sub : common)
        sub->queued_ = queue_.insert(after, sub.get());
    queue_.erase(pair.queued_);
    const std::size_t added = common.size();
    pair.subfolders_ = std::move(common);
    pair.entries_ = items;
    held_ += items;
    pair.ready_.store(true, std::memory_order_release);
    if (walkWaiting_) ready_.notify_one();
    for (std::size_t i = 0; i < std::min<std::size_t>(2 * added, idle_); ++i)
        work_.notify_one();  // two sides to read per pair
}

void FolderReadAhead::WaitUntilRead(FolderPair& pair) {
    auto ready = [&] { return pair.ready_.load(std::memory_order_acquire); };
    // Waiting on the disk takes milliseconds: spinning would only take a
    // processor from the threads that read.
    if (!diskBound_.load(std::memory_order_relaxed) && Poll(ready)) return;
    std::unique_lock lock(mutex_);
    walkWaiting_ = true;
    ready_.wait(lock, ready);
    walkWaiting_ = false;
}

PairListings FolderReadAhead::Take(FolderPair& pair) {
    if (!pair.ready_.load(std::memory_order_acquire)) {
        bool mine[FolderPair::kSides] = {false, false};
        {
            std::lock_guard lock(mutex_);
            for (int s = 0; s < FolderPair::kSides; ++s)
                if (!pair.claimed_[s]) pair.claimed_[s] = mine[s] = true;
        }
        for (int s = 0; s < FolderPair::kSides; ++s)
            if (mine[s]) ReadSide(pair, s);
        WaitUntilRead(pair);
    }
    {
        std::lock_guard lock(mutex_);
        held_ -= pair.entries_;
        if (paused_ && held_ <= settings_.mostHeld / 2) {
            paused_ = false;
            work_.notify_all();
        }
    }
    for (const std::exception_ptr& error : pair.errors_)
        if (error) std::rethrow_exception(error);
    return {std::move(pair.listings_[0]), std::move(pair.listings_[1]), std::move(pair.leftAlone_)};
}

}  // namespace twinmere
