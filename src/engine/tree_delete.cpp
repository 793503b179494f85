// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/tree_delete.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "model/path_names.h"

namespace twinmere {

namespace {

using Folder = std::unique_ptr<OpenFolder>;

std::string Joined(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : WithTrailingSeparator(folder) + name;
}

// What one deletion leaves in place, for its closing report.
struct Kept {
    std::size_t items = 0;
    std::string first;  // the first item kept, as shown
    void Add(const std::string& shown) {
        if (items++ == 0) first = shown;
    }
};

// What an item must be to go: alike to its saved copy, unchanged since the
// plan was made.
struct Keeping {
    OpenFolder* saved = nullptr;
    const ChangeStamp* unchangedSince = nullptr;
};

// Whether `item` is alike to `copy`, its saved copy: the same kind, size and
// modification time, or for links the same target. A copy on a file system
// that keeps no sub-second times (FAT) may be rounded by up to its
// two-second step.
bool AlikeToCopy(OpenFolder& folder, OpenFolder& saved, const std::string& name,
                 const ItemState& item, const ItemState& copy) {
    if (item.kind != copy.kind) return false;
    if (item.kind == ItemState::Kind::Link) {
        Result<std::string> a = folder.ReadLink(name);
        Result<std::string> b = saved.ReadLink(name);
        return a.ok() && b.ok() && a.value == b.value;
    }
    if (item.size != copy.size) return false;
    if (copy.mtimeNanos == 0 && item.mtimeNanos != 0) {
        const auto apart = item.mtime - copy.mtime;
        return apart > -2 && apart < 2;
    }
    return item.mtime == copy.mtime && item.mtimeNanos == copy.mtimeNanos;
}

// Whether the item's status changed at or after `since`, as the file system
// stamped it. The run waits before its first change until the file system's
// clock has reached the plan's start, so every change made since carries a
// stamp no earlier than it.
bool ChangedSince(const ItemState& item, const ChangeStamp& since) {
    return item.changed >= since;
}

// Whether the item must stay: not alike to its saved copy (or with none),
// or changed since the plan. A folder's own change time moves with every
// name made in it, so what it holds is looked at item by item instead.
Result<bool> MustStay(OpenFolder& folder, const Keeping& keeping, const std::string& name) {
    Result<ItemState> item = folder.StateOf(name);
    if (!item.ok()) return {item.status, false};
    if (item.value.kind == ItemState::Kind::None) return {Status::FromErrno(ENOENT), false};
    const bool isFolder = item.value.kind == ItemState::Kind::Folder;
    if (keeping.saved) {
        Result<ItemState> copy = keeping.saved->StateOf(name);
        if (!copy.ok() || copy.value.kind == ItemState::Kind::None) return {Status::Ok(), true};
        if (isFolder ? copy.value.kind != ItemState::Kind::Folder
                     : !AlikeToCopy(folder, *keeping.saved, name, item.value, copy.value))
            return {Status::Ok(), true};
    }
    const bool changed =
        keeping.unchangedSince && !isFolder && ChangedSince(item.value, *keeping.unchangedSince);
    return {Status::Ok(), changed};
}

// Lets the folder be changed, removes its files and links, and returns the
// names of its subfolders, to be taken from the back in byte order. What
// must stay (see MustStay) is kept and counted.
Status EmptyOfFiles(OpenFolder& folder, const Keeping& keeping, std::vector<std::string>& folders,
                    Kept& kept) {
    const std::string& shown = folder.Shown();
    folder.LetOwnerChange();
    Result<std::vector<OpenFolder::Entry>> entries = folder.Entries();
    if (!entries.ok()) return entries.status.At(shown);
    folders.clear();
    for (const OpenFolder::Entry& e : entries.value) {
        if (keeping.saved || keeping.unchangedSince) {
            Result<bool> stays = MustStay(folder, keeping, e.name);
            if (stays.status.failure() == Failure::NotFound) continue;
            if (!stays.ok()) return stays.status.At(Joined(shown, e.name));
            if (stays.value) {
                kept.Add(Joined(shown, e.name));
                continue;
            }
        }
        if (e.folder) {
            folders.push_back(e.name);
        } else if (Status s = folder.Remove(e.name); !s.ok() && s.failure() != Failure::NotFound) {
            return s.At(Joined(shown, e.name));
        }
    }
    std::reverse(folders.begin(), folders.end());
    return Status::Ok();
}

// Removes an emptied folder; one that is not empty (something appeared in
// it, or something in it was kept) stays and is counted.
Status RemoveEmptied(OpenFolder& parent, const std::string& name, const std::string& shown,
                     Kept& kept) {
    const Status s = parent.RemoveEmptyFolder(name);
    switch (s.failure()) {
        case Failure::None:
        case Failure::NotFound:
            return Status::Ok();
        case Failure::NotEmpty:
        case Failure::Exists:
        case Failure::Busy:
            if (kept.items == 0) kept.Add(shown);  // what appeared in it was never seen
            return Status::Ok();
        default:
            return s.At(shown);
    }
}

// The folder above `folder`, checked to be the one `expected` was.
Result<Folder> Climb(OpenFolder& folder, const OpenFolder::Identity& expected,
                     const std::string& shown) {
    Result<Folder> up = folder.Above(shown);
    if (!up.ok()) return {up.status.At(shown), nullptr};
    if (up.value->Id() != expected)
        return {
            Status::AtPath(kStaleItem, shown, "was moved while it was worked on; the walk stopped"),
            nullptr};
    return up;
}

struct Frame {
    std::string name;
    OpenFolder::Identity id;
    OpenFolder::Identity savedId;      // its copy's, when deleting what was saved
    std::vector<std::string> folders;  // still to be emptied and removed
    std::size_t shownLength = 0;
    std::size_t savedShownLength = 0;
};

}  // namespace

std::string HolderShown(const std::string& shown, const std::string& name) {
    if (shown.size() > name.size() && shown.ends_with(name) &&
        IsSeparator(shown[shown.size() - name.size() - 1]))
        return shown.substr(0, shown.size() - name.size());
    return ParentOf(shown);
}

Status DeleteTree(FileSystem& fs, const std::string& path, const DeleteTerms& terms) {
    const std::string shown = WithoutTrailingSeparator(path);
    Result<ItemHolder> holder = fs.OpenHolder(path);
    if (!holder.ok()) return holder.status.At(shown);
    Folder saved;
    if (!terms.savedCopy.empty()) {
        Result<Folder> opened = fs.OpenToWalk(terms.savedCopy);
        if (!opened.ok()) return opened.status.At(WithoutTrailingSeparator(terms.savedCopy));
        saved = std::move(opened.value);
    }
    const ChangeStamp since{terms.unchangedSince,
                            static_cast<std::int32_t>(terms.unchangedSinceNanos)};
    return DeleteTreeIn(*holder.value.folder, holder.value.name, shown, std::move(saved),
                        terms.unchangedSince ? &since : nullptr);
}

Status DeleteTreeIn(OpenFolder& parent, const std::string& name, const std::string& shown,
                    std::unique_ptr<OpenFolder> saved, const ChangeStamp* unchangedSince) {
    Result<ItemState> top = parent.StateOf(name);
    if (!top.ok()) return top.status.At(shown);
    if (top.value.kind == ItemState::Kind::None) return Status::FromErrno(ENOENT, shown);
    if (top.value.kind != ItemState::Kind::Folder) return Status::FromErrno(ENOTDIR, shown);

    Result<Folder> entered = parent.Enter(name);
    if (!entered.ok()) return entered.status.At(shown);
    Folder current = std::move(entered.value);
    const OpenFolder::Identity mount = current->Id();
    std::vector<Frame> frames(1);
    frames[0].name = name;
    frames[0].id = current->Id();
    frames[0].shownLength = current->Shown().size();
    if (saved) {
        frames[0].savedId = saved->Id();
        frames[0].savedShownLength = saved->Shown().size();
    }
    Kept kept;
    if (Status s = EmptyOfFiles(*current, {saved.get(), unchangedSince}, frames[0].folders, kept);
        !s.ok())
        return s;
    for (;;) {
        Frame& f = frames.back();
        if (!f.folders.empty()) {
            Frame child;
            child.name = std::move(f.folders.back());
            f.folders.pop_back();
            const std::string inner = Joined(current->Shown(), child.name);
            Result<Folder> next = current->Enter(child.name);
            if (next.status.failure() == Failure::NotFound) continue;  // gone already
            if (!next.ok()) return next.status.At(inner);
            if (!next.value->Id().SameMount(mount)) {  // another mount here is not ours to empty
                kept.Add(inner);
                continue;
            }
            child.id = next.value->Id();
            child.shownLength = inner.size();
            Folder nextSaved;
            if (saved) {
                Result<Folder> inSaved = saved->Enter(child.name);
                if (!inSaved.ok()) {
                    kept.Add(inner);
                    continue;
                }
                nextSaved = std::move(inSaved.value);
                child.savedId = nextSaved->Id();
                child.savedShownLength = nextSaved->Shown().size();
            }
            if (Status s = EmptyOfFiles(*next.value, {nextSaved.get(), unchangedSince},
                                        child.folders, kept);
                !s.ok())
                return s;
            frames.push_back(std::move(child));
            current = std::move(next.value);
            if (saved) saved = std::move(nextSaved);
            continue;
        }
        if (frames.size() == 1) break;
        const Frame& above = frames[frames.size() - 2];
        const std::string here = current->Shown();
        const std::string aboveShown = here.substr(0, above.shownLength);
        Result<Folder> up = Climb(*current, above.id, aboveShown);
        if (!up.ok()) return up.status;
        if (saved) {
            Result<Folder> savedUp =
                Climb(*saved, above.savedId, saved->Shown().substr(0, above.savedShownLength));
            if (!savedUp.ok()) return savedUp.status;
            saved = std::move(savedUp.value);
        }
        current = std::move(up.value);
        if (Status s = RemoveEmptied(*current, f.name, here, kept); !s.ok()) return s;
        frames.pop_back();
    }
    current.reset();
    saved.reset();
    if (Status s = RemoveEmptied(parent, name, shown, kept); !s.ok()) return s;
    if (kept.items == 0) return Status::Ok();
    return Status{kChangedSincePlan,
                  "Not deleted, since it was not what was saved, changed since the plan or lies "
                  "on another file system",
                  kept.first,
                  kept.items == 1
                      ? std::string()
                      : "(and " + std::to_string(kept.items - 1) + " more in " + shown + ")",
                  {}};
}

Status FileSystem::DeleteFolder(const std::string& path, const DeleteTerms& terms) {
    return DeleteTree(*this, path, terms);
}

}  // namespace twinmere
