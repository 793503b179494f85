#pragma once
// The run driver: addtolist builds the plan from the ticked profiles, Begin
// carries it out and writes the log record. The windows it shows, hides and
// fills come in through RunWindows, so the same logic drives the preview
// window, the command line and the tests.

#include <cstddef>
#include <string>
#include <vector>

#include "engine/execute.h"
#include "engine/file_system.h"
#include "engine/plan_build.h"
#include "engine/run_log.h"
#include "model/plan.h"
#include "support/error_reporter.h"

namespace twinmere {

class RunWindows {
public:
    virtual ~RunWindows() = default;
    virtual void HideMainAndPreview() = 0;
    // Shows the progress window with the total and a done count of 0.
    virtual void ShowProgress(std::size_t total) = 0;
    virtual RunProgress& Progress() = 0;
    virtual void CloseProgressAndPreview() = 0;
    virtual void ShowMain() = 0;
    // "Backup Finished!"
    virtual void SayFinished() = 0;
};

// addtolist: builds the plan and ticks every entry. A failure of its own is
// reported as "gogogo", "addtolist" and leaves the entries so far unticked.
void addtolist(FileSystem& fs, ErrorReporter& reporter, const std::vector<ProfileRow>& profiles,
               const std::string& backupFolder, Plan& plan);

struct BeginChoices {
    std::string backupFolder;  // as the preview window shows it
    bool backup = true;        // "Backup deleted/overwritten file to :" ticked
};

// Begin: carries out the ticked entries and appends the run's record. The
// backup folder is created when missing, whether or not backups are on.
// Creating it and writing the log are reported as "gogogo", "Begin" when they
// fail, and the run goes on with its next step.
void Begin(FileSystem& fs, ErrorReporter& reporter, const Plan& plan, RunWindows& windows,
           LogSink& logSink, const BeginChoices& choices);

}  // namespace twinmere
