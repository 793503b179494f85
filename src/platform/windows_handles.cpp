// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/windows_handles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/windows_paths.h"

namespace twinmere::windows {

namespace {

// 100-nanosecond steps from 1601, Windows' epoch, to 1970.
constexpr std::int64_t kEpochSteps = 116444736000000000LL;

}  // namespace

// A reparse point counts as a link when its tag is zero, which is how an unreported tag arrives
// here, or when the tag has bit 0x20000000 set; any other tag, or no reparse attribute at all,
// gives false.
bool IsLinkLike(DWORD attributes, DWORD tag) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && (tag == 0 || (tag & 0x20000000) != 0);
}

void SplitTime(std::int64_t steps, std::int64_t& seconds, std::int64_t& nanos) {
    const std::int64_t t = steps - kEpochSteps;
    seconds = t / 10000000;
    std::int64_t rest = t % 10000000;
    if (rest < 0) rest += 10000000, --seconds;
    nanos = rest * 100;
}

// Nanos below a whole step are dropped: 1 second and 1999 nanos give 10000019 steps past 1970.
std::int64_t StepsFrom(std::int64_t seconds, std::int64_t nanos) {
    return seconds * 10000000 + nanos / 100 + kEpochSteps;
}

std::int64_t StepsOf(FILETIME t) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) |
                                     t.dwLowDateTime);
}

// A folder gets 0755 even when it is read-only; a read-only file gets 0444 and any other file
// 0644. The two further fields are zero.
Attributes AttributesOf(DWORD attributes) {
    const bool folder = attributes & FILE_ATTRIBUTE_DIRECTORY;
    const bool readOnly = attributes & FILE_ATTRIBUTE_READONLY;
    return Attributes{folder ? 0755u : readOnly ? 0444u : 0644u, 0, 0};
}

// Must be called straight after the failing call, before anything else can overwrite the thread's
// last error.
Status LastError(const std::string& path) {
    return FromWindowsError(GetLastError(), path);
}

Status FromNtStatus(NTSTATUS status, const std::string& path) {
    return FromWindowsError(RtlNtStatusToDosError(status), path);
}

Status ThroughLink(const std::string& shown) {
    return Status::AtPath(ELOOP, shown,
                          "leads through a link; it was not followed and nothing there was "
                          "touched");
}

// The name goes by its length in bytes with no terminator, so any slice works.
// FILE_OPEN_REPARSE_POINT opens a reparse point as itself, and synchronous I/O on the handle needs
// SYNCHRONIZE. `out` changes only on success.
NTSTATUS OpenRelative(HANDLE parent, std::wstring_view name, ACCESS_MASK access, ULONG options,
                      Handle& out, ULONG disposition, ULONG attributes) {
    UNICODE_STRING text;
    text.Buffer = const_cast<wchar_t*>(name.data());
    text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    text.MaximumLength = text.Length;
    OBJECT_ATTRIBUTES object;
    InitializeObjectAttributes(&object, &text, OBJ_CASE_INSENSITIVE, parent, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE h = nullptr;
    const NTSTATUS status = NtCreateFile(
        &h, access | SYNCHRONIZE, &object, &io, nullptr, attributes, kShareAll, disposition,
        options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT, nullptr, 0);
    if (status >= 0) out = Handle(h);
    return status;
}

// CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS. A failed open gives an empty
// Handle, because INVALID_HANDLE_VALUE becomes null, and leaves the cause in GetLastError.
Handle OpenByPath(const std::wstring& wide, DWORD access, bool followLinks) {
    const DWORD flags =
        FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    return Handle(
        CreateFileW(wide.c_str(), access, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr));
}

// Also returns zero when the query fails; IsLinkLike then treats the item, being a reparse point,
// as a link.
DWORD ReparseTagOf(HANDLE h, DWORD attributes) {
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return 0;
    FILE_ATTRIBUTE_TAG_INFO tag{};
    return GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) ? tag.ReparseTag
                                                                                   : 0;
}

// Its handle tells
// on Windows; Wine opens a link of its host's as the folder it leads to,
// and only the item's entry in its folder tells, so that is asked too.
bool ShowsAsLink(HANDLE h, const std::wstring& wide) {
    // The handle's own attributes and tag decide first; the folder entry is read by path only when
    // they show no link.
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(h, &info) &&
        IsLinkLike(info.dwFileAttributes, ReparseTagOf(h, info.dwFileAttributes)))
        return true;
    // Passing tag 0 makes any reparse point in the entry count; a failed lookup counts as no link.
    const DWORD entry = GetFileAttributesW(wide.c_str());
    return entry != INVALID_FILE_ATTRIBUTES && IsLinkLike(entry, 0);
}

FolderPlace::Id IdOf(const BY_HANDLE_FILE_INFORMATION& info) {
    return {info.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

std::wstring WithoutTrailingBackslash(std::wstring wide) {
    // \\?\C:\ keeps its own: it is the drive's root.
    while (wide.size() > 7 && wide.back() == L'\\')
        wide.pop_back();
    return wide;
}

// A link stays a link even when it leads to a folder; size is set only for plain files.
ItemState StateOfInfo(const BY_HANDLE_FILE_INFORMATION& info, bool link) {
    ItemState st;
    st.kind = link                                                 ? ItemState::Kind::Link
              : (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? ItemState::Kind::Folder
                                                                   : ItemState::Kind::File;
    if (st.kind == ItemState::Kind::File)
        st.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
                                            info.nFileSizeLow);
    SplitTime(StepsOf(info.ftLastWriteTime), st.mtime, st.mtimeNanos);
    st.links = info.nNumberOfLinks;
    st.attributes = AttributesOf(info.dwFileAttributes);
    return st;
}

// The name follows the fixed part in the buffer. FileNameLength is in bytes, and RootDirectory
// makes the name relative to `folder`.
Status NameIn(HANDLE item, HANDLE folder, std::wstring_view name, bool replace, bool link,
              const std::string& shown) {
    // FILE_RENAME_INFORMATION and FILE_LINK_INFORMATION are laid out alike.
    std::vector<char> buffer(sizeof(FILE_RENAME_INFORMATION) + name.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer.data());
    info->ReplaceIfExists = replace;
    info->RootDirectory = folder;
    info->FileNameLength = static_cast<ULONG>(name.size() * sizeof(wchar_t));
    std::memcpy(info->FileName, name.data(), name.size() * sizeof(wchar_t));
    IO_STATUS_BLOCK io{};
    const NTSTATUS status =
        NtSetInformationFile(item, &io, info, static_cast<ULONG>(buffer.size()),
                             link ? FileLinkInformation : FileRenameInformation);
    // Only negative NT statuses are failures; warnings count as Ok.
    return status < 0 ? FromNtStatus(status, shown) : Status::Ok();
}

Status MarkForRemoval(HANDLE item, bool remove, const std::string& shown) {
    // FILE_DISPOSITION_INFO, whose one member the headers' DeleteFile macro renames.
    struct {
        BOOLEAN remove;
    } info{remove};
    return SetFileInformationByHandle(item, FileDispositionInfo, &info, sizeof info)
               ? Status::Ok()
               : LastError(shown);
}

Status SetBasics(HANDLE item, std::optional<std::int64_t> writeSteps,
                 std::optional<DWORD> attributes, const std::string& shown) {
    FILE_BASIC_INFO info{};  // a zero time or attribute set leaves it as it is
    if (writeSteps) info.LastWriteTime.QuadPart = *writeSteps;
    // An empty attribute set becomes FILE_ATTRIBUTE_NORMAL, because zero would mean no change and
    // the old attributes would stay.
    if (attributes) info.FileAttributes = *attributes ? *attributes : FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(item, FileBasicInfo, &info, sizeof info) ? Status::Ok()
                                                                               : LastError(shown);
}

// Records are added to whatever `listing` already holds, and both lists are sorted only after the
// last batch.
Status ReadEntriesOf(HANDLE dir, const std::string& path, FolderListing& listing) {
    // One request returns as many records as fit: a folder of thousands of
    // items is read in a handful of calls.
    alignas(8) static thread_local char buffer[64 * 1024];
    // The restart class rewinds the enumeration for the first batch, so an earlier read on the
    // same handle does not shorten the listing; later batches continue from there.
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    for (;;) {
        // The buffer is thread_local, one per thread instead of on the stack, and aligned so that
        // records are read in place.
        if (!GetFileInformationByHandleEx(dir, kind, buffer, sizeof buffer)) {
            // ERROR_NO_MORE_FILES is the normal end of the listing, not a failure.
            if (GetLastError() == ERROR_NO_MORE_FILES) break;
            return LastError(path);
        }
        kind = FileIdBothDirectoryInfo;
        // Records are chained by NextEntryOffset, which is zero on the last one in the batch.
        for (std::size_t offset = 0;;) {
            const auto* item = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer + offset);
            const std::wstring_view wide(item->FileName, item->FileNameLength / sizeof(wchar_t));
            if (wide != L"." && wide != L"..") {
                // For a reparse point the field of extended-attribute size holds its tag.
                const DWORD attributes = item->FileAttributes;
                const bool link = IsLinkLike(attributes, item->EaSize);
                std::string name = NarrowName(wide);
                if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !link) {
                    listing.folders.push_back(std::move(name));
                } else {
                    FileItem file;
                    file.name = std::move(name);
                    std::int64_t nanos = 0;
                    SplitTime(item->LastWriteTime.QuadPart, file.mtime, nanos);
                    file.mtimeNanos = static_cast<std::int32_t>(nanos);
                    // A link is listed with size zero.
                    file.size = link ? 0 : item->EndOfFile.QuadPart;
                    file.link = link;
                    file.attributes = AttributesOf(attributes);
                    listing.files.push_back(std::move(file));
                }
            }
            if (item->NextEntryOffset == 0) break;
            offset += item->NextEntryOffset;
        }
    }
    // std::string comparison orders UTF-8 names by bytes, which is the order Entries relies on
    // when it merges folders with files.
    std::sort(listing.folders.begin(), listing.folders.end());
    std::sort(listing.files.begin(), listing.files.end(),
              [](const FileItem& a, const FileItem& b) { return a.name < b.name; });
    return Status::Ok();
}

}  // namespace twinmere::windows
