#pragma once
// The log file "Twinmere.log": where it lives, how a record is appended, and
// how it is opened for the user.

#include <QString>

#include "engine/run_log.h"

namespace twinmere {

// The current local date and time as the user's short date and long time.
std::string LocalDateTimeText();

// Appends records to one log file, CR LF line ends, plain bytes.
class FileLogSink : public LogSink {
public:
    explicit FileLogSink(QString path) : path_(std::move(path)) {}
    std::string Now() override { return LocalDateTimeText(); }
    Status Append(const std::string& text) override;

private:
    QString path_;
};

// Opens the log in the desktop's viewer for its kind ("notepad twinmere.log"
// on Windows). False when nothing could be started.
bool OpenLogInViewer(const QString& path);

}  // namespace twinmere
