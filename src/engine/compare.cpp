#include "engine/compare.h"

#include <algorithm>

#include "model/path_names.h"

namespace twinmere {

RunFlags SrtIni(std::string_view code) {
    auto flag = [&](std::size_t k) { return k < code.size() && code[k] == '0' ? 0 : 1; };
    return RunFlags{flag(0), flag(1), flag(2), flag(3)};
}

std::size_t GroupCounters::GetIdx(int kind) {
    if (kind < 0 || kind >= static_cast<int>(kKindCount)) return 0;
    for (std::size_t k = kind + 1; k < kKindCount; ++k)
        ++c_[k];
    return c_[kind];
}

void Comparer::Insert(ActionKind kind, std::string from, std::string to) {
    std::size_t position = counters_.GetIdx(static_cast<int>(kind));
    plan_.InsertAt(position, PlanEntry{kind, std::move(from), std::move(to), false});
}

bool Comparer::IsExcluded(const std::string& path) const {
    return std::find(excluded_.begin(), excluded_.end(), path) != excluded_.end();
}

bool Comparer::HoldsExcluded(const std::string& path) const {
    return std::any_of(excluded_.begin(), excluded_.end(),
                       [&](const std::string& e) { return IsSameOrInside(e, path); });
}

namespace {

bool HasFolder(const FolderListing& listing, const std::string& name) {
    return std::binary_search(listing.folders.begin(), listing.folders.end(), name);
}

const FileItem* FindFile(const FolderListing& listing, const std::string& name) {
    auto it = std::lower_bound(listing.files.begin(), listing.files.end(), name,
                               [](const FileItem& f, const std::string& n) { return f.name < n; });
    return it != listing.files.end() && it->name == name ? &*it : nullptr;
}

}  // namespace

void Comparer::BiJiao(const std::string& S, const std::string& T) {
    // Each folder is read once; the walk answers every existence test from
    // the two listings.
    Result<FolderListing> src = fs_.ListFolder(S);
    Result<FolderListing> tgt = fs_.ListFolder(T);
    const Status& failed = !src.ok() ? src.status : tgt.status;
    if (!failed.ok()) {
        reporter_.ReportError("tw", "BiJiao", failed.number, failed.description);
        return;
    }
    const std::string srcPath = WithoutTrailingSeparator(S);
    const std::string tgtPath = WithoutTrailingSeparator(T);

    for (const std::string& name : src.value.folders) {
        const std::string path = S + name;
        if (IsExcluded(path)) continue;
        if (HasFolder(tgt.value, name)) {
            BiJiao(path + kNativeSeparator, T + name + kNativeSeparator);
        } else if (flags_.lacking == 0 && !HoldsExcluded(path)) {
            Insert(ActionKind::NewFolder, path, T + name);
        }
    }
    for (const std::string& name : tgt.value.folders) {
        const std::string path = T + name;
        if (HasFolder(src.value, name) || IsExcluded(path) || HoldsExcluded(path)) continue;
        if (flags_.excess == 0) {
            Insert(ActionKind::DeleteFolder, path, {});
        } else if (flags_.direction == 1) {
            Insert(ActionKind::NewFolder, path, S + name);
        }
    }
    for (const FileItem& x : src.value.files) {
        if (const FileItem* y = FindFile(tgt.value, x.name)) {
            if (x.mtime == y->mtime) continue;
            if (flags_.overwrite == 0 || (flags_.overwrite == 1 && y->mtime < x.mtime))
                Insert(ActionKind::OverwriteFile, S + x.name, T + x.name);
        } else if (flags_.lacking == 0) {
            Insert(ActionKind::NewFile, S + x.name, WithTrailingSeparator(tgtPath));
        }
    }
    for (const FileItem& y : tgt.value.files) {
        if (FindFile(src.value, y.name)) continue;
        if (flags_.excess == 0) {
            Insert(ActionKind::DeleteFile, T + y.name, {});
        } else if (flags_.direction == 1) {
            Insert(ActionKind::NewFile, T + y.name, WithTrailingSeparator(srcPath));
        }
    }
}

}  // namespace twinmere
