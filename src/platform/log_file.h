#pragma once
// The log file "Twinmere.log": how a run's record is appended to it.

#include <QString>

#include "engine/run_log.h"

namespace twinmere {

// The current local date and time as the user's short date and long time.
std::string LocalDateTimeText();

// Appends records to one log file, CR LF line ends, plain bytes, each line
// written as soon as it is given. While a record is open the sink holds an
// advisory lock on the log; a second run that finds it held writes its lines
// to a file of its own beside the log ("Twinmere.log.<id>.pending") and adds
// them to the log in one piece when its record ends, so two runs at once
// never mix their lines. Such a file left by a run that was killed is added
// to the log by the next run that writes there.
class FileLogSink : public LogSink {
public:
    explicit FileLogSink(QString path);
    ~FileLogSink() override;
    FileLogSink(const FileLogSink&) = delete;
    FileLogSink& operator=(const FileLogSink&) = delete;

    std::string Now() override { return LocalDateTimeText(); }
    Status StartRecord(const std::string& header) override;
    Status AppendLine(const std::string& line) override;
    Status FinishRecord() override;

private:
    Status Write(const std::string& text);
    void CloseAll();

    std::string path_;
    int log_ = -1;      // the log, locked while a record is open in it
    int pending_ = -1;  // the record's own file while another run holds the log
    std::string pendingPath_;
};

// Refuses a log path that names something other than a regular file (a
// pipe, a folder, a device), which would block or fail only after the work
// is done. A path where nothing stands yet is fine.
Status CheckLogPath(const QString& path);

}  // namespace twinmere
