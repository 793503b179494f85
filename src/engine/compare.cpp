// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/compare.h"

#include <algorithm>
#include <exception>

#include "engine/report_failure.h"
#include "model/path_names.h"

namespace twinmere {

namespace {

// What the plan keeps of an item it deletes or replaces, for the run's check.
SeenItem SeenOf(const FileItem& file) {
    return {file.link ? SeenItem::Kind::Link : SeenItem::Kind::File, file.mtimeNanos, file.mtime,
            file.size};
}

}  // namespace

std::size_t GroupCounters::PositionFor(int kind) {
    if (kind < 0 || kind >= static_cast<int>(kKindCount)) return 0;
    for (std::size_t k = kind + 1; k < kKindCount; ++k)
        ++c_[k];
    return c_[kind];
}

Comparer::Comparer(FileSystem& fs, ErrorReporter& reporter, Plan& plan)
    : fs_(fs), reporter_(reporter), plan_(plan) {}

Comparer::~Comparer() = default;

void Comparer::Insert(ActionKind kind, std::string from, std::string to, const SeenItem& seen) {
    std::size_t position = counters_.PositionFor(static_cast<int>(kind));
    plan_.InsertAt(position, kind, from, to, false, seen);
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
        ReportFailure(reporter_, "tw", "BiJiao", failed);
        return;
    }
    for (const std::string& name : listing.value.folders) {
        const std::string path = base + name;
        if (LeftOut(path, true)) continue;
        if (HoldsLeftOut(path))
            DeleteAllBut(path);
        else
            Insert(ActionKind::DeleteFolder, path, {}, seenFolder_);
    }
    for (const FileItem& file : listing.value.files) {
        if (!LeftOut(base + file.name, false))
            Insert(ActionKind::DeleteFile, base + file.name, {}, SeenOf(file));
    }
}

namespace {

// Whether an item alike on both sides still needs its permission bits or
// owner brought over: only where both file systems keep them, so that a
// disk that shows made-up bits is not planned again by every run.
bool AttributesDiffer(const Attributes& x, const Attributes& y, const FolderListing& src,
                      const FolderListing& tgt) {
    if (!src.keepsBits || !tgt.keepsBits) return false;
    if (x.mode != y.mode) return true;
    return tgt.keepsOwners && (x.uid != y.uid || x.gid != y.gid);
}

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
        if (!a.ok()) return {a.status.At(S + x.name).Doing("reading a link in the source"), false};
        Result<std::string> b = fs.ReadLink(T + y.name);
        if (!b.ok()) return {b.status.At(T + y.name).Doing("reading a link in the target"), false};
        return {Status::Ok(), a.value != b.value};
    }
    if (x.size != y.size) return {Status::Ok(), true};
    if (how != FileComparison::Content) return {Status::Ok(), false};
    Result<bool> same = fs.SameContent(S + x.name, T + y.name);
    return {same.status, same.ok() && !same.value};
}

}  // namespace

void Comparer::SetReadAhead(const ReadAheadSettings& settings) {
    readAhead_ = settings;
    readAhead_.threads = std::max<std::size_t>(readAhead_.threads, 1);
    ahead_.reset();
}

// One folder pair on the walk's stack: its two listings and how far its
// folder pass has gone.
struct Comparer::Level {
    FolderPair* pair;
    FolderListing src, tgt;
    std::size_t sourceLength, targetLength;  // of S_ and T_ at this level
    std::size_t nextFolder = 0;              // in src.folders
    std::size_t nextCommon = 0;              // in pair->subfolders()
    // An entry of the plan adds, removes or replaces an item right in the
    // target folder, so the run will change the folder's time.
    bool contentsChange = false;
    std::vector<Respelled> respelled{};  // target items answering to a source name spelt otherwise
};

// Whether an item alike on both sides still needs its attributes brought
// over. Compared by content, its extended attributes and access lists count
// too: that comparison reads every item alike in time and size anyway, and
// reading its attributes as well costs little beside it.
Result<bool> Comparer::AttributesDiffer(const Attributes& x, const Attributes& y,
                                        const Level& level, const std::string& source,
                                        const std::string& target) {
    if (twinmere::AttributesDiffer(x, y, level.src, level.tgt)) return {Status::Ok(), true};
    if (comparison_ != FileComparison::Content || !level.src.keepsBits || !level.tgt.keepsBits)
        return {Status::Ok(), false};
    Result<ExtendedAttributes> a = fs_.ExtendedAttributesOf(source);
    if (!a.ok()) return {a.status.At(source).Doing("reading a source item's attributes"), false};
    Result<ExtendedAttributes> b = fs_.ExtendedAttributesOf(target);
    if (!b.ok()) return {b.status.At(target).Doing("reading a target item's attributes"), false};
    const unsigned both = a.value.kinds & b.value.kinds;
    return {Status::Ok(), a.value.Only(both).items != b.value.Only(both).items};
}

void Comparer::CompareFolders(const std::string& source, const std::string& target) {
    // What changes inside a folder to delete from now on is kept (DeleteTerms).
    const ChangeStamp planStart = fs_.ChangesCountFromNow();
    seenFolder_.mtime = planStart.seconds;
    seenFolder_.mtimeNanos = planStart.nanos;
    if (!ahead_) ahead_ = std::make_unique<FolderReadAhead>(fs_, readAhead_);
    try {
        FolderPair& root = ahead_->Start(source, target, exclusions_);
        Walk(root, source, target);
        ahead_->Finish();
    } catch (...) {
        ahead_.reset();  // the pool may still be reading this tree: it stops with it
        throw;
    }
}

void Comparer::Walk(FolderPair& root, const std::string& source, const std::string& target) {
    S_ = source;
    T_ = target;
    std::vector<Level> levels;
    if (!Enter(root, levels, S_.size(), T_.size())) return;
    while (!levels.empty()) {
        if (Descend(levels)) continue;
        FinishLevel(levels.back(), levels.size() == 1);
        levels.pop_back();
        if (!levels.empty()) levels.back().pair->subfolders()[levels.back().nextCommon - 1].reset();
    }
}

bool Comparer::Enter(FolderPair& pair, std::vector<Level>& levels, std::size_t sourceLength,
                     std::size_t targetLength) {
    PairListings read = ahead_->Take(pair);
    const Status failed = !read.source.ok() ? read.source.status.At(WithoutTrailingSeparator(S_))
                                            : read.target.status.At(WithoutTrailingSeparator(T_));
    if (!failed.ok()) {
        ReportFailure(reporter_, "tw", "BiJiao", failed);
        return false;
    }
    for (const NameLeftAlone& item : read.names.leftAlone)
        plan_.LeaveAlone(S_ + item.name, item.reason);
    for (const auto& [listing, side] : {std::pair{&read.source, &S_}, std::pair{&read.target, &T_}})
        for (const std::string& name : listing->value.specials)
            if (!LeftOut(*side + name, false)) plan_.NoteSpecial(*side + name);
    levels.push_back({&pair, std::move(read.source.value), std::move(read.target.value),
                      sourceLength, targetLength});
    levels.back().respelled = std::move(read.names.respelled);
    return true;
}

bool Comparer::Descend(std::vector<Level>& levels) {
    Level& level = levels.back();
    S_.resize(level.sourceLength);
    T_.resize(level.targetLength);
    while (level.nextFolder < level.src.folders.size()) {
        const std::string& name = level.src.folders[level.nextFolder++];
        const std::string path = S_ + name;
        if (LeftOut(path, true)) continue;
        if (HasFolder(level.tgt, name)) {
            // A common subfolder is compared at once, before the next
            // subfolder of this level is looked at.
            FolderPair& sub = *level.pair->subfolders()[level.nextCommon++];
            (S_ += name) += kNativeSeparator;
            (T_ += name) += kNativeSeparator;
            if (Enter(sub, levels, S_.size(), T_.size())) return true;
            level.pair->subfolders()[level.nextCommon - 1].reset();
            S_.resize(level.sourceLength);
            T_.resize(level.targetLength);
        } else if (!options_.IgnoreLacking()) {
            Insert(ActionKind::NewFolder, path, T_ + name);
            level.contentsChange = true;
        }
    }
    return false;
}

void Comparer::Respell(Level& level) {
    // Both ways a two-way pass goes, neither side's spelling is the one to keep.
    if (options_.Double()) return;
    const std::vector<FileItem>& ys = level.tgt.files;
    for (const Respelled& item : level.respelled) {
        const bool folder = HasFolder(level.src, item.name);
        if (folder != HasFolder(level.tgt, item.name)) continue;  // not the same kind of item
        // fusefat would drop what a folder holds: the folder keeps the
        // spelling it has, and what is in it is compared all the same.
        if (folder && !level.tgt.renamesFolders) continue;
        if (LeftOut(S_ + item.name, folder) || LeftOut(T_ + item.onTarget, folder)) continue;
        SeenItem seen = seenFolder_;
        if (!folder) {
            auto y = std::lower_bound(
                ys.begin(), ys.end(), item.name,
                [](const FileItem& f, const std::string& name) { return f.name < name; });
            if (y == ys.end() || y->name != item.name) continue;
            seen = SeenOf(*y);
        }
        Insert(ActionKind::Rename, T_ + item.onTarget, T_ + item.name, seen);
        level.contentsChange = true;
    }
}

void Comparer::FinishLevel(Level& level, bool root) {
    S_.resize(level.sourceLength);
    T_.resize(level.targetLength);
    const std::string& S = S_;
    const std::string& T = T_;
    for (const std::string& name : level.tgt.folders) {
        if (HasFolder(level.src, name)) continue;
        const std::string path = T + name;
        if (LeftOut(path, true)) continue;
        if (!options_.IgnoreExcess()) {
            if (filtering_ && HoldsLeftOut(path)) {
                DeleteAllBut(path);
            } else {
                Insert(ActionKind::DeleteFolder, path, {}, seenFolder_);
                level.contentsChange = true;
            }
        } else if (options_.Double()) {
            Insert(ActionKind::NewFolder, path, S + name);
        }
    }

    // Both file lists are in ascending byte order, so one merge answers every
    // FileExists of a pass.
    const std::string sFolder = WithTrailingSeparator(WithoutTrailingSeparator(S));
    const std::string tFolder = WithTrailingSeparator(WithoutTrailingSeparator(T));
    const std::vector<FileItem>& xs = level.src.files;
    const std::vector<FileItem>& ys = level.tgt.files;
    // A FAT side keeps times in two-second steps, so a copy's time may be
    // rounded: times are compared at the coarser side's step.
    const std::int64_t step = std::max(level.src.timeStep, level.tgt.timeStep);
    // A file is never copied onto the name of a folder on the other side
    // that is left out or holds something left out: that folder stays.
    auto takenByLeftOut = [&](const FolderListing& other, const std::string& otherSide,
                              const std::string& name) {
        return filtering_ && HasFolder(other, name) &&
               (LeftOut(otherSide + name, true) || HoldsLeftOut(otherSide + name));
    };
    auto j = ys.begin();
    for (const FileItem& x : xs) {
        if (namesFiltered_ && LeftOut(S + x.name, false)) continue;
        if (takenByLeftOut(level.tgt, T, x.name)) continue;
        while (j != ys.end() && j->name < x.name)
            ++j;
        if (j != ys.end() && j->name == x.name) {
            if (TimesDiffer(x.mtime, j->mtime, step) &&
                !(x.size == j->size && x.link == j->link &&
                  OnlyAClockShift(x.mtime, j->mtime, step))) {
                if (!options_.OnlyOlder() || IsEarlier(j->mtime, x.mtime, step)) {
                    Insert(ActionKind::OverwriteFile, S + x.name, T + x.name, SeenOf(*j));
                    level.contentsChange = true;
                }
            } else if (!options_.OnlyOlder()) {
                Result<bool> differ = DifferAtEqualTime(fs_, comparison_, S, T, x, *j);
                if (!differ.ok()) {
                    ReportFailure(reporter_, "tw", "BiJiao", differ.status.At(S + x.name));
                    return;
                }
                if (differ.value) {
                    Insert(ActionKind::OverwriteFile, S + x.name, T + x.name, SeenOf(*j));
                    level.contentsChange = true;
                } else if (!x.link && !j->link) {
                    Result<bool> other = AttributesDiffer(x.attributes, j->attributes, level,
                                                          S + x.name, T + x.name);
                    if (!other.ok()) {
                        ReportFailure(reporter_, "tw", "BiJiao", other.status);
                        return;
                    }
                    if (other.value)
                        Insert(ActionKind::UpdateAttributes, S + x.name, T + x.name, SeenOf(*j));
                }
            }
        } else if (!options_.IgnoreLacking()) {
            Insert(ActionKind::NewFile, S + x.name, tFolder);
            level.contentsChange = true;
        }
    }
    auto i = xs.begin();
    for (const FileItem& y : ys) {
        while (i != xs.end() && i->name < y.name)
            ++i;
        if (i != xs.end() && i->name == y.name) continue;
        if (namesFiltered_ && LeftOut(T + y.name, false)) continue;
        if (!options_.IgnoreExcess()) {
            Insert(ActionKind::DeleteFile, T + y.name, {}, SeenOf(y));
            level.contentsChange = true;
        } else if (options_.Double() && !takenByLeftOut(level.src, S, y.name)) {
            Insert(ActionKind::NewFile, T + y.name, sFolder);
        }
    }
    Respell(level);
    // The folders the user named are theirs to set up; those below them
    // follow the source.
    if (root || options_.OnlyOlder() || !level.src.keepsBits || !level.tgt.keepsBits) return;
    const std::string source = WithoutTrailingSeparator(S), target = WithoutTrailingSeparator(T);
    Result<bool> other =
        AttributesDiffer(level.src.attributes, level.tgt.attributes, level, source, target);
    if (!other.ok())
        ReportFailure(reporter_, "tw", "BiJiao", other.status);
    else if (other.value)
        Insert(ActionKind::UpdateAttributes, source, target, seenFolder_);
    // The run changes the time of a folder it adds to or takes from, and then
    // gives it the source's. A folder whose time alone differs is left as it
    // is: a copy by another tool leaves every folder so, and a first run would
    // list them all.
    if (level.contentsChange) plan_.FollowFolderTime(source, target);
}

}  // namespace twinmere
