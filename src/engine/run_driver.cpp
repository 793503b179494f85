/*
 * Drives a run for the window layer. addtolist fills the plan and ticks every entry. Begin hides
 * the windows, carries out the ticked entries through TongBu while the progress window counts
 * them, then appends the log record and brings back the main window.
 */
#include "engine/run_driver.h"

#include <exception>

#include "model/path_names.h"

namespace twinmere {

void addtolist(FileSystem& fs, ErrorReporter& reporter, const std::vector<ProfileRow>& profiles,
               const std::string& backupFolder, Plan& plan) {
    try {
        BuildPlan(fs, reporter, profiles, backupFolder, plan);
        // Reached only when BuildPlan returns, so an exception thrown while building leaves the
        // entries unticked.
        plan.TickAll();
    } catch (const std::exception& e) {
        reporter.ReportError("gogogo", "addtolist", -1, e.what());
    }
}

void Begin(FileSystem& fs, ErrorReporter& reporter, const Plan& plan, RunWindows& windows,
           LogSink& logSink, const BeginChoices& choices) {
    windows.HideMainAndPreview();
    windows.ShowProgress(plan.TickedCount());
    std::string log;
    if (!fs.FolderExists(choices.backupFolder)) {
        Result<std::string> created = fs.CreateFolder(choices.backupFolder);
        if (!created.ok())
            reporter.ReportError("gogogo", "Begin", created.status.number,
                                 "Cannot create the backup folder |" + choices.backupFolder +
                                     "|: " + created.status.description);
    }
    // The trailing separator is added whether or not creating the folder succeeded, so TongBu
    // receives B even when the folder is missing.
    const std::string B = WithTrailingSeparator(choices.backupFolder);
    TongBu(fs, reporter, plan, windows.Progress(), log, choices.backup, B);
    // The record holds the log text that TongBu gathered during the run.
    Status written = AppendRunRecord(logSink, log, choices.backupFolder);
    if (!written.ok())
        reporter.ReportError("gogogo", "Begin", written.number,
                             "Cannot write the log file: " + written.description);
    windows.CloseProgressAndPreview();
    windows.ShowMain();
    windows.SayFinished();
}

}  // namespace twinmere
