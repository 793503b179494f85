// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/entry_sizes.h"

#include <algorithm>
#include <utility>

#include "model/path_names.h"

namespace twinmere {

const FolderListing& EntrySizes::ListingOf(const std::string& folder) {
    if (kept_[0].folder == folder) return kept_[0].listing;
    std::swap(kept_[0], kept_[1]);
    if (kept_[0].folder != folder) {
        Result<FolderListing> listing = fs_.ListFolder(folder);
        kept_[0].folder = folder;
        kept_[0].listing = listing.ok() ? std::move(listing.value) : FolderListing{};
    }
    return kept_[0].listing;
}

std::optional<FileItem> EntrySizes::File(const std::string& path) {
    const std::string name = GetFileName(path);
    const std::string folder = path.substr(0, path.size() - name.size());
    const auto& files = ListingOf(folder).files;
    auto it = std::lower_bound(files.begin(), files.end(), name,
                               [](const FileItem& f, const std::string& n) { return f.name < n; });
    if (it == files.end() || it->name != name) return std::nullopt;
    return *it;
}

std::int64_t EntrySizes::Folder(const std::string& path, const PairExclusions* leftOut) {
    Result<std::int64_t> bytes = FolderBytes(fs_, path, leftOut);
    return bytes.ok() ? bytes.value : 0;
}

namespace {

// The file an entry deletes or replaces, as the comparison saw it: what a
// run will act on, since it leaves alone a file changed since. Reading it
// from the plan spares a listing of the target's folder, a round trip on a
// network share.
std::optional<FileItem> SeenFile(const PlanEntry& e) {
    if (e.seen.kind != SeenItem::Kind::File) return std::nullopt;
    FileItem file;
    file.size = e.seen.size;
    file.mtime = e.seen.mtime;
    return file;
}

}  // namespace

EntrySize EntrySizes::Of(const PlanEntry& e, const PairExclusions* leftOut) {
    EntrySize size;
    if (e.from.empty()) return size;
    std::optional<FileItem> file;
    switch (e.kind) {
        case ActionKind::NewFolder:
            size.copy = Folder(e.from, leftOut);
            break;
        case ActionKind::DeleteFolder:
            size.backup = Folder(e.from, nullptr);
            break;
        case ActionKind::NewFile:
            if ((file = File(e.from))) size.copy = file->size;
            break;
        case ActionKind::DeleteFile:
            if ((file = SeenFile(e)) || (file = File(e.from))) size.backup = file->size;
            break;
        case ActionKind::OverwriteFile: {
            if ((file = File(e.from))) size.copy = file->size;
            std::optional<FileItem> replaced = SeenFile(e);
            if (replaced || (replaced = File(e.to))) size.backup = replaced->size;
            break;
        }
        case ActionKind::UpdateAttributes:
        case ActionKind::Rename:
            break;  // no data is copied or saved
    }
    if (file) size.mtime = file->mtime;
    return size;
}

}  // namespace twinmere
