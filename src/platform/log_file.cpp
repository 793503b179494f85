#include "platform/log_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <cerrno>
#include <random>
#include <vector>

#include "model/path_names.h"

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

FileLogSink::FileLogSink(QString path) : path_(QFile::encodeName(path).toStdString()) {}

FileLogSink::~FileLogSink() {
    if (log_ >= 0 || pending_ >= 0) FinishRecord();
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

Status CheckLogPath(const QString& path) {
    const std::string p = QFile::encodeName(path).toStdString();
    struct stat st;
    if (::stat(p.c_str(), &st) != 0)
        return errno == ENOENT ? Status::Ok() : Status::FromErrno(errno, p);
    if (!S_ISREG(st.st_mode)) return Status::Error(EINVAL, "The log is not a regular file").At(p);
    return Status::Ok();
}

}  // namespace twinmere
