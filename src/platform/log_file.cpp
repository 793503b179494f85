// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/log_file.h"
#include "platform/log_file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <random>
#include <vector>

#include "model/path_names.h"
#include "platform/run_needs.h"

namespace twinmere {

std::string LocalDateTimeText() {
    const QLocale locale = QLocale::system();
    const QDateTime now = QDateTime::currentDateTime();
    // The long time format without its time-zone part, as a clock shows it.
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    timeFormat.remove(QRegularExpression("\\s*\\bt+\\b\\s*"));
    const QString text = locale.toString(now.date(), QLocale::ShortFormat) + " " +
                         locale.toString(now.time(), timeFormat.trimmed());
    return text.toStdString();
}

namespace {

constexpr std::string_view kPendingSuffix = ".pending";

Status WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return Status::FromErrno(errno);
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return Status::Ok();
}

std::string ReadAll(int fd) {
    std::string text;
    char buffer[65536];
    ::lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

std::string FolderOf(const std::string& path) {
    std::size_t cut = path.find_last_of('/');
    if (cut == std::string::npos) return ".";
    return cut == 0 ? "/" : path.substr(0, cut);
}

// Opens the log for appending without ever blocking on a pipe, and refuses
// anything but a regular file.
int OpenLog(const std::string& path, Status& status) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) {
        status = Status::FromErrno(errno == ENXIO ? EINVAL : errno, path);
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        status = Status::Error(EINVAL, "The log is not a regular file").At(path);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    status = Status::Ok();
    return fd;
}

// Adds to the log (whose lock the caller holds) every pending record that a
// run no longer running left beside it, and removes those files.
void AdoptPendingRecords(int log, const std::string& logPath) {
    const std::string folder = FolderOf(logPath);
    const std::string prefix = GetFileName(logPath) + ".";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> found;
    while (dirent* e = ::readdir(dir)) {
        std::string_view name(e->d_name);
        if (name.starts_with(prefix) && name.ends_with(kPendingSuffix))
            found.emplace_back(folder + "/" + std::string(name));
    }
    ::closedir(dir);
    for (const std::string& path : found) {
        int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        // Its owner holds the lock while it runs; taking it means the owner is gone.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && WriteAll(log, ReadAll(fd)).ok())
            ::unlink(path.c_str());
        ::close(fd);
    }
}

}  // namespace

FileLogSink::FileLogSink(std::string path) : path_(std::move(path)) {}

FileLogSink::~FileLogSink() {
    // Only a record left unfinished (an exception on the way out) is ended
    // here, where nobody is left to tell: one that cannot be added to the
    // log now stays beside it, and the next run that writes there adds it.
    if (log_ >= 0 || pending_ >= 0) static_cast<void>(FinishRecord());
}

void FileLogSink::CloseAll() {
    if (log_ >= 0) ::close(log_);
    if (pending_ >= 0) ::close(pending_);
    log_ = pending_ = -1;
}

Status FileLogSink::StartRecord(const std::string& header) {
    Status s;
    log_ = OpenLog(path_, s);
    if (!s.ok()) return s;
    if (::flock(log_, LOCK_EX | LOCK_NB) == 0) {
        AdoptPendingRecords(log_, path_);
    } else {
        // Another run is writing its record: ours waits in a file of its own.
        std::random_device random;
        for (int tries = 0; pending_ < 0 && tries < 16; ++tries) {
            pendingPath_ = path_ + "." + std::to_string(::getpid()) + "-" +
                           std::to_string(random()) + std::string(kPendingSuffix);
            pending_ = ::open(pendingPath_.c_str(),
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        }
        if (pending_ < 0 || ::flock(pending_, LOCK_EX | LOCK_NB) != 0) {
            s = Status::FromErrno(errno, pendingPath_);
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
    int fd = pending_ >= 0 ? pending_ : log_;
    if (fd < 0) return Status::FromErrno(EBADF, path_);
    return WriteAll(fd, text).At(pending_ >= 0 ? pendingPath_ : path_);
}

Status FileLogSink::FinishRecord() {
    Status s;
    if (pending_ >= 0 && log_ >= 0 && ::flock(log_, LOCK_EX | LOCK_NB) == 0) {
        s = WriteAll(log_, ReadAll(pending_)).At(path_);
        if (s.ok()) ::unlink(pendingPath_.c_str());
    } else if (log_ >= 0 && pending_ < 0) {
        AdoptPendingRecords(log_, path_);
    }
    // A record still waiting beside the log is added by the run that holds the
    // log when it ends, or by the next one: closing it here lets them take it.
    CloseAll();  // closing the log releases its lock
    return s;
}

namespace log_io {

// The journal files beside a log, newest first (the time leads each name).
std::vector<std::string> JournalFiles(const std::string& logPath) {
    const std::string dir = JournalFolderFor(logPath);
    std::vector<std::string> files;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string_view name(e->d_name);
            if (name.ends_with(".journal")) files.push_back(dir + "/" + std::string(name));
        }
        ::closedir(d);
    }
    std::sort(files.rbegin(), files.rend());
    return files;
}

std::string ReadFileText(const std::string& path, std::size_t most) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text;
    char buffer[65536];
    for (ssize_t n; text.size() < most && (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

}  // namespace log_io

FileJournalSink::~FileJournalSink() {
    if (fd_ >= 0) ::close(fd_);
}

Status FileJournalSink::Start() {
    const std::string dir = JournalFolderFor(logPath_);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return Status::FromErrno(errno, dir);
    const std::vector<std::string> old = log_io::JournalFiles(logPath_);
    for (std::size_t i = kJournalsKept; i < old.size(); ++i)
        ::unlink(old[i].c_str());
    const QString name = QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss") + "-" +
                         QString::number(::getpid());
    for (int n = 0; fd_ < 0 && n < 100; ++n) {
        path_ = dir + "/" + name.toStdString() + (n ? "-" + std::to_string(n) : "") + ".journal";
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
        if (fd_ < 0 && errno != EEXIST) return Status::FromErrno(errno, path_);
    }
    return fd_ >= 0 ? Status::Ok() : Status::FromErrno(EEXIST, path_);
}

Status FileJournalSink::Append(const std::string& line) {
    if (fd_ < 0) return Status::FromErrno(EBADF, path_);
    return WriteAll(fd_, line + "\n").At(path_);
}

Status FileJournalSink::Finish() {
    if (fd_ < 0) return Status::Ok();
    const int r = ::close(fd_);
    fd_ = -1;
    return r == 0 ? Status::Ok() : Status::FromErrno(errno, path_);
}

namespace {

Status CheckLogFile(const std::string& p) {
    struct stat st;
    if (::stat(p.c_str(), &st) != 0) {
        if (errno != ENOENT) return Status::FromErrno(errno, p);
        return FolderTakesFiles(FolderHolding(p));
    }
    if (!S_ISREG(st.st_mode)) return Status::Error(EINVAL, "The log is not a regular file").At(p);
    if (::access(p.c_str(), W_OK) != 0) return Status::FromErrno(errno, p);
    return Status::Ok();
}

}  // namespace

Status CheckLogPath(const std::string& path) {
    const std::string& p = path;
    if (Status log = CheckLogFile(p); !log.ok()) return log.Doing("appending to the log");
    // The journals beside it: their folder is made by the first run.
    const std::string journals = JournalFolderFor(path);
    struct stat st;
    if (::stat(journals.c_str(), &st) == 0)
        return FolderTakesFiles(journals).Doing("keeping the run's journal beside the log");
    return Status::Ok();
}

}  // namespace twinmere
