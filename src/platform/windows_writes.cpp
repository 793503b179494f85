// SPDX-License-Identifier: GPL-3.0-or-later
// What a run changes on a Windows disk: copies written under a temporary
// name and given theirs only once whole, removals, moves, second names,
// times and the read-only attribute. Every item is reached from its
// folder's handle as itself, so a link put in its place is never followed.

#include <algorithm>
#include <cerrno>
#include <random>
#include <vector>

#include "model/path_names.h"
#include "platform/windows_paths.h"
#include "platform/windows_state.h"

namespace twinmere {

using namespace windows;

namespace {

// The attributes a program may set; the others belong to the system.
constexpr DWORD kSettable = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                            FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
constexpr std::size_t kChunk = std::size_t{1} << 20;

// ".twinmere-", 16 hex digits, ".tmp": the name no other run chooses.
std::wstring TemporaryName() {
    static thread_local std::mt19937_64 random{
        std::random_device{}() ^ (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32) ^
        GetTickCount64()};
    wchar_t name[40];
    swprintf(name, 40, L".twinmere-%016llx.tmp", static_cast<unsigned long long>(random()));
    return name;
}

std::string Joined(const std::string& folder, const std::string& name) {
    return WithTrailingSeparator(folder) + name;
}

Result<BY_HANDLE_FILE_INFORMATION> InfoOf(HANDLE h, const std::string& shown) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) return {LastError(shown), {}};
    return {Status::Ok(), info};
}

// Removes the opened item's name. A read-only file goes too (the attribute
// keeps it from being written, not from a run told to delete it) without
// losing the attribute for any other name the file has, such as a backup
// made as a second name: where the system cannot ignore the attribute for
// the removal, it is cleared for it and given back afterwards.
Status RemoveName(HANDLE item, DWORD attributes, const std::string& shown) {
    if (!(attributes & FILE_ATTRIBUTE_READONLY)) return MarkForRemoval(item, true, shown);
    struct {
        ULONG flags;
    } ignoringReadOnly{0x1 | 0x10};  // FILE_DISPOSITION_FLAG_DELETE, _IGNORE_READONLY_ATTRIBUTE
    // FileDispositionInfoEx, from Windows 10 version 1809 on.
    const auto dispositionEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
    if (SetFileInformationByHandle(item, dispositionEx, &ignoringReadOnly, sizeof ignoringReadOnly))
        return Status::Ok();
    if (Status s =
            SetBasics(item, std::nullopt, attributes & kSettable & ~FILE_ATTRIBUTE_READONLY, shown);
        !s.ok())
        return s;
    const Status removed = MarkForRemoval(item, true, shown);
    (void)SetBasics(item, std::nullopt, attributes & kSettable, shown);
    return removed;
}

// Whether an item found to be a link was opened as the link itself, as
// Windows does; Wine opens a link of its host's as what it leads to, and
// removing or moving that would act on the folder it leads to.
Status LinkHeldAsItself(HANDLE item, bool link, const std::string& shown) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!link || (GetFileInformationByHandle(item, &info) &&
                  (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)))
        return Status::Ok();
    return Status::AtPath(ENOTSUP, shown,
                          "is a link this system opens only as what it leads to; it was left "
                          "alone");
}

// Copies the bytes of `in` to `out`. A failure names the file whose
// reading or writing failed.
Status CopyBytes(HANDLE in, HANDLE out, const std::string& shownFrom, const std::string& shownTo) {
    static thread_local std::vector<char> buffer(kChunk);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(in, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr))
            return LastError(shownFrom);
        if (got == 0) return Status::Ok();
        for (DWORD done = 0; done < got;) {
            DWORD wrote = 0;
            if (!WriteFile(out, buffer.data() + done, got - done, &wrote, nullptr))
                return LastError(shownTo);
            done += wrote;
        }
    }
}

// Whether `now` is what `replacing` lets a copy replace; else how it is not.
Status CheckReplaced(const Replacing* replacing, const ItemState& now, const std::string& shown) {
    if (!replacing || replacing->Allows(now)) return Status::Ok();
    const char* how = now.kind == ItemState::Kind::None                ? "Gone"
                      : replacing->state.kind == ItemState::Kind::None ? "Appeared"
                                                                       : "Changed";
    return Status::ChangedSincePlan(how, shown);
}

}  // namespace

Status WindowsFileSystem::CopyFile(const std::string& source, const std::string& destination,
                                   const Replacing* replacing) {
    std::string target = destination;
    if (!target.empty() && IsSeparator(target.back())) target += GetFileName(source);
    const std::string shownFrom = WithoutTrailingSeparator(source);
    const std::string shownTo = WithoutTrailingSeparator(target);
    Result<State::Opened> in =
        state_->Open(shownFrom, FILE_READ_DATA | FILE_READ_ATTRIBUTES, FILE_SEQUENTIAL_ONLY);
    if (!in.ok()) return in.status.At(shownFrom);
    if (in.value.link)
        return Status::AtPath(ENOTSUP, shownFrom,
                              "is a link, which Twinmere does not copy on "
                              "Windows yet");
    Result<BY_HANDLE_FILE_INFORMATION> before = InfoOf(in.value.handle.get(), shownFrom);
    if (!before.ok()) return before.status;
    if (before.value.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return Status::FromErrno(EISDIR, shownFrom);
    Result<State::Parent> to = state_->OpenHolder(shownTo, true);
    if (!to.ok()) return to.status.At(shownTo);
    const HANDLE folder = to.value.folder.get();

    // The copy is written under a temporary name, marked to vanish when its
    // handle closes, so a failure or a kill leaves nothing behind; the mark
    // is cleared only for the rename that gives it its name.
    Handle out;
    std::wstring temp;
    for (int tries = 0;; ++tries) {
        temp = TemporaryName();
        const NTSTATUS status =
            OpenRelative(folder, temp, GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES,
                         FILE_NON_DIRECTORY_FILE | FILE_SEQUENTIAL_ONLY, out, FILE_CREATE,
                         FILE_ATTRIBUTE_NORMAL);
        if (status >= 0) break;
        const Status failed = FromNtStatus(status, shownTo);
        if (failed.failure() != Failure::Exists || tries == 8) return failed;
    }
    if (Status s = MarkForRemoval(out.get(), true, shownTo); !s.ok()) return s;
    if (Status s = CopyBytes(in.value.handle.get(), out.get(), shownFrom, shownTo); !s.ok())
        return s;
    // A source written to while it was copied would give its time to
    // content it never had together.
    Result<BY_HANDLE_FILE_INFORMATION> after = InfoOf(in.value.handle.get(), shownFrom);
    if (!after.ok()) return after.status;
    if (StepsOf(after.value.ftLastWriteTime) != StepsOf(before.value.ftLastWriteTime) ||
        after.value.nFileSizeLow != before.value.nFileSizeLow ||
        after.value.nFileSizeHigh != before.value.nFileSizeHigh) {
        Status s = Status::FromErrno(EAGAIN, shownFrom);
        s.detail = "changed while it was copied";
        return s;
    }
    const DWORD attributes = before.value.dwFileAttributes & kSettable;
    // Read-only is given once the copy has its name: the rename needs none.
    if (Status s = SetBasics(out.get(), StepsOf(before.value.ftLastWriteTime),
                             attributes & ~FILE_ATTRIBUTE_READONLY, shownTo);
        !s.ok())
        return s;

    // What stands at the name is looked at just before it is replaced.
    Result<State::Opened> there =
        state_->Open(shownTo, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, 0);
    ItemState now;
    DWORD thereAttributes = 0;
    if (there.ok()) {
        Result<BY_HANDLE_FILE_INFORMATION> info = InfoOf(there.value.handle.get(), shownTo);
        if (!info.ok()) return info.status;
        now = StateOfInfo(info.value, there.value.link);
        thereAttributes = info.value.dwFileAttributes;
        if (now.kind == ItemState::Kind::Folder) return Status::FromErrno(EISDIR, shownTo);
        if (Status s = CheckReplaced(replacing, now, shownTo); !s.ok()) return s;
        if (Status s = LinkHeldAsItself(there.value.handle.get(), there.value.link, shownTo);
            !s.ok())
            return s;
    } else if (there.status.failure() != Failure::NotFound) {
        return there.status;
    } else if (Status s = CheckReplaced(replacing, now, shownTo); !s.ok()) {
        return s;
    }
    if (Status s = MarkForRemoval(out.get(), false, shownTo); !s.ok()) return s;
    // Windows replaces no read-only file by a rename, and clearing its
    // attribute would clear it for its other names too. Such a file is
    // moved aside under a temporary name, the copy takes its name, and the
    // file aside is removed.
    const bool aside = thereAttributes & FILE_ATTRIBUTE_READONLY;
    // A file open anywhere, this handle included, is not replaced.
    if (!aside) there.value.handle.reset();
    if (aside) {
        const std::wstring asideName = TemporaryName();
        if (Status s = NameIn(there.value.handle.get(), folder, asideName, false, false, shownTo);
            !s.ok())
            return s;
    }
    Status placed = NameIn(out.get(), folder, to.value.name,
                           now.kind != ItemState::Kind::None && !aside, false, shownTo);
    if (!placed.ok()) {
        (void)MarkForRemoval(out.get(), true, shownTo);
        if (aside)
            (void)NameIn(there.value.handle.get(), folder, to.value.name, false, false, shownTo);
        if (placed.failure() == Failure::Exists && replacing)
            return Status::ChangedSincePlan("Appeared", shownTo);
        return placed;
    }
    if (aside) (void)RemoveName(there.value.handle.get(), thereAttributes, shownTo);
    if (attributes & FILE_ATTRIBUTE_READONLY)
        if (Status s = SetBasics(out.get(), std::nullopt, attributes, shownTo); !s.ok()) return s;
    return Status::Ok();
}

Status WindowsFileSystem::CopyFolder(const std::string& source, const std::string& destination,
                                     const Replacing* replacing, std::vector<Status>* skipped) {
    const std::string shownFrom = WithoutTrailingSeparator(source);
    const std::string shownTo = WithoutTrailingSeparator(destination);
    Result<ItemState> from = StateOf(shownFrom);
    if (!from.ok()) return from.status.At(shownFrom);
    if (from.value.kind == ItemState::Kind::Link) return CopyFile(shownFrom, shownTo, replacing);
    if (from.value.kind == ItemState::Kind::None) return Status::FromErrno(ENOENT, shownFrom);
    if (from.value.kind != ItemState::Kind::Folder) return Status::FromErrno(ENOTDIR, shownFrom);
    if (IsSameOrInside(destination, source))
        return Status::Error(EINVAL, "Cannot copy a folder into itself").At(shownTo);
    Result<ItemState> there = StateOf(shownTo);
    if (!there.ok()) return there.status;
    const bool inPlace = there.value.kind == ItemState::Kind::Folder &&
                         !(replacing && replacing->state.kind == ItemState::Kind::None);
    if (there.value.kind != ItemState::Kind::None && !inPlace) {
        return there.value.kind == ItemState::Kind::Folder
                   ? Status::ChangedSincePlan("Appeared", shownTo)
                   : Status::FromErrno(EEXIST, shownTo);
    }
    // A new folder is built under a temporary name beside its place and
    // renamed into it once whole: until then nothing passes for the copy.
    std::string built = shownTo;
    Handle folder;
    Result<State::Parent> to = state_->OpenHolder(shownTo, true);
    if (!to.ok()) return to.status.At(shownTo);
    if (!inPlace) {
        std::wstring temp;
        for (int tries = 0;; ++tries) {
            temp = TemporaryName();
            const NTSTATUS status = OpenRelative(
                to.value.folder.get(), temp,
                DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                FILE_DIRECTORY_FILE, folder, FILE_CREATE);
            if (status >= 0) break;
            const Status failed = FromNtStatus(status, shownTo);
            if (failed.failure() != Failure::Exists || tries == 8) return failed;
        }
        built = Joined(ParentOf(shownTo), NarrowName(temp));
    }
    Status filled = FillFolder(shownFrom, built, shownTo, skipped);
    if (filled.ok() && !inPlace) {
        filled = NameIn(folder.get(), to.value.folder.get(), to.value.name, false, false, shownTo);
        if (filled.failure() == Failure::Exists && replacing)
            filled = Status::ChangedSincePlan("Appeared", shownTo);
    }
    if (!filled.ok() && !inPlace) {
        folder.reset();
        (void)DeleteFolder(built);
    }
    return filled;
}

// Copies what the folder `source` holds into the folder `built`, which
// stands for `shown` in failures, folder by folder without recursion; each
// folder gets its time and attributes once full.
Status WindowsFileSystem::FillFolder(const std::string& source, const std::string& built,
                                     const std::string& shown, std::vector<Status>* skipped) {
    struct Pending {
        std::string from, to, shownTo;
    };
    std::vector<Pending> todo{{source, built, shown}};
    std::vector<Pending> filled;
    auto failed = [&](Status s) {
        if (!skipped) return s;
        skipped->push_back(std::move(s));
        return Status::Ok();
    };
    // The shown path of an item made beneath the temporary is the copy's.
    auto shownOf = [&](const Pending& p, const std::string& name) {
        return Joined(p.shownTo, name);
    };
    while (!todo.empty()) {
        Pending p = std::move(todo.back());
        todo.pop_back();
        Result<FolderListing> listing = ListFolder(p.from);
        if (!listing.ok()) {
            if (Status s = failed(listing.status.At(p.from)); !s.ok()) return s;
            continue;
        }
        for (const FileItem& f : listing.value.files) {
            Status s = CopyFile(Joined(p.from, f.name), Joined(p.to, f.name), nullptr);
            if (!s.ok()) {
                if (s.path == Joined(p.to, f.name)) s.path = shownOf(p, f.name);
                if (s = failed(std::move(s)); !s.ok()) return s;
            }
        }
        for (auto name = listing.value.folders.rbegin(); name != listing.value.folders.rend();
             ++name) {
            const std::string to = Joined(p.to, *name);
            Result<std::string> made = CreateFolder(to);
            if (!made.ok() && made.status.failure() != Failure::Exists) {
                Status s = made.status;
                s.path = shownOf(p, *name);
                if (s = failed(std::move(s)); !s.ok()) return s;
                continue;
            }
            todo.push_back({Joined(p.from, *name), to, shownOf(p, *name)});
        }
        filled.push_back(std::move(p));
    }
    // Innermost first, since filling a folder moves its time.
    for (auto p = filled.rbegin(); p != filled.rend(); ++p)
        if (Status s = KeepFolderMetadata(p->from, p->to); !s.ok()) {
            s.path = p->shownTo;
            if (s = failed(std::move(s)); !s.ok()) return s;
        }
    return Status::Ok();
}

Status WindowsFileSystem::KeepFolderMetadata(const std::string& source,
                                             const std::string& destination) {
    const std::string shownFrom = WithoutTrailingSeparator(source);
    const std::string shownTo = WithoutTrailingSeparator(destination);
    Result<State::Opened> in = state_->Open(shownFrom, FILE_READ_ATTRIBUTES, FILE_DIRECTORY_FILE);
    if (!in.ok()) return in.status.At(shownFrom);
    Result<BY_HANDLE_FILE_INFORMATION> info = InfoOf(in.value.handle.get(), shownFrom);
    if (!info.ok()) return info.status;
    Result<State::Parent> to = state_->OpenHolder(shownTo, true);
    if (!to.ok()) return to.status.At(shownTo);
    Handle out;
    const NTSTATUS status =
        OpenRelative(to.value.folder.get(), to.value.name,
                     FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, FILE_DIRECTORY_FILE, out);
    if (status < 0) return FromNtStatus(status, shownTo);
    // A folder's read-only attribute tells Explorer to look for its
    // settings, not to keep it from being written: it is carried as is.
    return SetBasics(out.get(), StepsOf(info.value.ftLastWriteTime),
                     info.value.dwFileAttributes & kSettable, shownTo);
}

Status WindowsFileSystem::DeleteFile(const std::string& path) {
    const std::string shown = WithoutTrailingSeparator(path);
    Result<State::Parent> parent = state_->OpenHolder(shown, true);
    if (!parent.ok()) return parent.status.At(shown);
    Handle item;
    const NTSTATUS status =
        OpenRelative(parent.value.folder.get(), parent.value.name,
                     DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, 0, item);
    if (status < 0) return FromNtStatus(status, shown);
    return RemoveOpened(item.get(), parent.value.wide, shown);
}

Status windows::RemoveOpened(HANDLE item, const std::wstring& wide, const std::string& shown) {
    Result<BY_HANDLE_FILE_INFORMATION> info = InfoOf(item, shown);
    if (!info.ok()) return info.status;
    const bool link = ShowsAsLink(item, wide);
    if ((info.value.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !link)
        return Status::FromErrno(EISDIR, shown);
    if (Status s = LinkHeldAsItself(item, link, shown); !s.ok()) return s;
    return RemoveName(item, info.value.dwFileAttributes, shown);
}

Result<std::string> WindowsFileSystem::CreateFolder(const std::string& path) {
    const std::string folder = WithoutTrailingSeparator(path);
    if (folder.empty()) return {Status::FromErrno(ENOENT), {}};
    std::optional<State::Located> at = state_->Locate(folder);
    if (state_->rootsOpen && !at)
        return {Status::AtPath(EACCES, folder,
                               "lies outside the folders this run works in; it was left alone"),
                {}};
    if (!at || at->names.empty()) {
        // A folder the user named (a missing backup folder): made as named,
        // with the folders above it.
        if (PathExists(folder)) return {Status::FromErrno(EEXIST), {}};
        std::wstring wide = WithoutTrailingBackslash(LongPath(folder));
        for (std::size_t cut = wide.find(L'\\', 7);; cut = wide.find(L'\\', cut + 1)) {
            const std::wstring part = wide.substr(0, cut);
            if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
                return {LastError(UsualPath(part)), {}};
            if (cut == std::wstring::npos) break;
        }
        if (at) {
            auto& root = const_cast<State::Root&>(*at->root);
            root.handle = OpenByPath(
                root.wide, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_TRAVERSE, true);
            BY_HANDLE_FILE_INFORMATION info;
            if (!root.handle.ok() || !GetFileInformationByHandle(root.handle.get(), &info))
                return {LastError(folder), {}};
            root.id = IdOf(info);
        }
        return {Status::Ok(), folder};
    }
    // Beneath a root, one name at a time, never through a link.
    if (!at->root->handle.ok()) return {Status::FromErrno(ENOENT), {}};
    Handle current;
    NTSTATUS status = OpenRelative(at->root->handle.get(), L"", FILE_LIST_DIRECTORY | FILE_TRAVERSE,
                                   FILE_DIRECTORY_FILE, current);
    if (status < 0) return {FromNtStatus(status, at->root->path), {}};
    std::wstring wide = at->root->wide;
    bool made = false;
    constexpr ACCESS_MASK kFolder = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_TRAVERSE;
    for (const std::wstring& name : at->names) {
        wide += L'\\' + name;
        Handle next;
        status = OpenRelative(current.get(), name, kFolder, FILE_DIRECTORY_FILE, next);
        if (status < 0 && FromNtStatus(status, folder).failure() == Failure::NotFound) {
            status =
                OpenRelative(current.get(), name, kFolder, FILE_DIRECTORY_FILE, next, FILE_CREATE);
            made = made || status >= 0;
        }
        if (status < 0) {
            const Status s = FromNtStatus(status, folder);
            if (s.failure() != Failure::NotAFolder) return {s, {}};
        }
        if (status < 0 || ShowsAsLink(next.get(), wide))
            return {
                Status::AtPath(ELOOP, folder, "leads through a link or a file; nothing was made"),
                {}};
        current = std::move(next);
    }
    if (!made) return {Status::FromErrno(EEXIST), {}};
    return {Status::Ok(), folder};
}

Status WindowsFileSystem::MoveItem(const std::string& from, const std::string& to) {
    const std::string a = WithoutTrailingSeparator(from), b = WithoutTrailingSeparator(to);
    Result<State::Parent> source = state_->OpenHolder(a, true);
    if (!source.ok()) return source.status.At(a);
    Result<State::Parent> target = state_->OpenHolder(b, true);
    if (!target.ok()) return target.status.At(b);
    Handle item;
    const NTSTATUS status = OpenRelative(source.value.folder.get(), source.value.name,
                                         DELETE | FILE_READ_ATTRIBUTES, 0, item);
    if (status < 0) return FromNtStatus(status, a);
    if (Status s = LinkHeldAsItself(item.get(), ShowsAsLink(item.get(), source.value.wide), a);
        !s.ok())
        return s;
    Status moved =
        NameIn(item.get(), target.value.folder.get(), target.value.name, false, false, b);
    if (moved.ok()) return moved;
    // A name that could not be added is the new place's failure.
    const Failure f = moved.failure();
    moved.path =
        f == Failure::Exists || f == Failure::NoSpace || f == Failure::NameNotTaken ? b : a;
    return moved;
}

Status WindowsFileSystem::HardLink(const std::string& existing, const std::string& link) {
    const std::string a = WithoutTrailingSeparator(existing), b = WithoutTrailingSeparator(link);
    Result<State::Opened> item = state_->Open(a, FILE_READ_ATTRIBUTES, FILE_NON_DIRECTORY_FILE);
    if (!item.ok()) return item.status.At(a);
    if (item.value.link) return Status::FromErrno(EPERM, a);
    Result<State::Parent> target = state_->OpenHolder(b, true);
    if (!target.ok()) return target.status.At(b);
    Status linked = NameIn(item.value.handle.get(), target.value.folder.get(), target.value.name,
                           false, true, b);
    if (!linked.ok() && linked.failure() != Failure::Exists &&
        linked.failure() != Failure::NoSpace && linked.failure() != Failure::TooManyLinks &&
        linked.failure() != Failure::CrossDevice && linked.failure() != Failure::NotSupported)
        linked.path = a;
    return linked;
}

Status WindowsFileSystem::SetAttributes(const std::string& path, const Attributes& wanted, bool) {
    const std::string item = WithoutTrailingSeparator(path);
    if (!state_->Locate(item) && state_->rootsOpen)
        return Status::AtPath(EACCES, item,
                              "lies outside the folders this run works in; it was left alone");
    Result<State::Opened> opened =
        state_->Open(item, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, 0);
    if (!opened.ok()) return opened.status.At(item);
    if (opened.value.link) return Status::FromErrno(EINVAL, item);
    Result<BY_HANDLE_FILE_INFORMATION> info = InfoOf(opened.value.handle.get(), item);
    if (!info.ok()) return info.status;
    // Of the bits, Windows keeps whether the owner may write a file.
    if (info.value.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return Status::Ok();
    const DWORD now = info.value.dwFileAttributes & kSettable;
    const DWORD wantedAttributes =
        (wanted.mode & 0200) ? now & ~FILE_ATTRIBUTE_READONLY : now | FILE_ATTRIBUTE_READONLY;
    if (wantedAttributes == now) return Status::Ok();
    return SetBasics(opened.value.handle.get(), std::nullopt, wantedAttributes, item);
}

Status WindowsFileSystem::SetExtendedAttributes(const std::string& path,
                                                const ExtendedAttributes& wanted) {
    // None of the kinds a run brings over is kept here (see ExtendedAttributesOf).
    if (wanted.items.empty()) return Status::Ok();
    return Status::FromErrno(ENOTSUP, WithoutTrailingSeparator(path));
}

Status WindowsFileSystem::SetFolderTime(const std::string& folder, std::int64_t mtime,
                                        std::int64_t mtimeNanos) {
    const std::string f = WithoutTrailingSeparator(folder);
    Result<State::Opened> opened =
        state_->Open(f, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, FILE_DIRECTORY_FILE);
    if (!opened.ok()) return opened.status.At(f);
    if (opened.value.link) return ThroughLink(f);
    return SetBasics(opened.value.handle.get(), StepsFrom(mtime, mtimeNanos), std::nullopt, f);
}

}  // namespace twinmere
