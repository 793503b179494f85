#include "cli/undo_command.h"

#include <unistd.h>

#include <QFile>
#include <iostream>

#include "cli/cli_progress.h"
#include "cli/commands.h"
#include "cli/stream_reporter.h"
#include "engine/undo.h"
#include "platform/log_file.h"
#include "platform/posix_file_system.h"
#include "platform/program_paths.h"

namespace twinmere {

namespace {

void Say(const std::string& message) {
    std::cerr << "twinmere-cli: " << message << std::endl;
}

std::string ReadText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().toStdString();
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

}  // namespace

int UndoCommand(const UndoArgs& args) {
    const QString logPath =
        args.logFile.empty() ? PrepareLogFile() : QString::fromStdString(args.logFile);
    if (Status log = CheckLogPath(logPath); !log.ok())
        throw UsageError{"--log " + args.logFile + ": " + log.Describe()};
    const std::vector<LogRecord> records = ReadLogRecords(ReadText(logPath));
    if (records.empty()) {
        Say("the log " + QFile::encodeName(logPath).toStdString() + " holds no run to undo");
        return kExitFailed;
    }
    const LogRecord& record = records[records.size() - RecordNumber(args.record, records.size())];
    const RunToUndo run = RunOfRecord(record, FindJournal(logPath, record));

    PosixFileSystem fs;
    fs.SetWorkFolder(QFile::encodeName(RunWorkFolder()).toStdString());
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
    }
    UndoPlan plan = PlanUndo(fs, run);
    LeaveOut(plan, run, ReadExcludes(args.excludes));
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
        if (!run.fromJournal)
            Say("this run has no journal beside the log: what it made is saved, not checked");
        return cannot.empty() ? kExitDone : kExitFailed;
    }

    StreamReporter reporter(std::cerr);
    FileLogSink log(logPath);
    FileJournalSink journalSink(logPath);
    JournalRecorder journal(journalSink, fs, plan.backupFolder, UndoRoots(run));
    RunRecorder recorder(log, reporter, plan.backupFolder, &journal);
    ProgressSetup setup;
    setup.terminal = ::isatty(STDERR_FILENO) == 1;
    if (args.quiet) setup.verbosity = Verbosity::Quiet;
    CliProgress progress(std::cerr, std::move(setup), {});
    reporter.SetBeforeReport([&progress] { progress.ClearLine(); });
    ObserverList observers({&recorder, &journal, &progress});
    const UndoOutcome outcome = CarryOutUndo(fs, reporter, plan, run, observers);
    recorder.Finish();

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
