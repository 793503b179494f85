// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/undo_command.h"

#include <fstream>
#include <iostream>
#include <iterator>

#include "cli/cli_progress.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/stream_reporter.h"
#include "engine/undo.h"
#include "model/visible_text.h"
#include "platform/log_file.h"
#include "platform/real_file_system.h"

namespace twinmere {

namespace {

void Say(const std::string& message) {
    std::cerr << "twinmere-cli: " << message << std::endl;
}

std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::size_t RecordNumber(const std::string& text, std::size_t records) {
    std::size_t used = 0;
    long long n = 0;
    try {
        n = std::stoll(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != text.size() || n < 1 || static_cast<unsigned long long>(n) > records)
        throw UsageError{"--record " + text + " is out of range: the log holds " +
                         std::to_string(records) + " record(s), 1 being the last"};
    return static_cast<std::size_t>(n);
}

void SayList(const std::string& heading, const std::vector<std::string>& items) {
    if (items.empty()) return;
    Say(heading);
    for (const std::string& item : items)
        std::cerr << "  " << item << "\n";
    std::cerr << std::flush;
}

// Whether the run can be undone at all: its journal is there, and names
// nothing outside the folders the run worked in. Says why not.
bool Undoable(const RunToUndo& run) {
    if (!run.fromJournal) {
        Say("the run " + VisibleText(run.header) +
            " has no journal beside the log (an older version wrote it, or the journal was "
            "lost or changed): undo acts only on what a journal recorded. Nothing was changed.");
        return false;
    }
    if (const std::string relative = RelativePathOf(run); !relative.empty()) {
        Say("the run " + VisibleText(run.header) + " logged the relative path |" +
            VisibleText(relative) +
            "| (an older version logged paths as they were typed): undo cannot tell which "
            "folder it meant. Nothing was changed.");
        return false;
    }
    if (const std::string outside = OutsideTheRun(run); !outside.empty()) {
        Say("the journal of the run " + VisibleText(run.header) + " names " + VisibleText(outside) +
            ", outside the folders that run worked in. Nothing was changed.");
        return false;
    }
    return true;
}

// The record with the same header as it stands in the log now (the run it
// tells of may have written more of it since), or the record as it was read.
LogRecord LatestOf(const std::string& logPath, const LogRecord& record) {
    const std::vector<LogRecord> records = ReadLogRecords(ReadText(logPath));
    for (auto r = records.rbegin(); r != records.rend(); ++r)
        if (r->header == record.header) return *r;
    return record;
}

}  // namespace

int UndoCommand(const UndoArgs& args) {
    const std::string logPath = UsableLog(args.logFile);
    const std::vector<LogRecord> records = ReadLogRecords(ReadText(logPath));
    if (records.empty()) {
        Say("the log " + logPath + " holds no run to undo");
        return kExitFailed;
    }
    const LogRecord record = records[records.size() - RecordNumber(args.record, records.size())];
    // Its run may still be going on, writing its record and its journal one
    // after the other, so that the one read later may be further along. Read
    // so, they tell which folders to lock; once locked, no run can add to
    // them, and they are read again and must agree entry for entry.
    const bool settled = args.dryRun;
    RunToUndo run = RunOfRecord(record, FindJournal(logPath, record, !settled), !settled);
    if (!Undoable(run)) return kExitFailed;

    RealFileSystem fs;
    RecordTemporaries(fs);
    // The undo works in the run's folders as a run does: opened once, never
    // reached through a link, and locked against any other run.
    struct Closing {
        FileSystem& fs;
        ~Closing() { fs.CloseRoots(); }
    } closing{fs};
    if (args.dryRun) {
        if (Status opened = fs.OpenRoots(UndoRoots(run)); !opened.ok()) {
            Say(opened.Describe());
            return kExitFailed;
        }
    } else if (Status locked = OpenAndLockForUndo(fs, run, args.wait); !locked.ok()) {
        Say("nothing was done: " + locked.Describe());
        return kExitFailed;
    } else {
        // The run may have gone on while undo waited for its locks: its
        // record and journal are read again now that no run can add to them.
        const LogRecord latest = LatestOf(logPath, record);
        run = RunOfRecord(latest, FindJournal(logPath, latest));
        if (!Undoable(run)) return kExitFailed;
    }
    UndoPlan plan = PlanUndo(fs, run);
    LeaveOut(fs, plan, run, ReadExcludes(args.excludes));
    if (plan.withoutBackups && !args.force) {
        SayList("the run " + record.header +
                    " deleted or overwrote items without backup copies; they cannot be put back:",
                plan.gone);
        Say("nothing was changed. To take away what that run made all the same (saved into the "
            "backup folder), run again with --force.");
        return kExitFailed;
    }
    if (args.dryRun) {
        for (const UndoStep& step : plan.steps)
            std::cout << EntryText(step.entry) << "\n";
        std::cout << std::flush;
        std::vector<std::string> cannot = plan.gone;
        cannot.insert(cannot.end(), plan.cannot.begin(), plan.cannot.end());
        SayList("cannot be put back:", cannot);
        return cannot.empty() ? kExitDone : kExitFailed;
    }

    StreamReporter reporter(std::cerr);
    FileLogSink log(logPath);
    FileJournalSink journalSink(logPath);
    JournalRecorder journal(journalSink, fs, plan.backupFolder, UndoRoots(run));
    RunRecorder recorder(log, reporter, plan.backupFolder, &journal);
    ProgressSetup setup;
    setup.terminal = ErrorsGoToTerminal();
    if (args.quiet) setup.verbosity = Verbosity::Quiet;
    CliProgress progress(std::cerr, std::move(setup), {});
    reporter.SetBeforeReport([&progress] { progress.ClearLine(); });
    ObserverList observers({&recorder, &journal, &progress});
    const UndoOutcome outcome = CarryOutUndo(fs, reporter, plan, run, observers);
    recorder.Finish(outcome.run);

    SayList("saved into the backup folder although they had changed since the run:", outcome.notes);
    std::vector<std::string> cannot = plan.gone;
    cannot.insert(cannot.end(), plan.cannot.begin(), plan.cannot.end());
    cannot.insert(cannot.end(), outcome.cannot.begin(), outcome.cannot.end());
    SayList("could not be put back:", cannot);
    if (!cannot.empty() || reporter.reported()) return kExitFailed;
    if (!args.quiet) std::cout << "Undo Finished!" << std::endl;
    return kExitDone;
}

}  // namespace twinmere
