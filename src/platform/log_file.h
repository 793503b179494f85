#pragma once
// The log file "Twinmere.log": how a record is appended.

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

}  // namespace twinmere
