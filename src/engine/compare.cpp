#include "engine/compare.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "model/path_names.h"

namespace twinmere {

std::size_t GroupCounters::PositionFor(int kind) {
    if (kind < 0 || kind >= static_cast<int>(kKindCount)) return 0;
    for (std::size_t k = kind + 1; k < kKindCount; ++k)
        ++c_[k];
    return c_[kind];
}

// A folder whose listing the walk will ask for: queued by the walk, read by
// whichever thread claims it first.
struct Comparer::Pending {
    explicit Pending(std::string p) : path(std::move(p)) {}
    std::string path;
    Result<FolderListing> listing;
    std::exception_ptr error;
    bool claimed = false;  // a thread has started reading it (under the reader's mutex)
    std::atomic<bool> done{false};
};

namespace {

// Waits briefly without sleeping: waking a sleeping thread costs more than
// reading a small folder. Each side first spins for about 50 us, then keeps
// giving its core away (to anything else that wants it) for up to 1 ms.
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

}  // namespace

// The two sides of a folder pair, as the walk spells them (with the separator).
struct Comparer::PendingPair {
    std::shared_ptr<Pending> source, target;
};

// Reads folders on a second thread in the order the walk will want them. The
// walk puts both sides of a pair's common subfolders at the front of the queue
// before descending, so the queue always runs in depth-first order: the reader
// works on the next folder the walk needs, or reads ahead the later siblings.
// The walk itself reads any folder it needs that the reader has not started,
// so it never waits behind the queue. At most kMaxUnread listings wait
// unclaimed, which bounds memory on wide trees.
class Comparer::ReadAhead {
public:
    explicit ReadAhead(FileSystem& fs) : fs_(fs), thread_([this] { Run(); }) {}

    ~ReadAhead() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

    // Queues pairs to be read before everything queued so far, in this order.
    void QueueFirst(const std::vector<PendingPair>& pairs) {
        if (pairs.empty()) return;
        bool sleeping;
        {
            std::lock_guard lock(mutex_);
            auto at = queue_.begin();
            for (const PendingPair& p : pairs) {
                at = queue_.insert(at, p.source) + 1;
                at = queue_.insert(at, p.target) + 1;
            }
            queued_.store(queue_.size(), std::memory_order_relaxed);
            sleeping = sleeping_;
        }
        if (sleeping) wake_.notify_one();
    }

    // Hands over the listing of a queued folder. One the reader has not
    // started is read here instead, so the walk never waits behind the
    // reader's queue or its read-ahead limit.
    Result<FolderListing> Take(Pending& p) {
        auto done = [&] { return p.done.load(std::memory_order_acquire); };
        if (!done()) {
            bool mine = false;
            {
                std::lock_guard lock(mutex_);
                if (!p.claimed) {
                    p.claimed = mine = true;
                    queue_.erase(std::find_if(queue_.begin(), queue_.end(),
                                              [&](const auto& q) { return q.get() == &p; }));
                    queued_.store(queue_.size(), std::memory_order_relaxed);
                }
            }
            if (mine) return fs_.ListFolder(p.path);
            if (!Poll(done)) {
                std::unique_lock lock(mutex_);
                ++waiting_;
                ready_.wait(lock, done);
                --waiting_;
            }
        }
        if (unread_.fetch_sub(1, std::memory_order_relaxed) == kMaxUnread) {
            std::lock_guard lock(mutex_);
            if (sleeping_) wake_.notify_one();
        }
        if (p.error) std::rethrow_exception(p.error);
        return std::move(p.listing);
    }

private:
    static constexpr std::size_t kMaxUnread = 64;

    bool HasWork() const {
        return queued_.load(std::memory_order_relaxed) > 0 &&
               unread_.load(std::memory_order_relaxed) < kMaxUnread;
    }

    void Run() {
        for (;;) {
            std::shared_ptr<Pending> p;
            if (!HasWork()) Poll([&] { return HasWork(); });
            {
                std::unique_lock lock(mutex_);
                sleeping_ = true;
                wake_.wait(lock, [&] { return stop_ || (!queue_.empty() && HasWork()); });
                sleeping_ = false;
                if (stop_) return;
                p = std::move(queue_.front());
                queue_.pop_front();
                p->claimed = true;
                queued_.store(queue_.size(), std::memory_order_relaxed);
            }
            try {
                p->listing = fs_.ListFolder(p->path);
            } catch (...) {
                p->error = std::current_exception();
            }
            unread_.fetch_add(1, std::memory_order_relaxed);
            p->done.store(true, std::memory_order_release);
            std::lock_guard lock(mutex_);
            if (waiting_ > 0) ready_.notify_one();
        }
    }

    FileSystem& fs_;
    std::mutex mutex_;
    std::condition_variable wake_;   // the reader waits here for work
    std::condition_variable ready_;  // the walk waits here for a listing
    std::deque<std::shared_ptr<Pending>> queue_;
    std::atomic<std::size_t> queued_{0};
    std::atomic<std::size_t> unread_{0};
    bool sleeping_ = false;
    int waiting_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

Comparer::Comparer(FileSystem& fs, ErrorReporter& reporter, Plan& plan)
    : fs_(fs), reporter_(reporter), plan_(plan) {}

Comparer::~Comparer() = default;

void Comparer::Insert(ActionKind kind, std::string from, std::string to) {
    std::size_t position = counters_.PositionFor(static_cast<int>(kind));
    plan_.InsertAt(position, kind, from, to);
}

void Comparer::SetExclusions(PairExclusions exclusions) {
    exclusions_ = std::move(exclusions);
    filtering_ = !exclusions_.empty();
    namesFiltered_ = exclusions_.HasPatterns();
}

bool Comparer::HoldsLeftOut(const std::string& folder) {
    Result<bool> holds = twinmere::HoldsLeftOut(fs_, exclusions_, folder);
    return !holds.ok() || holds.value;
}

void Comparer::DeleteAllBut(const std::string& folder) {
    const std::string base = WithTrailingSeparator(folder);
    Result<FolderListing> listing = fs_.ListFolder(base);
    if (!listing.ok()) {
        const Status failed = listing.status.At(folder);
        reporter_.ReportError("tw", "BiJiao", failed.number, failed.Describe());
        return;
    }
    for (const std::string& name : listing.value.folders) {
        const std::string path = base + name;
        if (LeftOut(path, true)) continue;
        if (HoldsLeftOut(path))
            DeleteAllBut(path);
        else
            Insert(ActionKind::DeleteFolder, path, {});
    }
    for (const FileItem& file : listing.value.files) {
        if (!LeftOut(base + file.name, false)) Insert(ActionKind::DeleteFile, base + file.name, {});
    }
}

namespace {

bool HasFolder(const FolderListing& listing, const std::string& name) {
    return std::binary_search(listing.folders.begin(), listing.folders.end(), name);
}

// Whether file x of source folder S and its namesake y of target folder T,
// whose times are equal, still differ. The listings answer for kinds and
// sizes; the disk is read only for two links, and for content when asked to.
Result<bool> DifferAtEqualTime(FileSystem& fs, FileComparison how, const std::string& S,
                               const std::string& T, const FileItem& x, const FileItem& y) {
    if (x.link != y.link) return {Status::Ok(), true};
    if (x.link) {
        // A link's reported size is not the same on every file system, so
        // only the paths themselves count.
        Result<std::string> a = fs.ReadLink(S + x.name);
        if (!a.ok()) return {a.status, false};
        Result<std::string> b = fs.ReadLink(T + y.name);
        if (!b.ok()) return {b.status, false};
        return {Status::Ok(), a.value != b.value};
    }
    if (x.size != y.size) return {Status::Ok(), true};
    if (how != FileComparison::Content) return {Status::Ok(), false};
    Result<bool> same = fs.SameContent(S + x.name, T + y.name);
    return {same.status, same.ok() && !same.value};
}

}  // namespace

void Comparer::CompareFolders(const std::string& source, const std::string& target) {
    if (!ahead_) ahead_ = std::make_unique<ReadAhead>(fs_);
    PendingPair root{std::make_shared<Pending>(source), std::make_shared<Pending>(target)};
    ahead_->QueueFirst({root});
    Walk(root);
}

void Comparer::Walk(const PendingPair& pair) {
    // Each folder is read once; the walk answers every existence test from
    // the two listings. The reader most likely starts on the source side, so
    // the target side is asked for first.
    const std::string& S = pair.source->path;
    const std::string& T = pair.target->path;
    Result<FolderListing> tgt = ahead_->Take(*pair.target);
    Result<FolderListing> src = ahead_->Take(*pair.source);
    const Status failed = !src.ok() ? src.status.At(WithoutTrailingSeparator(S))
                                    : tgt.status.At(WithoutTrailingSeparator(T));
    if (!failed.ok()) {
        reporter_.ReportError("tw", "BiJiao", failed.number, failed.Describe());
        return;
    }

    // The common subfolders, in the order the walk will descend into them.
    std::vector<PendingPair> common;
    for (const std::string& name : src.value.folders) {
        if (HasFolder(tgt.value, name) && !LeftOut(S + name, true))
            common.push_back({std::make_shared<Pending>(S + name + kNativeSeparator),
                              std::make_shared<Pending>(T + name + kNativeSeparator)});
    }
    ahead_->QueueFirst(common);

    std::size_t next = 0;
    for (const std::string& name : src.value.folders) {
        const std::string path = S + name;
        if (LeftOut(path, true)) continue;
        if (HasFolder(tgt.value, name)) {
            Walk(common[next++]);
        } else if (!options_.IgnoreLacking()) {
            Insert(ActionKind::NewFolder, path, T + name);
        }
    }
    common.clear();
    for (const std::string& name : tgt.value.folders) {
        if (HasFolder(src.value, name)) continue;
        const std::string path = T + name;
        if (LeftOut(path, true)) continue;
        if (!options_.IgnoreExcess()) {
            if (filtering_ && HoldsLeftOut(path))
                DeleteAllBut(path);
            else
                Insert(ActionKind::DeleteFolder, path, {});
        } else if (options_.Double()) {
            Insert(ActionKind::NewFolder, path, S + name);
        }
    }

    // Both file lists are in ascending byte order, so one merge answers every
    // FileExists of a pass.
    const std::string sFolder = WithTrailingSeparator(WithoutTrailingSeparator(S));
    const std::string tFolder = WithTrailingSeparator(WithoutTrailingSeparator(T));
    const std::vector<FileItem>& xs = src.value.files;
    const std::vector<FileItem>& ys = tgt.value.files;
    // A FAT side keeps times in two-second steps, so a copy's time may be
    // rounded: times are compared at the coarser side's step.
    const std::int64_t step = std::max(src.value.timeStep, tgt.value.timeStep);
    auto j = ys.begin();
    // A file is never copied onto the name of a folder on the other side
    // that is left out or holds something left out: that folder stays.
    auto takenByLeftOut = [&](const FolderListing& other, const std::string& otherSide,
                              const std::string& name) {
        return filtering_ && HasFolder(other, name) &&
               (LeftOut(otherSide + name, true) || HoldsLeftOut(otherSide + name));
    };
    for (const FileItem& x : xs) {
        if (namesFiltered_ && LeftOut(S + x.name, false)) continue;
        if (takenByLeftOut(tgt.value, T, x.name)) continue;
        while (j != ys.end() && j->name < x.name)
            ++j;
        if (j != ys.end() && j->name == x.name) {
            if (TimesDiffer(x.mtime, j->mtime, step)) {
                if (!options_.OnlyOlder() || IsEarlier(j->mtime, x.mtime, step))
                    Insert(ActionKind::OverwriteFile, S + x.name, T + x.name);
            } else if (!options_.OnlyOlder()) {
                Result<bool> differ = DifferAtEqualTime(fs_, comparison_, S, T, x, *j);
                if (!differ.ok()) {
                    reporter_.ReportError("tw", "BiJiao", differ.status.number,
                                          differ.status.At(S + x.name).Describe());
                    return;
                }
                if (differ.value) Insert(ActionKind::OverwriteFile, S + x.name, T + x.name);
            }
        } else if (!options_.IgnoreLacking()) {
            Insert(ActionKind::NewFile, S + x.name, tFolder);
        }
    }
    auto i = xs.begin();
    for (const FileItem& y : ys) {
        if (namesFiltered_ && LeftOut(T + y.name, false)) continue;
        while (i != xs.end() && i->name < y.name)
            ++i;
        if (i != xs.end() && i->name == y.name) continue;
        if (!options_.IgnoreExcess()) {
            Insert(ActionKind::DeleteFile, T + y.name, {});
        } else if (options_.Double() && !takenByLeftOut(src.value, S, y.name)) {
            Insert(ActionKind::NewFile, T + y.name, sFolder);
        }
    }
}

}  // namespace twinmere
