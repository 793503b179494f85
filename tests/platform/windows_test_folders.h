// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Folders and files for the Windows file system's tests, made and read with
// the system's own calls rather than the code under test.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/windows_paths.h"

// After the engine's headers, whose names some of its macros take.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winioctl.h>
#undef DeleteFile
#undef CopyFile

namespace twinmere::windows_testing {

using windows::LongPath;
using windows::NarrowName;
using windows::WideName;

// 2024-03-01 12:00:00 UTC and 1234567 steps of 100 ns past it.
inline constexpr std::int64_t kSeconds = 1709294400;
inline constexpr std::int64_t kSteps = (kSeconds * 10000000 + 116444736000000000LL) + 1234567;

class TempFolder {
public:
    TempFolder() {
        wchar_t base[MAX_PATH + 1];
        GetTempPathW(MAX_PATH + 1, base);
        for (unsigned n = GetTickCount();; ++n) {
            path_ = NarrowName(base) + "twinmere-test-" + std::to_string(n);
            if (CreateDirectoryW(LongPath(path_).c_str(), nullptr)) break;
        }
    }
    ~TempFolder() { RemoveTree(LongPath(path_)); }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

private:
    static void RemoveTree(const std::wstring& wide) {
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) &&
            !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            WIN32_FIND_DATAW found;
            HANDLE h = FindFirstFileW((wide + L"\\*").c_str(), &found);
            if (h != INVALID_HANDLE_VALUE) {
                do {
                    const std::wstring name = found.cFileName;
                    if (name != L"." && name != L"..") RemoveTree(wide + L"\\" + name);
                } while (FindNextFileW(h, &found));
                FindClose(h);
            }
        }
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            RemoveDirectoryW(wide.c_str());
        else
            DeleteFileW(wide.c_str());
    }
    std::string path_;
};

inline void MakeFolder(const std::string& path) {
    ASSERT_TRUE(CreateDirectoryW(LongPath(path).c_str(), nullptr)) << path;
}

inline void WriteFile(const std::string& path, const std::string& content,
                      std::int64_t steps = kSteps) {
    HANDLE h = CreateFileW(LongPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    ::WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    FILETIME t{static_cast<DWORD>(steps), static_cast<DWORD>(steps >> 32)};
    SetFileTime(h, nullptr, nullptr, &t);
    CloseHandle(h);
}

inline std::string ReadFile(const std::string& path) {
    HANDLE h = CreateFileW(LongPath(path).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<none>";
    std::string content(1 << 16, '\0');
    DWORD got = 0;
    ::ReadFile(h, content.data(), static_cast<DWORD>(content.size()), &got, nullptr);
    CloseHandle(h);
    content.resize(got);
    return content;
}

// Every item below root by its path from there: folders as "folder", files
// as their content, read-only ones marked.
inline std::map<std::string, std::string> TreeOf(const std::string& root,
                                                 const std::string& below = "") {
    std::map<std::string, std::string> items;
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW((LongPath(root) + L"\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return items;
    do {
        const std::string name = NarrowName(found.cFileName);
        if (name == "." || name == "..") continue;
        const std::string relative = below + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            items[relative] = "folder";
            items.merge(TreeOf(root + "\\" + name, relative + "\\"));
        } else {
            items[relative] =
                ReadFile(root + "\\" + name) +
                (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY ? " (read-only)" : "");
        }
    } while (FindNextFileW(h, &found));
    FindClose(h);
    return items;
}

inline std::int64_t StepsAt(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(LongPath(path).c_str(), GetFileExInfoStandard, &data)) return -1;
    return (static_cast<std::int64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
           data.ftLastWriteTime.dwLowDateTime;
}

// `tree` holding `link`, a link to the folder `elsewhere` beside it, which
// holds secret.txt: made here as a junction where the system makes them,
// else found where it was made beforehand from outside (Wine makes none, but
// its drive shows a link of the host's as a reparse point). Empty when
// there is neither.
inline std::string TreeWithAFolderLink(const TempFolder& at) {
    MakeFolder(at / "tree");
    MakeFolder(at / "elsewhere");
    WriteFile(at / "elsewhere\\secret.txt", "not the tree's");
    const std::string link = at / "tree\\link";
    MakeFolder(link);
    HANDLE h = CreateFileW(LongPath(link).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    const std::wstring substitute = L"\\??\\" + WideName(at / "elsewhere");
    // A mount point's reparse data: tag, length, then the substitute name's
    // offset and length and the printed name's (empty), and the names.
    std::vector<char> data(8 + 8 + (substitute.size() + 2) * sizeof(wchar_t));
    const auto put16 = [&](std::size_t offset, std::size_t value) {
        data[offset] = static_cast<char>(value & 0xFF);
        data[offset + 1] = static_cast<char>(value >> 8);
    };
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    std::memcpy(data.data(), &tag, 4);
    put16(4, data.size() - 8);
    put16(10, substitute.size() * sizeof(wchar_t));
    put16(12, (substitute.size() + 1) * sizeof(wchar_t));
    std::memcpy(data.data() + 16, substitute.data(), substitute.size() * sizeof(wchar_t));
    DWORD got = 0;
    const bool made = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, data.data(),
                                      static_cast<DWORD>(data.size()), nullptr, 0, &got, nullptr);
    CloseHandle(h);
    if (made) return at.path();
    const char* outside = std::getenv("TWINMERE_FOLDER_LINK");
    if (!outside) return "";
    std::string base = outside;
    std::replace(base.begin(), base.end(), '/', '\\');
    return base;
}

}  // namespace twinmere::windows_testing
