// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/program_paths.h"

#include <windows.h>

#include <cerrno>
#include <cwchar>

#include "model/path_names.h"
#include "platform/windows_paths.h"

namespace twinmere {

using windows::LongPath;
using windows::NarrowName;
using windows::UsualPath;

bool SettleHomeFolder() {
    return true;
}

namespace {

// %LOCALAPPDATA%, the per-user data folder that stays on this machine.
std::string LocalDataFolder() {
    const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
    return local && *local ? NarrowName(local) : std::string();
}

// Whether files can be made in `folder`: a file is made there and vanishes
// as its handle closes. Asking for the folder's access rights would not do:
// a folder the user may write in can still be on a read-only disk.
bool TakesFiles(const std::string& folder) {
    const std::wstring probe = LongPath(WithTrailingSeparator(folder) + ".twinmere-probe.tmp");
    const HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

// Whether the log can be appended to where it stands.
bool Appendable(const std::string& log) {
    const HANDLE h = CreateFileW(LongPath(log).c_str(), FILE_APPEND_DATA,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

// Makes the folder and every missing folder above it.
void MakeFolders(const std::string& folder) {
    const std::wstring wide = LongPath(folder);
    // Past \\?\ and the drive (C:\) or the share (UNC\server\share\).
    std::size_t from = 4;
    if (wide.compare(4, 4, L"UNC\\") == 0) {
        from = wide.find(L'\\', 8);
        from = from == std::wstring::npos ? wide.size() : wide.find(L'\\', from + 1);
    } else {
        from = wide.find(L'\\', 4);
    }
    for (std::size_t at = from; at != std::wstring::npos && at < wide.size();
         at = wide.find(L'\\', at + 1))
        (void)CreateDirectoryW(wide.substr(0, at).c_str(), nullptr);
    (void)CreateDirectoryW(wide.c_str(), nullptr);  // what exists already stays
}

}  // namespace

std::string DefaultLogFilePath() {
    const std::string program = ProgramFolder();
    if (!program.empty()) {
        const std::string beside = WithTrailingSeparator(program) + "Twinmere.log";
        if (GetFileAttributesW(LongPath(beside).c_str()) != INVALID_FILE_ATTRIBUTES
                ? Appendable(beside)
                : TakesFiles(program))
            return beside;
    }
    return WithTrailingSeparator(LocalDataFolder()) + "Twinmere\\Twinmere.log";
}

std::vector<std::string> EarlierLogFilePaths() {
    return {};  // no earlier version ran on Windows
}

std::string PrepareLogFile() {
    const std::string log = DefaultLogFilePath();
    MakeFolders(ParentOf(log));
    return log;
}

std::string RunWorkFolder() {
    return WithTrailingSeparator(LocalDataFolder()) + "Twinmere\\Twinmere\\runs";
}

std::string CurrentFolder() {
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    if (size == 0) {
        errno = windows::ErrnoOf(GetLastError());
        return {};
    }
    std::wstring current(size, L'\0');
    const DWORD n = GetCurrentDirectoryW(size, current.data());
    if (n == 0 || n >= size) return {};
    current.resize(n);
    return UsualPath(current);
}

std::string ProgramFolder() {
    std::wstring program(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
        if (n == 0) return {};
        if (n < program.size()) {
            program.resize(n);
            return ParentOf(UsualPath(program));
        }
        program.resize(program.size() * 2);  // cut short: a longer path
    }
}

}  // namespace twinmere
