#include "platform/log_file.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <cerrno>
#include <cstdio>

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

Status FileLogSink::Append(const std::string& text) {
    std::FILE* f = std::fopen(QFile::encodeName(path_).constData(), "ab");
    if (!f) return Status::FromErrno(errno);
    // Written in two parts: a long run's text is not copied just to end the line.
    bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size() &&
                   std::fwrite("\r\n", 1, 2, f) == 2;
    int writeError = errno;
    bool closed = std::fclose(f) == 0;
    if (!written) return Status::FromErrno(writeError);
    if (!closed) return Status::FromErrno(errno);
    return Status::Ok();
}

}  // namespace twinmere
