// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/windows_state.h"

#include <algorithm>
#include <cerrno>

#include "model/path_names.h"
#include "platform/windows_paths.h"

namespace twinmere {

using namespace windows;

// Returns nullopt when the roots are not open. Otherwise it checks each root in order and takes
// the first whose wide form is a case-insensitive prefix of the path's long form, with any
// trailing backslash removed.
std::optional<WindowsFileSystem::State::Located> WindowsFileSystem::State::Locate(
    const std::string& path) const {
    if (!rootsOpen) return std::nullopt;
    const std::wstring wide = WithoutTrailingBackslash(LongPath(path));
    for (const Root& r : roots) {
        const std::size_t n = r.wide.size();
        if (wide.size() < n || CompareStringOrdinal(wide.data(), static_cast<int>(n), r.wide.data(),
                                                    static_cast<int>(n), TRUE) != CSTR_EQUAL)
            continue;
        // The match must end where a name ends. Without this check, a root wide R would also claim
        // R + "x\y". The check is skipped when the root already ends in a backslash, as a drive
        // root does.
        if (wide.size() > n && wide[n] != L'\\' && r.wide.back() != L'\\') continue;
        Located at{&r, {}};
        std::size_t start = n;
        // Runs of backslashes are skipped, so no empty name is ever pushed. For example, R +
        // "\a\\b" gives the names "a" and "b". R itself gives no names.
        while (start < wide.size()) {
            if (wide[start] == L'\\') {
                ++start;
                continue;
            }
            const std::size_t end = std::min(wide.find(L'\\', start), wide.size());
            at.names.push_back(wide.substr(start, end - start));
            start = end;
        }
        return at;
    }
    return std::nullopt;
}

// Holds heldMutex throughout. The held folder matches only if it has the same Root pointer,
// exactly `depth` names, and each name equals the path's name when compared case-insensitively.
WindowsFileSystem::State::Handle WindowsFileSystem::State::FromHeld(const Located& at,
                                                                    std::size_t depth,
                                                                    std::wstring& wide) const {
    std::lock_guard<std::mutex> lock(heldMutex);
    if (!held.handle.ok() || held.root != at.root || held.names.size() != depth) return {};
    for (std::size_t i = 0; i < depth; ++i) {
        const std::wstring& a = held.names[i];
        const std::wstring& b = at.names[i];
        if (CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                 static_cast<int>(b.size()), TRUE) != CSTR_EQUAL)
            return {};
    }
    // Returns a duplicate, so the caller owns and closes its own handle while the held one stays
    // open. If the duplicate fails, the result is empty, exactly as on a mismatch.
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), held.handle.get(), GetCurrentProcess(), &copy, 0,
                         FALSE, DUPLICATE_SAME_ACCESS))
        return {};
    // `wide` is written only on success. On an empty result, Walk sets it from the root itself.
    wide = held.wide;
    return Handle(copy);
}

Result<WindowsFileSystem::State::Handle> WindowsFileSystem::State::Walk(const Located& at,
                                                                        std::size_t depth,
                                                                        std::wstring& wide) const {
    if (Handle held = FromHeld(at, depth, wide); held.ok()) return {Status::Ok(), std::move(held)};
    wide = at.root->wide;
    // A root whose folder did not exist has no handle, and anything beneath it is reported as
    // missing at the root's path.
    if (!at.root->handle.ok()) return {Status::FromErrno(ENOENT, at.root->path), {}};
    Handle folder;
    // The root's own handle stays the root's: the walk starts from a handle
    // of its own on the same folder.
    NTSTATUS status = OpenRelative(at.root->handle.get(), L"",
                                   FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_TRAVERSE,
                                   FILE_DIRECTORY_FILE, folder);
    if (status < 0) return {FromNtStatus(status, at.root->path), {}};
    std::string shown = at.root->path;
    // Each name is opened as a folder relative to the previous handle. `shown` and `wide` grow one
    // name at a time, so a failure names the folder that was being opened. With depth 0 the result
    // is a fresh handle on the root.
    for (std::size_t i = 0; i < depth; ++i) {
        shown += kNativeSeparator + NarrowName(at.names[i]);
        wide += L'\\' + at.names[i];
        Handle next;
        status = OpenRelative(folder.get(), at.names[i],
                              FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_TRAVERSE,
                              FILE_DIRECTORY_FILE, next);
        if (status < 0) return {FromNtStatus(status, shown), {}};
        // A link at any step ends the walk, so it never leaves the root by way of a link.
        if (ShowsAsLink(next.get(), wide)) return {ThroughLink(shown), {}};
        folder = std::move(next);
    }
    return {Status::Ok(), std::move(folder)};
}

Result<WindowsFileSystem::State::Opened> WindowsFileSystem::State::Open(const std::string& path,
                                                                        ACCESS_MASK access,
                                                                        ULONG options) const {
    const std::optional<Located> at = Locate(path);
    // Outside every open root, or whenever the roots are not open, the item is opened by its full
    // long path, and its link flag comes from ShowsAsLink.
    if (!at) {
        const std::wstring wide = LongPath(path);
        Handle h = OpenByPath(wide, access, false);
        if (!h.ok()) return {LastError(path), {}};
        const bool link = ShowsAsLink(h.get(), wide);
        return {Status::Ok(), {std::move(h), link}};
    }
    if (at->names.empty()) {
        // The root itself, as the user named it.
        if (!at->root->handle.ok()) return {Status::FromErrno(ENOENT, path), {}};
        Handle h;
        const NTSTATUS status = OpenRelative(at->root->handle.get(), L"", access, options, h);
        if (status < 0) return {FromNtStatus(status, path), {}};
        return {Status::Ok(), {std::move(h), false}};
    }
    std::wstring wide;
    // The walk covers all names but the last. The last one is opened with the caller's access and
    // options, so a link there is opened as itself and only reported through `link`.
    Result<Handle> folder = Walk(*at, at->names.size() - 1, wide);
    if (!folder.ok()) return {folder.status, {}};
    Handle item;
    const NTSTATUS status =
        OpenRelative(folder.value.get(), at->names.back(), access, options, item);
    if (status < 0) return {FromNtStatus(status, path), {}};
    // `wide` is completed only after the open, because ShowsAsLink needs the item's full path.
    wide += L'\\' + at->names.back();
    const bool link = ShowsAsLink(item.get(), wide);
    return {Status::Ok(), {std::move(item), link}};
}

Result<WindowsFileSystem::State::Parent> WindowsFileSystem::State::OpenHolder(
    const std::string& path, bool writing) const {
    const std::string p = WithoutTrailingSeparator(path);
    const std::optional<Located> at = Locate(p);
    // Both refusals happen before anything is opened.
    if (writing && rootsOpen && !at)
        return {Status::AtPath(EACCES, p,
                               "lies outside the folders this run works in; it was left alone"),
                {}};
    if (at && at->names.empty() && writing)
        return {
            Status::AtPath(EPERM, p, "is a folder this run works in as a whole; it was left alone"),
            {}};
    Parent parent;
    // Beneath a root, the holder is reached by the walk, so a link on the way to it is refused.
    if (at && !at->names.empty()) {
        Result<Handle> folder = Walk(*at, at->names.size() - 1, parent.wide);
        if (!folder.ok()) return {folder.status, {}};
        parent.folder = std::move(folder.value);
        parent.name = at->names.back();
        parent.wide += L'\\' + parent.name;
        return {Status::Ok(), std::move(parent)};
    }
    // No roots are open (or a root itself is only read): the plain path.
    const std::string holding = twinmere::ParentOf(p);
    parent.folder = OpenByPath(LongPath(holding),
                               FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_TRAVERSE, true);
    if (!parent.folder.ok()) return {LastError(holding), {}};
    parent.name = WideName(GetFileName(p));
    parent.wide = LongPath(p);
    return {Status::Ok(), std::move(parent)};
}

// Volumes are cached by serial under volumesMutex, and each is described once, by the first
// caller's handle and path. A copy is returned.
WindowsFileSystem::State::Volume WindowsFileSystem::State::VolumeOf(HANDLE h, DWORD serial,
                                                                    const std::wstring& wide) {
    std::lock_guard<std::mutex> lock(volumesMutex);
    for (const Volume& v : volumes)
        if (v.serial == serial) return v;
    wchar_t name[MAX_PATH + 1] = {};
    // If this call fails, `name` stays empty, so `fat` comes out false.
    GetVolumeInformationByHandleW(h, nullptr, 0, nullptr, nullptr, nullptr, name, MAX_PATH + 1);
    const std::wstring fileSystem = name;
    // A share is recognised by the long UNC prefix. Otherwise characters 4 to 6 are taken as the
    // drive: "\\?\C:\x" gives "C:\", whose drive type is then checked.
    const bool remote =
        wide.rfind(L"\\\\?\\UNC\\", 0) == 0 ||
        (wide.size() >= 7 && GetDriveTypeW(wide.substr(4, 3).c_str()) == DRIVE_REMOTE);
    volumes.push_back({serial, fileSystem == L"FAT" || fileSystem == L"FAT32", remote});
    return volumes.back();
}

}  // namespace twinmere
