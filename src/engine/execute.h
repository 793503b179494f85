#pragma once
// Plan execution (TongBu): carries out the ticked entries in plan order,
// saving what it deletes or overwrites into the backup folder first.

#include <cstddef>
#include <string>

#include "engine/file_system.h"
#include "model/plan.h"
#include "support/error_reporter.h"

namespace twinmere {

// What a run shows while it works: the progress window, the command line or a test.
class RunProgress {
public:
    virtual ~RunProgress() = default;
    virtual void ShowEntry(const std::string& entryText) = 0;
    virtual void ShowDone(std::size_t done) = 0;
    // The run's one yield per entry, after it is shown and before it is carried out.
    virtual void Yield() = 0;
};

// "\r\n|Backup|        |<saved item>| => |<backup path>|"
std::string BackupLine(const std::string& saved, const std::string& backupPath);

// TongBu: carries out the ticked entries, appending each entry's text to log
// before acting and a backup line after each backup copy. The first failure
// is reported as "tw", "TongBu" and ends the run; log keeps all appended so
// far. backupFolder ends in a separator. Returns the number of entries started.
// One exception to plan order: a New Folder entry whose destination is still
// a file is preceded by the later ticked Delete File entry of that file, which
// is shown, logged and counted at that moment and not again at its own turn.
std::size_t TongBu(FileSystem& fs, ErrorReporter& reporter, const Plan& plan, RunProgress& progress,
                   std::string& log, bool backup, const std::string& backupFolder);

}  // namespace twinmere
