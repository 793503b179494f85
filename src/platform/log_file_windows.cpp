// SPDX-License-Identifier: GPL-3.0-or-later
// The log file on Windows, without Qt: the same records, pending files and
// journals as elsewhere. A lock is a byte range far past any log's end,
// taken with LockFileEx: Windows' locks bind every program, so one over the
// text would keep Notepad from reading the log while a run writes it.

#include "platform/log_file.h"
#include "platform/log_file_io.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <vector>

#include "model/path_names.h"
#include "platform/run_needs.h"
#include "platform/windows_paths.h"

namespace twinmere {

using windows::FromWindowsError;
using windows::LongPath;
using windows::NarrowName;

namespace {

constexpr std::string_view kPendingSuffix = ".pending";
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE AsHandle(std::intptr_t file) {
    return reinterpret_cast<HANDLE>(file);
}
std::intptr_t AsFile(HANDLE h) {
    return reinterpret_cast<std::intptr_t>(h);
}

Status LastError(const std::string& path) {
    return FromWindowsError(GetLastError(), path);
}

// The one byte that stands for a file's lock, where no text ever reaches.
OVERLAPPED LockPlace() {
    OVERLAPPED at{};
    at.Offset = 0xFFFFFFFE;
    at.OffsetHigh = 0x7FFFFFFF;
    return at;
}

bool TryLock(HANDLE file) {
    OVERLAPPED at = LockPlace();
    return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
}

// Lets go of the lock at once: Windows releases one left at closing only
// when it gets to it, and the next run may be waiting for it.
void CloseLocked(HANDLE file) {
    OVERLAPPED at = LockPlace();
    UnlockFileEx(file, 0, 1, 0, &at);
    CloseHandle(file);
}

Status WriteAll(HANDLE file, std::string_view text, const std::string& path) {
    while (!text.empty()) {
        DWORD wrote = 0;
        const DWORD part = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 30));
        if (!WriteFile(file, text.data(), part, &wrote, nullptr)) return LastError(path);
        text.remove_prefix(wrote);
    }
    return Status::Ok();
}

std::string ReadAll(HANDLE file) {
    std::string text;
    char buffer[65536];
    LARGE_INTEGER start{};
    SetFilePointerEx(file, start, nullptr, FILE_BEGIN);
    for (DWORD got = 0; ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0;)
        text.append(buffer, got);
    return text;
}

// Opens a file for appending (FILE_APPEND_DATA: every write lands at its
// end), made when missing; anything but a regular file is refused.
HANDLE OpenForAppending(const std::string& path, DWORD disposition, Status& status) {
    HANDLE h = CreateFileW(LongPath(path).c_str(),
                           FILE_APPEND_DATA | FILE_READ_DATA | FILE_READ_ATTRIBUTES | DELETE,
                           kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        status = LastError(path);
        return h;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(h);
        status = Status::Error(EINVAL, "The log is not a regular file").At(path);
        return INVALID_HANDLE_VALUE;
    }
    status = Status::Ok();
    return h;
}

// The names in a folder that end in `suffix` and start with `prefix`, as paths.
std::vector<std::string> FilesIn(const std::string& folder, std::string_view prefix,
                                 std::string_view suffix) {
    std::vector<std::string> found;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileExW((LongPath(folder) + L"\\*").c_str(), FindExInfoBasic, &entry,
                                     FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return found;
    do {
        const std::string name = NarrowName(entry.cFileName);
        if (name.starts_with(prefix) && name.ends_with(suffix) &&
            !(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            found.push_back(folder + "\\" + name);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return found;
}

void RemoveFile(const std::string& path) {
    DeleteFileW(LongPath(path).c_str());
}

// Adds to the log (whose lock the caller holds) every pending record that a
// run no longer running left beside it, and removes those files.
void AdoptPendingRecords(HANDLE log, const std::string& logPath) {
    for (const std::string& path :
         FilesIn(FolderHolding(logPath), GetFileName(logPath) + ".", kPendingSuffix)) {
        Status opened;
        HANDLE h = OpenForAppending(path, OPEN_EXISTING, opened);
        if (h == INVALID_HANDLE_VALUE) continue;
        // Its owner holds the lock while it runs; taking it means the owner is gone.
        const bool adopted = TryLock(h) && WriteAll(log, ReadAll(h), logPath).ok();
        CloseLocked(h);
        if (adopted) RemoveFile(path);
    }
}

}  // namespace

std::string LocalDateTimeText() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t date[128] = {}, time[128] = {};
    GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &now, nullptr, date, 128, nullptr);
    GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &now, nullptr, time, 128);
    return NarrowName(date) + " " + NarrowName(time);
}

FileLogSink::FileLogSink(std::string path) : path_(std::move(path)) {}

FileLogSink::~FileLogSink() {
    // Only a record left unfinished (an exception on the way out) is ended
    // here: one that cannot be added to the log now stays beside it.
    if (log_ != -1 || pending_ != -1) static_cast<void>(FinishRecord());
}

void FileLogSink::CloseAll() {
    if (log_ != -1) CloseLocked(AsHandle(log_));
    if (pending_ != -1) CloseLocked(AsHandle(pending_));
    log_ = pending_ = -1;
}

Status FileLogSink::StartRecord(const std::string& header) {
    Status s;
    HANDLE log = OpenForAppending(path_, OPEN_ALWAYS, s);
    if (!s.ok()) return s;
    log_ = AsFile(log);
    if (TryLock(log)) {
        AdoptPendingRecords(log, path_);
    } else {
        // Another run is writing its record: ours waits in a file of its own.
        std::random_device random;
        for (int tries = 0; pending_ == -1 && tries < 16; ++tries) {
            pendingPath_ = path_ + "." + std::to_string(GetCurrentProcessId()) + "-" +
                           std::to_string(random()) + std::string(kPendingSuffix);
            HANDLE pending = OpenForAppending(pendingPath_, CREATE_NEW, s);
            if (pending != INVALID_HANDLE_VALUE) pending_ = AsFile(pending);
        }
        if (pending_ == -1 || !TryLock(AsHandle(pending_))) {
            s = pending_ == -1 ? s : LastError(pendingPath_);
            CloseAll();
            return s;
        }
    }
    return Write("\r\n" + header + "\r\n");
}

Status FileLogSink::AppendLine(const std::string& line) {
    return Write(line + "\r\n");
}

Status FileLogSink::Write(const std::string& text) {
    const std::intptr_t file = pending_ != -1 ? pending_ : log_;
    if (file == -1) return Status::FromErrno(EBADF, path_);
    return WriteAll(AsHandle(file), text, pending_ != -1 ? pendingPath_ : path_);
}

Status FileLogSink::FinishRecord() {
    Status s;
    if (pending_ != -1 && log_ != -1 && TryLock(AsHandle(log_))) {
        s = WriteAll(AsHandle(log_), ReadAll(AsHandle(pending_)), path_);
        if (s.ok()) {
            CloseLocked(AsHandle(pending_));
            pending_ = -1;
            RemoveFile(pendingPath_);
        }
    } else if (log_ != -1 && pending_ == -1) {
        AdoptPendingRecords(AsHandle(log_), path_);
    }
    CloseAll();  // closing the log releases its lock
    return s;
}

namespace log_io {

// The journal files beside a log, newest first (the time leads each name).
std::vector<std::string> JournalFiles(const std::string& logPath) {
    std::vector<std::string> files = FilesIn(JournalFolderFor(logPath), "", ".journal");
    std::sort(files.rbegin(), files.rend());
    return files;
}

std::string ReadFileText(const std::string& path, std::size_t most) {
    HANDLE h = CreateFileW(LongPath(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    std::string text;
    char buffer[65536];
    for (DWORD got = 0;
         text.size() < most && ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0;)
        text.append(buffer, got);
    CloseHandle(h);
    return text;
}

}  // namespace log_io

FileJournalSink::~FileJournalSink() {
    if (fd_ != -1) CloseHandle(AsHandle(fd_));
}

Status FileJournalSink::Start() {
    const std::string dir = JournalFolderFor(logPath_);
    if (!CreateDirectoryW(LongPath(dir).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return LastError(dir);
    const std::vector<std::string> old = log_io::JournalFiles(logPath_);
    for (std::size_t i = kJournalsKept; i < old.size(); ++i)
        RemoveFile(old[i]);
    SYSTEMTIME now;
    GetLocalTime(&now);
    char name[64];
    std::snprintf(name, sizeof name, "%04u%02u%02u-%02u%02u%02u-%lu", now.wYear, now.wMonth,
                  now.wDay, now.wHour, now.wMinute, now.wSecond, GetCurrentProcessId());
    for (int n = 0; fd_ == -1 && n < 100; ++n) {
        path_ = dir + "\\" + name + (n ? "-" + std::to_string(n) : "") + ".journal";
        Status s;
        HANDLE h = OpenForAppending(path_, CREATE_NEW, s);
        if (h != INVALID_HANDLE_VALUE)
            fd_ = AsFile(h);
        else if (s.failure() != Failure::Exists)
            return s;
    }
    return fd_ != -1 ? Status::Ok() : Status::FromErrno(EEXIST, path_);
}

Status FileJournalSink::Append(const std::string& line) {
    if (fd_ == -1) return Status::FromErrno(EBADF, path_);
    return WriteAll(AsHandle(fd_), line + "\n", path_);
}

Status FileJournalSink::Finish() {
    if (fd_ == -1) return Status::Ok();
    const bool closed = CloseHandle(AsHandle(fd_));
    fd_ = -1;
    return closed ? Status::Ok() : LastError(path_);
}

Status CheckLogPath(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(LongPath(path).c_str());
    Status log;
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        log = error == ERROR_FILE_NOT_FOUND ? FolderTakesFiles(FolderHolding(path))
                                            : FromWindowsError(error, path);
    } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        log = Status::Error(EINVAL, "The log is not a regular file").At(path);
    } else if (attributes & FILE_ATTRIBUTE_READONLY) {
        log = Status::FromErrno(EACCES, path);
    }
    if (!log.ok()) return log.Doing("appending to the log");
    const std::string journals = JournalFolderFor(path);
    if (GetFileAttributesW(LongPath(journals).c_str()) != INVALID_FILE_ATTRIBUTES)
        return FolderTakesFiles(journals).Doing("keeping the run's journal beside the log");
    return Status::Ok();
}

}  // namespace twinmere
