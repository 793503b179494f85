// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Handles and the calls on them that the Windows file system is made of:
// items opened from their folder's handle as themselves, renamed, linked,
// deleted and stamped through the handle, so that no path is looked up
// again between looking at an item and acting on it. Built on Windows only.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winternl.h>
// The seam's own names, not the system's.
#undef CopyFile
#undef DeleteFile

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/disk_items.h"
#include "engine/status.h"

namespace twinmere::windows {

class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    Handle(Handle&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
    Handle& operator=(Handle&& o) noexcept {
        if (this != &o) {
            reset();
            h_ = std::exchange(o.h_, nullptr);
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }
    void reset() {
        if (h_) CloseHandle(h_);
        h_ = nullptr;
    }
    HANDLE get() const { return h_; }
    bool ok() const { return h_ != nullptr; }

private:
    HANDLE h_ = nullptr;
};

inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Reparse points that stand for another place (junctions, symbolic links,
// mount points, WSL's links) are links to the engine: named, never entered.
// A tag the system does not tell (Wine reports none) counts as one too;
// the others (cloud placeholders, deduplicated or compressed files) hold
// their own data and are the files or folders they look like.
bool IsLinkLike(DWORD attributes, DWORD tag);
// Windows' times count 100-nanosecond steps from 1601.
void SplitTime(std::int64_t steps, std::int64_t& seconds, std::int64_t& nanos);
std::int64_t StepsOf(FILETIME t);
std::int64_t StepsFrom(std::int64_t seconds, std::int64_t nanos);
// Windows keeps one read-only attribute, not permission bits: what a copy
// onto a disk with bits would be given.
Attributes AttributesOf(DWORD attributes);

Status LastError(const std::string& path);
Status FromNtStatus(NTSTATUS status, const std::string& path);
Status ThroughLink(const std::string& shown);

// Opens `name` in the open folder `parent` as itself (a reparse point is not
// followed), or the folder itself for an empty name. `disposition` is
// FILE_OPEN, or FILE_CREATE to make a new item that nothing stands in for.
NTSTATUS OpenRelative(HANDLE parent, std::wstring_view name, ACCESS_MASK access, ULONG options,
                      Handle& out, ULONG disposition = FILE_OPEN, ULONG attributes = 0);
Handle OpenByPath(const std::wstring& wide, DWORD access, bool followLinks);
DWORD ReparseTagOf(HANDLE h, DWORD attributes);
// Whether the item opened as itself at `wide` is a link (see the .cpp file).
bool ShowsAsLink(HANDLE h, const std::wstring& wide);
FolderPlace::Id IdOf(const BY_HANDLE_FILE_INFORMATION& info);
// The folders and files of the open folder `dir` (named `path` in
// failures), each list in byte order of names: a folder that is a link is
// listed as a link among the files.
Status ReadEntriesOf(HANDLE dir, const std::string& path, FolderListing& listing);
// Removes the opened item at `wide` (named `shown`), a file or a link, never
// a folder: a read-only file goes without losing the attribute for its
// other names.
Status RemoveOpened(HANDLE item, const std::wstring& wide, const std::string& shown);
// What an opened item is, from what its handle tells and whether it is a link.
ItemState StateOfInfo(const BY_HANDLE_FILE_INFORMATION& info, bool link);
std::wstring WithoutTrailingBackslash(std::wstring wide);

// Gives the opened item the name `name` in the open folder `folder`:
// renamed, or (link) a further name of the same file. Nothing standing
// there is replaced unless `replace`.
Status NameIn(HANDLE item, HANDLE folder, std::wstring_view name, bool replace, bool link,
              const std::string& shown);
// Marks the opened item to be removed when its last handle closes, or
// clears the mark.
Status MarkForRemoval(HANDLE item, bool remove, const std::string& shown);
// Sets the item's modification time and attributes; nullopt keeps either.
Status SetBasics(HANDLE item, std::optional<std::int64_t> writeSteps,
                 std::optional<DWORD> attributes, const std::string& shown);

}  // namespace twinmere::windows
