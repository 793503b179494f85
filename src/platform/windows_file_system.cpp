// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/windows_file_system.h"

#include "platform/windows_state.h"

#include <winioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

#include "model/path_names.h"
#include "platform/windows_paths.h"

namespace twinmere {

using namespace windows;

WindowsFileSystem::WindowsFileSystem() : state_(std::make_unique<State>()) {}
WindowsFileSystem::~WindowsFileSystem() = default;

void WindowsFileSystem::SetWarningSink(WarningSink sink) {
    state_->warnings = std::move(sink);
}

Result<ItemState> WindowsFileSystem::StateOf(const std::string& path) {
    Result<State::Opened> opened = state_->Open(path, FILE_READ_ATTRIBUTES, 0);
    if (!opened.ok()) {
        if (opened.status.failure() == Failure::NotFound) return {Status::Ok(), {}};
        return {opened.status, {}};
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(opened.value.handle.get(), &info)) return {LastError(path), {}};
    return {Status::Ok(), StateOfInfo(info, opened.value.link)};
}

bool WindowsFileSystem::FolderExists(const std::string& path) {
    if (path.empty()) return false;
    if (std::optional<State::Located> at = state_->Locate(path); at && !at->names.empty()) {
        Result<ItemState> st = StateOf(path);
        return st.ok() && st.value.kind == ItemState::Kind::Folder;
    }
    // A folder the user named counts as given even when it is a link to one.
    Handle h = OpenByPath(LongPath(path), FILE_READ_ATTRIBUTES, true);
    BY_HANDLE_FILE_INFORMATION info;
    return h.ok() && GetFileInformationByHandle(h.get(), &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

Result<FolderListing> WindowsFileSystem::ListFolder(const std::string& path) {
    constexpr ACCESS_MASK kListing = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES;
    Result<State::Opened> opened = state_->Open(path, kListing, FILE_DIRECTORY_FILE);
    if (!opened.ok()) return {opened.status, {}};
    if (opened.value.link) {
        // Beneath an open root no link is entered; a folder named outside
        // them may be one, and counts as the folder it leads to.
        if (state_->Locate(path)) return {ThroughLink(path), {}};
        opened.value.handle = OpenByPath(LongPath(path), kListing, true);
        if (!opened.value.handle.ok()) return {LastError(path), {}};
    }
    const HANDLE dir = opened.value.handle.get();
    BY_HANDLE_FILE_INFORMATION self;
    if (!GetFileInformationByHandle(dir, &self)) return {LastError(path), {}};

    Result<FolderListing> r;
    FolderListing& listing = r.value;
    if (Status s = ReadEntriesOf(dir, path, listing); !s.ok()) return {s, {}};
    const State::Volume volume = state_->VolumeOf(dir, self.dwVolumeSerialNumber, LongPath(path));
    listing.timeStep = volume.fat ? 2 : 1;
    listing.remote = volume.remote;
    listing.caseBlind = true;  // Windows takes names in any case for one name
    listing.attributes = AttributesOf(self.dwFileAttributes);
    listing.keepsBits = false;
    listing.keepsOwners = false;
    return r;
}

Result<std::string> WindowsFileSystem::CanonicalPath(const std::string& path) {
    std::wstring wide = WithoutTrailingBackslash(LongPath(path));
    std::wstring rest;
    // The part that exists is asked of the system, links followed; what
    // does not exist yet follows it as written.
    for (;;) {
        Handle h = OpenByPath(wide, FILE_READ_ATTRIBUTES, true);
        if (h.ok()) {
            std::vector<wchar_t> final(wide.size() + MAX_PATH);
            DWORD n = GetFinalPathNameByHandleW(h.get(), final.data(),
                                                static_cast<DWORD>(final.size()), 0);
            if (n >= final.size()) {
                final.resize(n + 1);
                n = GetFinalPathNameByHandleW(h.get(), final.data(),
                                              static_cast<DWORD>(final.size()), 0);
            }
            if (n == 0 || n >= final.size()) return {LastError(path), {}};
            std::wstring result(final.data(), n);
            return {Status::Ok(), WithoutTrailingSeparator(UsualPath(result + rest))};
        }
        const std::size_t cut = wide.find_last_of(L'\\');
        if (cut == std::wstring::npos || cut < 7) return {Status::Ok(), UsualPath(wide + rest)};
        rest = wide.substr(cut) + rest;
        wide.resize(cut);
    }
}

Result<FolderPlace> WindowsFileSystem::FolderPlaceOf(const std::string& folder) {
    std::wstring wide = WithoutTrailingBackslash(LongPath(folder));
    Handle h = OpenByPath(wide, FILE_READ_ATTRIBUTES, true);
    BY_HANDLE_FILE_INFORMATION info;
    if (!h.ok() || !GetFileInformationByHandle(h.get(), &info)) return {LastError(folder), {}};
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return {Status::FromErrno(ENOTDIR, folder), {}};
    Result<std::string> real = CanonicalPath(folder);
    if (!real.ok()) return {real.status, {}};
    FolderPlace place;
    place.id = IdOf(info);
    // The folders above, as the system resolves the folder's real path.
    std::wstring above = WithoutTrailingBackslash(LongPath(real.value));
    for (;;) {
        const std::size_t cut = above.find_last_of(L'\\');
        if (cut == std::wstring::npos || cut < 6) break;
        above.resize(cut);
        if (above.size() == 6 && above[5] == L':') above += L'\\';  // \\?\C: is the drive's root
        Handle up = OpenByPath(above, FILE_READ_ATTRIBUTES, true);
        BY_HANDLE_FILE_INFORMATION upInfo;
        if (!up.ok() || !GetFileInformationByHandle(up.get(), &upInfo)) break;
        place.ancestors.push_back(IdOf(upInfo));
        if (above.back() == L'\\') break;
    }
    return {Status::Ok(), std::move(place)};
}

Result<std::string> WindowsFileSystem::ReadLink(const std::string& path) {
    Result<State::Opened> opened = state_->Open(path, FILE_READ_ATTRIBUTES, 0);
    if (!opened.ok()) return {opened.status, {}};
    // The reparse data of a symbolic link or junction: a tag, a length,
    // then the names' offsets and lengths and, for a link, its flags.
    struct LinkData {
        DWORD tag;
        WORD length, reserved;
        WORD substituteOffset, substituteLength, printOffset, printLength;
    };
    alignas(8) char data[MAXIMUM_REPARSE_DATA_BUFFER_SIZE];
    DWORD got = 0;
    if (!DeviceIoControl(opened.value.handle.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, data,
                         sizeof data, &got, nullptr))
        return {LastError(path), {}};
    LinkData head;
    std::memcpy(&head, data, sizeof head);
    std::size_t names = sizeof head;
    if (head.tag == IO_REPARSE_TAG_SYMLINK)
        names += sizeof(ULONG);
    else if (head.tag != IO_REPARSE_TAG_MOUNT_POINT)
        return {Status::FromErrno(EINVAL, path), {}};
    const bool printed = head.printLength > 0;
    const WORD offset = printed ? head.printOffset : head.substituteOffset;
    const WORD length = printed ? head.printLength : head.substituteLength;
    if (names + offset + length > got) return {Status::FromErrno(EINVAL, path), {}};
    std::wstring target(length / sizeof(wchar_t), L'\0');
    std::memcpy(target.data(), data + names + offset, length);
    if (target.rfind(L"\\??\\", 0) == 0) target.erase(0, 4);
    return {Status::Ok(), NarrowName(target)};
}

Result<bool> WindowsFileSystem::SameContent(const std::string& a, const std::string& b) {
    auto openFile = [&](const std::string& path) -> Result<Handle> {
        Result<State::Opened> h = state_->Open(path, FILE_READ_DATA | FILE_READ_ATTRIBUTES,
                                               FILE_NON_DIRECTORY_FILE | FILE_SEQUENTIAL_ONLY);
        if (!h.ok()) return {h.status, {}};
        if (h.value.link) return {Status::FromErrno(EINVAL, path), {}};
        return {Status::Ok(), std::move(h.value.handle)};
    };
    Result<Handle> fa = openFile(a);
    if (!fa.ok()) return {fa.status.At(a), false};
    Result<Handle> fb = openFile(b);
    if (!fb.ok()) return {fb.status.At(b), false};
    constexpr DWORD kChunk = 256 << 10;
    static thread_local std::vector<char> buffer(2 * kChunk);
    for (;;) {
        DWORD na = 0, nb = 0;
        if (!ReadFile(fa.value.get(), buffer.data(), kChunk, &na, nullptr))
            return {LastError(a), false};
        if (!ReadFile(fb.value.get(), buffer.data() + kChunk, kChunk, &nb, nullptr))
            return {LastError(b), false};
        if (na != nb || std::memcmp(buffer.data(), buffer.data() + kChunk, na) != 0)
            return {Status::Ok(), false};
        if (na == 0) return {Status::Ok(), true};
    }
}

Result<ExtendedAttributes> WindowsFileSystem::ExtendedAttributesOf(const std::string&) {
    // None of the kinds a run brings over exists here.
    return {Status::Ok(), {}};
}

Status WindowsFileSystem::OpenRoots(const std::vector<std::string>& roots) {
    CloseRoots();
    std::vector<State::Root> opened;
    for (const std::string& named : roots) {
        State::Root r;
        r.path = WithoutTrailingSeparator(named);
        if (r.path.empty() || std::any_of(opened.begin(), opened.end(),
                                          [&](const State::Root& o) { return o.path == r.path; }))
            continue;
        r.wide = WithoutTrailingBackslash(LongPath(r.path));
        // The folder as the user named it, links in its path followed.
        r.handle =
            OpenByPath(r.wide, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_TRAVERSE, true);
        BY_HANDLE_FILE_INFORMATION info;
        if (r.handle.ok() && GetFileInformationByHandle(r.handle.get(), &info) &&
            (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            r.id = IdOf(info);
        } else {
            const DWORD error = GetLastError();
            if (r.handle.ok() || (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)) {
                if (!r.handle.ok()) return FromWindowsError(error, r.path);
                r.handle.reset();  // no folder: left unopened
            }
        }
        opened.push_back(std::move(r));
    }
    state_->roots = std::move(opened);
    state_->rootsOpen = true;
    return Status::Ok();
}

void WindowsFileSystem::HoldFolder(const std::string& folder) {
    ReleaseFolders();
    if (!state_->rootsOpen) return;
    const std::optional<State::Located> at = state_->Locate(WithoutTrailingSeparator(folder));
    // A root is reached through its own handle anyway.
    if (!at || at->names.empty()) return;
    std::wstring wide;
    Result<Handle> opened = state_->Walk(*at, at->names.size(), wide);
    if (!opened.ok()) return;
    std::lock_guard<std::mutex> lock(state_->heldMutex);
    state_->held = {at->root, at->names, std::move(opened.value), std::move(wide)};
}

void WindowsFileSystem::ReleaseFolders() {
    std::lock_guard<std::mutex> lock(state_->heldMutex);
    state_->held = {};
}

void WindowsFileSystem::CloseRoots() {
    ReleaseFolders();
    state_->locks.clear();
    state_->roots.clear();
    state_->rootsOpen = false;
}

namespace {

// The file whose byte range stands for a folder's lock: one per folder, by
// its volume and number, in a place every user of the machine can write.
// Nothing is written into the folder itself. Held by a handle, a lock goes
// when the handle is closed or the process ends, however it ends.
Result<Handle> OpenLockFile(FolderPlace::Id id) {
    wchar_t base[MAX_PATH + 1] = {};
    DWORD n = GetEnvironmentVariableW(L"ProgramData", base, MAX_PATH + 1);
    if (n == 0 || n > MAX_PATH) n = GetTempPathW(MAX_PATH + 1, base);
    std::wstring folder = std::wstring(base, n);
    if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    folder += L"\\Twinmere";
    CreateDirectoryW(folder.c_str(), nullptr);
    folder += L"\\locks";
    CreateDirectoryW(folder.c_str(), nullptr);
    wchar_t name[64];
    swprintf(name, 64, L"\\%08llx-%016llx.lock", static_cast<unsigned long long>(id.first),
             static_cast<unsigned long long>(id.second));
    const std::wstring path = folder + name;
    Handle h(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.ok()) return {LastError(UsualPath(path)), {}};
    return {Status::Ok(), std::move(h)};
}

// 0 when taken, else the system's error (ERROR_LOCK_VIOLATION: held by another).
DWORD TakeLock(HANDLE file, bool exclusive, bool wait) {
    OVERLAPPED at{};
    const DWORD flags =
        (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    return LockFileEx(file, flags, 0, 1, 0, &at) ? 0 : GetLastError();
}

}  // namespace

// As on the other platforms: each folder of a run exclusively, every folder
// above it shared, so that runs on one folder, or on folders inside each
// other, exclude each other while runs on sibling folders do not.
Status WindowsFileSystem::LockRoot(const std::string& root, bool wait) {
    const std::string p = WithoutTrailingSeparator(root);
    auto it = std::find_if(state_->roots.begin(), state_->roots.end(),
                           [&](const State::Root& r) { return r.path == p; });
    if (it == state_->roots.end())
        return Status::AtPath(EINVAL, p, "is not a folder this run has open");
    if (!it->handle.ok()) return Status::AtPath(ENOENT, p, "does not exist");
    for (const State::Root& r : state_->roots)
        if (r.locked && r.id == it->id) return it->locked = true, Status::Ok();
    Result<Handle> file = OpenLockFile(it->id);
    if (!file.ok()) return file.status;
    if (const DWORD error = TakeLock(file.value.get(), true, wait); error != 0) {
        if (error != ERROR_LOCK_VIOLATION) return FromWindowsError(error, p);
        return Status::AtPath(EBUSY, p,
                              "is in use by another run of Twinmere; this run left it alone");
    }
    state_->locks.push_back(std::move(file.value));
    it->locked = true;
    Result<FolderPlace> place = FolderPlaceOf(p);
    if (!place.ok()) return Status::Ok();  // the folder's own lock still holds
    for (const FolderPlace::Id& up : place.value.ancestors) {
        if (std::any_of(state_->roots.begin(), state_->roots.end(),
                        [&](const State::Root& r) { return r.locked && r.id == up; }))
            continue;
        Result<Handle> above = OpenLockFile(up);
        if (!above.ok()) continue;
        if (TakeLock(above.value.get(), false, wait) == ERROR_LOCK_VIOLATION)
            return Status::AtPath(EBUSY, p,
                                  "lies inside a folder which another run of Twinmere is using; "
                                  "this run left it alone");
        state_->locks.push_back(std::move(above.value));
    }
    return Status::Ok();
}

Status WindowsFileSystem::RemoveLeftovers() {
    return Status::Ok();  // nothing here makes temporaries yet, so none are left
}

namespace {

std::int64_t SystemTimeSteps() {
    FILETIME t{};
    GetSystemTimeAsFileTime(&t);
    return StepsOf(t);
}

}  // namespace

// NTFS and FAT stamp a change from the system time, which moves on at each
// clock interrupt (every 15.6 ms by default) to the moment of the interrupt:
// every stamp handed out so far is at most its reading, and once it has
// moved past that, none handed out later can be earlier.
ChangeStamp WindowsFileSystem::ChangesCountFromNow() {
    std::int64_t seconds = 0, nanos = 0;
    SplitTime(SystemTimeSteps() + 1, seconds, nanos);
    return {seconds, static_cast<std::int32_t>(nanos)};
}

void WindowsFileSystem::AwaitChangeStamp(const ChangeStamp& moment) {
    // A clock set back meanwhile is not waited for: a few ticks at most.
    const std::int64_t steps = StepsFrom(moment.seconds, moment.nanos);
    const ULONGLONG until = GetTickCount64() + 100;
    while (SystemTimeSteps() < steps && GetTickCount64() < until)
        Sleep(1);
}

}  // namespace twinmere
