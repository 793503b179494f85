// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/exclusions.h"

#include <algorithm>
#include <cerrno>

#include "model/path_names.h"

namespace twinmere {

PairExclusions::PairExclusions(std::shared_ptr<const ExcludePatterns> patterns, std::string source,
                               std::string target, std::vector<std::string> folders)
    : patterns_(patterns && !patterns->empty() ? std::move(patterns) : nullptr),
      source_(std::move(source)),
      target_(std::move(target)),
      folders_(std::move(folders)) {}

std::string PairExclusions::RelativeOf(std::string_view path) const {
    std::string_view rest;
    for (std::string_view root : {std::string_view(source_), std::string_view(target_)}) {
        if (path.starts_with(root)) {
            rest = path.substr(root.size());
            break;
        }
    }
    std::string relative(rest);
    if (kNativeSeparator != '/')
        std::replace(relative.begin(), relative.end(), kNativeSeparator, '/');
    while (!relative.empty() && relative.back() == '/')
        relative.pop_back();
    return relative;
}

bool PairExclusions::LeavesOut(const std::string& path, bool folder) const {
    if (folder && std::find(folders_.begin(), folders_.end(), path) != folders_.end()) return true;
    return patterns_ && patterns_->Excludes(RelativeOf(path), folder);
}

bool PairExclusions::HoldsNamedFolder(const std::string& path) const {
    return std::any_of(folders_.begin(), folders_.end(),
                       [&](const std::string& f) { return IsSameOrInside(f, path); });
}

bool PairExclusions::MayLeaveOutBelow(const std::string& path) const {
    return HoldsNamedFolder(path) || (patterns_ && patterns_->MayExcludeBelow(RelativeOf(path)));
}

const PairExclusions* PairOf(const std::vector<PairExclusions>& pairs, const PlanEntry& entry) {
    for (const PairExclusions& pair : pairs) {
        const bool fromSource = entry.from.starts_with(pair.source());
        const bool fromTarget = !fromSource && entry.from.starts_with(pair.target());
        if (!fromSource && !fromTarget) continue;
        if (entry.to.empty() || entry.to.starts_with(fromSource ? pair.target() : pair.source()))
            return &pair;
    }
    return nullptr;
}

// Both walks below keep the folders still to read in a list of their own,
// so a tree of any depth is no deeper on the stack.

Result<bool> HoldsLeftOut(FileSystem& fs, const PairExclusions& out, const std::string& folder) {
    std::vector<std::string> pending{folder};
    while (!pending.empty()) {
        const std::string at = std::move(pending.back());
        pending.pop_back();
        if (out.HoldsNamedFolder(at)) return {Status::Ok(), true};
        if (!out.MayLeaveOutBelow(at)) continue;
        const std::string base = WithTrailingSeparator(at);
        Result<FolderListing> listing = fs.ListFolder(base);
        if (!listing.ok()) return {listing.status.At(at), false};
        for (const FileItem& file : listing.value.files)
            if (out.LeavesOut(base + file.name, false)) return {Status::Ok(), true};
        for (const std::string& name : listing.value.folders) {
            if (out.LeavesOut(base + name, true)) return {Status::Ok(), true};
            pending.push_back(base + name);
        }
    }
    return {Status::Ok(), false};
}

namespace {

Status FillLeavingOut(FileSystem& fs, const std::string& source, const std::string& destination,
                      const PairExclusions& out, std::vector<Status>* skipped);

// Copies the folder whole when nothing in it is left out, else item by item.
Status CopyEither(FileSystem& fs, const std::string& source, const std::string& destination,
                  const PairExclusions& out, std::vector<Status>* skipped) {
    Result<bool> holds = HoldsLeftOut(fs, out, source);
    if (!holds.ok()) return holds.status;
    if (!holds.value) return fs.CopyFolder(source, destination, nullptr, skipped).At(destination);
    const bool make = !fs.PathExists(destination);
    if (!make && !fs.FolderExists(destination)) return Status::FromErrno(EEXIST, destination);
    if (make) {
        Result<std::string> made = fs.CreateFolder(destination);
        if (!made.ok()) return made.status.At(destination);
    }
    Status s = FillLeavingOut(fs, source, destination, out, skipped);
    // Made here, it has the bits of a folder just made (0755 under the usual
    // umask) until it is given those of its source, as a whole copy would
    // be: a private folder must not come out readable by all.
    if (s.ok() && make) s = fs.KeepFolderMetadata(source, destination).At(destination);
    // The failure returned is the one that matters; a folder that cannot be
    // removed again is seen, and completed, by the next comparison.
    if (!s.ok() && make) (void)fs.DeleteFolder(destination);
    return s;
}

Status FillLeavingOut(FileSystem& fs, const std::string& source, const std::string& destination,
                      const PairExclusions& out, std::vector<Status>* skipped) {
    const std::string from = WithTrailingSeparator(source), to = WithTrailingSeparator(destination);
    Result<FolderListing> listing = fs.ListFolder(from);
    if (!listing.ok()) return listing.status.At(source);
    // An item that cannot be copied ends the fill, or is left out where the
    // caller goes on past such items.
    auto fails = [skipped](const Status& s) {
        if (s.ok()) return false;
        if (!skipped) return true;
        skipped->push_back(s);
        return false;
    };
    for (const std::string& name : listing.value.folders) {
        if (out.LeavesOut(from + name, true)) continue;
        if (Status s = CopyEither(fs, from + name, to + name, out, skipped); fails(s)) return s;
    }
    for (const FileItem& file : listing.value.files) {
        if (out.LeavesOut(from + file.name, false)) continue;
        Status s = fs.CopyFile(from + file.name, to + file.name).At(to + file.name);
        if (fails(s)) return s;
    }
    return Status::Ok();
}

}  // namespace

Status CopyFolderLeavingOut(FileSystem& fs, const std::string& source,
                            const std::string& destination, const PairExclusions& out,
                            std::vector<Status>* skipped) {
    if (out.empty()) return fs.CopyFolder(source, destination, nullptr, skipped).At(destination);
    return CopyEither(fs, source, destination, out, skipped);
}

Result<std::int64_t> FolderBytes(FileSystem& fs, const std::string& folder,
                                 const PairExclusions* out) {
    std::int64_t bytes = 0;
    std::vector<std::string> pending{folder};
    while (!pending.empty()) {
        const std::string base = WithTrailingSeparator(pending.back());
        pending.pop_back();
        Result<FolderListing> listing = fs.ListFolder(base);
        if (!listing.ok()) return {listing.status.At(WithoutTrailingSeparator(base)), 0};
        for (const FileItem& file : listing.value.files)
            if (!out || !out->LeavesOut(base + file.name, false)) bytes += file.size;
        for (const std::string& name : listing.value.folders)
            if (!out || !out->LeavesOut(base + name, true)) pending.push_back(base + name);
    }
    return {Status::Ok(), bytes};
}

}  // namespace twinmere
