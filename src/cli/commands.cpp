// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/commands.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <optional>
#include <set>

#include "cli/cli_progress.h"
#include "cli/console.h"
#include "cli/figures.h"
#include "cli/plan_output.h"
#include "cli/stream_reporter.h"
#include "engine/deletions.h"
#include "engine/entry_sizes.h"
#include "engine/workspace.h"
#include "model/path_names.h"
#include "model/profile.h"
#include "model/visible_text.h"
#include "platform/log_file.h"
#include "platform/program_paths.h"
#include "platform/real_file_system.h"
#include "platform/run_needs.h"
#include "platform/settings_store.h"

namespace twinmere {

std::string MadeAbsolute(const std::string& path, const std::string& what) {
    if (path.empty() || IsAbsolutePath(path)) return AbsolutePath(path, "/");
    const std::string current = CurrentFolder();
    if (current.empty())
        throw Refusal{what + " " + path +
                      ": a relative path, and the current folder cannot be read (" +
                      std::strerror(errno) + "); give it from the root"};
    return AbsolutePath(path, current);
}

namespace {

// Refuses, before anything is changed, a place a run cannot use: a usage
// error when the user named it with `option`, a refusal when it is the
// stored or default one.
void RefuseUnusable(const Status& usable, const std::string& option, bool given) {
    if (usable.ok()) return;
    const std::string message = usable.Line() + "; nothing was changed";
    if (given) throw UsageError{option + ": " + message};
    throw Refusal{message};
}

}  // namespace

std::string UsableLog(const std::string& given) {
    const std::string logPath = given.empty() ? PrepareLogFile() : MadeAbsolute(given, "--log");
    RefuseUnusable(CheckLogPath(logPath), "--log", !given.empty());
    return logPath;
}

namespace {

void Say(const std::string& message) {
    std::cerr << "twinmere-cli: " << message << std::endl;
}

std::size_t StoredNumber(const std::string& text, std::size_t stored, const std::string& file) {
    long long n = 0;
    std::size_t used = 0;
    try {
        n = std::stoll(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != text.size() || used == 0)
        throw UsageError{"'" + text + "' is no profile number (see twinmere-cli list)"};
    if (n < 1 || static_cast<unsigned long long>(n) > stored)
        throw UsageError{"profile number " + text + " is out of range: " +
                         (stored == 0
                              ? "no profile is stored in " + file
                              : "the stored profiles are numbered 1 to " + std::to_string(stored)) +
                         " (see twinmere-cli list)"};
    return static_cast<std::size_t>(n);
}

std::string CodeOfMode(const std::string& mode) {
    if (mode == "backup") return OptionCode(PresetOptions(Mode::Backup));
    if (mode == "synchronize") return OptionCode(PresetOptions(Mode::Synchronize));
    throw UsageError{"--mode is backup or synchronize, not '" + mode + "'"};
}

Profile PairProfile(const std::vector<std::string>& pair, const std::string& mode) {
    std::string code;
    if (pair.size() == 3) {
        code = pair[2];
    } else {
        code = CodeOfMode(mode.empty() ? std::string("backup") : mode);  // Backup by default
    }
    if (!IsWellFormedCode(code))
        throw UsageError{
            "the code '" + code +
            "' is not four characters each 0 or 1: direction (0 Single, 1 Double), overwrite "
            "(0 Directly, 1 Only Older), target's lacking (0 Copy, 1 Ignore), target's excess "
            "(0 Delete, 1 Ignore); 0000 is Backup, 1101 Synchronize"};
    Profile p;
    p.source = MadeAbsolute(pair[0], "--pair");
    p.target = MadeAbsolute(pair[1], "--pair");
    p.options = ReadOptionCode(code);
    p.mode = ModeOfOptions(p.options);
    return p;
}

std::vector<Profile> ChosenProfiles(const ProfileArgs& args) {
    if (args.numbers.empty() && args.pairs.empty())
        throw UsageError{"name at least one stored profile by its number, or a --pair"};
    if (!args.mode.empty()) CodeOfMode(args.mode);
    std::vector<Profile> chosen;
    if (!args.numbers.empty()) {
        SettingsStore store;
        if (!store.Readable()) throw Refusal{"cannot read the settings file " + store.Location()};
        const std::vector<Profile> stored = LoadProfiles(store);
        for (const std::string& n : args.numbers)
            chosen.push_back(stored[StoredNumber(n, stored.size(), store.Location()) - 1]);
        for (Profile& p : chosen) {
            p.source = MadeAbsolute(p.source, "the stored source folder");
            p.target = MadeAbsolute(p.target, "the stored target folder");
        }
    }
    for (const std::vector<std::string>& pair : args.pairs)
        chosen.push_back(PairProfile(pair, args.mode));
    // A profile named twice is run once: its second pass would find the
    // first one's work done, or fail on what the first one moved.
    std::vector<Profile> once;
    for (Profile& p : chosen) {
        const bool seen = std::any_of(once.begin(), once.end(), [&](const Profile& q) {
            return q.source == p.source && q.target == p.target &&
                   OptionCode(q.options) == OptionCode(p.options);
        });
        if (!seen) once.push_back(std::move(p));
    }
    return once;
}

std::string BackupFolderFor(const std::string& given) {
    return given.empty()
               ? MadeAbsolute(LoadBackupFolder(SettingsStore()), "the stored backup folder")
               : MadeAbsolute(given, "--backup-dir");
}

// Fills a workspace with the chosen profiles, the backup folder and the way
// of comparing files.
void SetUp(Workspace& ws, const ProfileArgs& args, const std::string& backupDir) {
    if (!args.compare.empty() && args.compare != "content")
        throw UsageError{"--compare takes only 'content', not '" + args.compare + "'"};
    ws.SetProfiles(ChosenProfiles(args));
    ws.SetBackupFolder(BackupFolderFor(backupDir));
    ws.SetFileComparison(args.compare == "content" ? FileComparison::Content
                                                   : FileComparison::TimeAndSize);
    ws.SetExcludePatterns(ReadExcludes(args.excludes));
}

std::vector<std::size_t> All(const Workspace& ws) {
    std::vector<std::size_t> all(ws.profiles().size());
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = i;
    return all;
}

// What a run needs of the backup folder, checked by plan and run alike so
// that a plan predicts its run: refused with nothing changed. One named by
// --backup-dir is a usage error, as a bad --log is.
void CheckBackupFolderOf(const Workspace& ws, const std::string& given) {
    RefuseUnusable(CheckBackupFolder(ws.backupFolder()), "--backup-dir", !given.empty());
}

bool IsTargetWithParent(Workspace& ws, const ProfileProblem& p) {
    return p.profile < ws.profiles().size() && p.folder == ws.profiles()[p.profile].target &&
           ws.fileSystem().FolderExists(FolderHolding(p.folder));
}

// Builds the plan of every chosen profile; says which were left out for a
// missing folder, and how a missing target whose parent exists is made.
// Returns the profiles left out, for any reason.
std::set<std::size_t> Build(Workspace& ws) {
    std::set<std::size_t> leftOut;
    for (const ProfileProblem& p : ws.BuildPlan(All(ws))) {
        leftOut.insert(p.profile);
        if (p.kind != ProfileProblem::Kind::MissingFolder) continue;
        if (Presence(p.folder).ok() && !ws.fileSystem().FolderExists(p.folder)) {
            // Something stands there, but no folder: "Not Found!" would send
            // the user looking for a disk that is there.
            const bool source =
                p.profile < ws.profiles().size() && p.folder == ws.profiles()[p.profile].source;
            Say(std::string(source ? "reading the source folder: "
                                   : "reading the target folder: ") +
                VisibleText(p.folder) + ": " + std::strerror(ENOTDIR) +
                "; its profile was left out");
            continue;
        }
        Say(p.message);
        if (IsTargetWithParent(ws, p))
            Say("the target folder |" + VisibleText(p.folder) +
                "| does not exist yet: `twinmere-cli run --create-target` makes it (its parent "
                "folder exists)");
    }
    return leftOut;
}

// Leaves out each profile whose source is empty while its plan deletes from
// its target, naming it, and plans the others again without it. False when
// no profile is left to run.
bool LeaveOutEmptySources(Workspace& ws, std::set<std::size_t>& leftOut) {
    const std::vector<EmptySource> empty = ws.EmptySources();
    if (empty.empty()) return true;
    for (const EmptySource& e : empty) {
        Say(e.message);
        leftOut.insert(e.profile);
    }
    std::vector<std::size_t> others;
    for (std::size_t i : All(ws))
        if (!leftOut.count(i)) others.push_back(i);
    if (others.empty()) return false;
    ws.BuildPlan(others);
    return true;
}

// Makes each chosen profile's target folder that is missing while its parent
// exists (run --create-target). One that cannot be made is named; its
// profile is then left out as any with a missing folder.
void CreateTargets(Workspace& ws) {
    FileSystem& fs = ws.fileSystem();
    for (const Profile& p : ws.profiles()) {
        if (fs.PathExists(p.target)) continue;
        const std::string parent = FolderHolding(p.target);
        if (!fs.FolderExists(parent)) {
            Say("the target folder |" + VisibleText(p.target) +
                "| cannot be made: its parent folder |" + VisibleText(parent) +
                "| does not exist either");
        } else if (const Result<std::string> made = fs.CreateFolder(p.target);
                   !made.ok() && made.status.number != EEXIST) {
            Say("the target folder |" + VisibleText(p.target) +
                "| cannot be made: " + made.status.description);
        }
    }
}

// The limit on deletions per profile: --max-delete, else the one stored in
// the settings file, else none.
std::optional<std::uint64_t> DeletionLimit(const std::string& given) {
    if (!given.empty()) {
        std::optional<std::uint64_t> n = ReadDeletionLimit(given);
        if (!n) throw UsageError{"--max-delete takes a whole number from 0, not '" + given + "'"};
        return n;
    }
    const SettingsStore store;
    const std::string stored = store.Get(kLimitsSection, kMaxDeleteKey);
    if (stored.empty()) return std::nullopt;
    std::optional<std::uint64_t> n = ReadDeletionLimit(stored);
    if (!n)
        throw Refusal{"the settings file " + store.Location() + " holds maxdelete=" +
                      VisibleText(stored) + " in [limits], which is no whole number from 0"};
    return n;
}

double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The entries, in the format asked for; sizes are looked up only for JSON.
void PrintEntries(Workspace& ws, PlanFormat format, BufferedOut& out) {
    const Plan& plan = ws.plan();
    EntrySizes sizes(ws.fileSystem());
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const PlanEntry e = plan.at(i);
        if (format == PlanFormat::Json)
            out.Add(EntryObject(e, sizes.Of(e, ws.ExclusionsOf(e))), '\n');
        else
            out.Add(EntryText(e), format == PlanFormat::NulEnded ? '\0' : '\n');
    }
}

// The source items the plan leaves alone, each on a line of its own.
void SayLeftAlone(const Plan& plan) {
    for (const Plan::LeftAlone& item : plan.leftAlone())
        Say("left alone: " + VisibleText(item.path) + ": " + item.reason);
    // Pipes, sockets and devices are told on one line, however many: a tree
    // that holds a thousand is not a thousand problems.
    const std::vector<std::string>& specials = plan.specials();
    if (specials.empty()) return;
    constexpr std::size_t kNamed = 3;
    std::string line =
        std::to_string(specials.size()) +
        (specials.size() == 1 ? " pipe, socket or device" : " pipes, sockets or devices") +
        " neither copied nor deleted:";
    for (std::size_t i = 0; i < specials.size() && i < kNamed; ++i)
        line += (i ? ", " : " ") + VisibleText(specials[i]);
    if (specials.size() > kNamed)
        line += " and " + std::to_string(specials.size() - kNamed) + " more";
    Say(line);
}

PlanFigures FiguresOf(Workspace& ws) {
    PlanFigures figures;
    EntrySizes sizes(ws.fileSystem());
    const Plan& plan = ws.plan();
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const PlanEntry e = plan.at(i);
        if (e.ticked) figures.Add(e.kind, sizes.Of(e, ws.ExclusionsOf(e)));
    }
    return figures;
}

// The bytes of every ticked entry, by plan position, for the run's progress.
// Without backups a deletion moves no byte, so its size is not looked up:
// for a big folder that would cost a walk of the whole tree before the run.
std::vector<EntryBytes> BytesOfEntries(Workspace& ws, bool backup) {
    const Plan& plan = ws.plan();
    std::vector<EntryBytes> bytes(plan.size());
    EntrySizes sizes(ws.fileSystem());
    for (std::size_t i = 0; i < plan.size(); ++i) {
        if (!plan.ticked(i)) continue;
        const PlanEntry e = plan.at(i);
        if (!backup && (e.kind == ActionKind::DeleteFolder || e.kind == ActionKind::DeleteFile))
            continue;
        const EntrySize size = sizes.Of(e, ws.ExclusionsOf(e));
        bytes[i] = {size.copy, size.backup};
    }
    return bytes;
}

void PrintRunFigures(const CliProgress& progress, double comparing) {
    for (const std::string& line : FigureLines(progress.figures(), kRunWords))
        std::cerr << line << '\n';
    const double running = progress.Seconds();
    const KindFigures total = progress.figures().Total();
    const double moved = static_cast<double>(total.copy + total.backup);
    std::string line = "Time:            " + DurationText(comparing + running) + " (comparing " +
                       DurationText(comparing) + ", carrying out " + DurationText(running);
    const std::string rate =
        running > 0 && moved > 0 ? " at " + ShortBytes(moved / running) + "/s" : std::string();
    // The rate gives way where the line would not fit 80 columns (runs of hours).
    if (line.size() + rate.size() + 1 <= 80) line += rate;
    std::cerr << line << ")" << std::endl;
}

// An interrupt stops a run between two entries, so the entry at hand ends
// cleanly and the log keeps the record of what was done.
std::atomic<bool> g_stop{false};

}  // namespace

int ListCommand(const ListArgs& args) {
    SettingsStore store;
    if (!store.Readable()) throw Refusal{"cannot read the settings file " + store.Location()};
    const std::vector<Profile> stored = LoadProfiles(store);
    std::size_t sourceWidth = 6, numberWidth = std::to_string(stored.size()).size();
    for (const Profile& p : stored)
        sourceWidth = std::max(sourceWidth, p.source.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const Profile& p = stored[i];
        std::string number = std::to_string(i + 1);
        number.insert(0, numberWidth - number.size(), ' ');
        if (args.lines) {
            std::cout << number << "  " << ProfileLine(p) << "\n";
            continue;
        }
        std::string mode = p.mode ? std::string(ModeName(*p.mode)) : std::string("?");
        if (p.mode == Mode::Customize) mode += " " + OptionCode(p.options);
        mode.resize(std::max<std::size_t>(mode.size(), 16), ' ');
        std::string source = p.source;
        source.resize(sourceWidth, ' ');
        std::cout << number << "  " << mode << "  " << source << "  " << p.target << "\n";
    }
    std::cout << std::flush;
    return kExitDone;
}

int PlanCommand(const PlanArgs& args) {
    RealFileSystem fs;
    RecordTemporaries(fs);
    StreamReporter reporter(std::cerr);
    Workspace ws(fs, reporter);
    SetUp(ws, args.profiles, args.backupDir);
    CheckBackupFolderOf(ws, args.backupDir);
    const bool whole = Build(ws).empty() && ws.plan().leftAlone().empty();
    SayLeftAlone(ws.plan());
    const PlanFormat format = args.json       ? PlanFormat::Json
                              : args.nulEnded ? PlanFormat::NulEnded
                                              : PlanFormat::Lines;
    {
        BufferedOut out(std::cout);
        if (!args.summaryOnly) PrintEntries(ws, format, out);
        if (args.summary || args.summaryOnly) {
            const PlanFigures figures = FiguresOf(ws);
            const std::vector<std::string> lines = format == PlanFormat::Json
                                                       ? FigureObjects(figures)
                                                       : FigureLines(figures, kPlanWords);
            for (const std::string& line : lines)
                out.Add(line, format == PlanFormat::NulEnded ? '\0' : '\n');
        }
    }
    return whole && !reporter.reported() ? kExitDone : kExitFailed;
}

int RunCommand(const RunArgs& args) {
    const std::optional<std::uint64_t> deletionLimit = DeletionLimit(args.maxDelete);
    if (args.dryRun) {
        // Exactly the plan: the options of the run itself change nothing in it.
        PlanArgs plan;
        plan.profiles = args.profiles;
        plan.backupDir = args.backupDir;
        return PlanCommand(plan);
    }
    // From here to the end, a signal stops the run between two entries; one
    // that comes after the last entry changes nothing.
    StopOnInterrupt(g_stop);
    // Everything the run will need is checked before it changes anything.
    const std::string logPath = UsableLog(args.logFile);
    const double started = Now();
    RealFileSystem fs;
    RecordTemporaries(fs);
    StreamReporter reporter(std::cerr);
    Workspace ws(fs, reporter);
    SetUp(ws, args.profiles, args.backupDir);
    if (!args.noBackup) CheckBackupFolderOf(ws, args.backupDir);
    if (args.createTarget) CreateTargets(ws);
    // The folders are locked before the plan is built, so that a run that
    // waited for another plans what that one left.
    if (Status held = ws.HoldFolders(All(ws), args.wait); !held.ok()) {
        Say("nothing was done: " + held.Describe() +
            (args.wait ? "" : " (--wait waits for it instead)"));
        return kExitFailed;
    }
    std::set<std::size_t> leftOut = Build(ws);
    if (!args.allowEmptySource && !LeaveOutEmptySources(ws, leftOut)) return kExitFailed;
    const bool whole = leftOut.empty();
    SayLeftAlone(ws.plan());
    if (deletionLimit) {
        const std::vector<ProfileDeletions> over = OverLimit(CountDeletions(ws), *deletionLimit);
        for (const ProfileDeletions& profile : over)
            Say("nothing was done: " + DeletionText(profile) + ", more than the " +
                std::to_string(*deletionLimit) +
                (args.maxDelete.empty() ? " that maxdelete in the settings file allows"
                                        : " that --max-delete allows") +
                ". Check its source folder; to run it all the same, give a higher --max-delete.");
        if (!over.empty()) return kExitFailed;
    }
    FileLogSink log(logPath);
    FileJournalSink journal(logPath);
    ProgressSetup setup;
    setup.terminal = ErrorsGoToTerminal();
    setup.width = ErrorTerminalWidth();
    setup.currentWidth = [] { return ErrorTerminalWidth(); };
    setup.verbosity = args.quiet     ? Verbosity::Quiet
                      : args.verbose ? Verbosity::Verbose
                                     : Verbosity::Normal;
    setup.backup = !args.noBackup;
    // A quiet run shows no figures, so it looks no sizes up.
    std::vector<EntryBytes> bytes =
        args.quiet ? std::vector<EntryBytes>() : BytesOfEntries(ws, !args.noBackup);
    const double comparing = Now() - started;
    CliProgress progress(std::cerr, std::move(setup), std::move(bytes));
    reporter.SetBeforeReport([&progress] { progress.ClearLine(); });
    const RunOutcome outcome =
        ws.Run(log, progress, {!args.noBackup, args.keepGoing, &g_stop, args.wait}, &journal);
    if (!outcome.refused.ok()) {
        Say("nothing was done: " + outcome.refused.Describe() +
            (args.wait ? "" : " (--wait waits for it instead)"));
        return kExitFailed;
    }
    if (!args.quiet) PrintRunFigures(progress, comparing);
    if (outcome.interrupted) {
        Say("the run was interrupted; " + StoppedLine(outcome) +
            ". The log holds the record of what was done.");
        return kExitFailed;
    }
    if (args.keepGoing && !outcome.failures.empty()) {
        Say(std::to_string(outcome.started - outcome.done) + " of " +
            std::to_string(outcome.total) + " entries failed" +
            (outcome.skipped
                 ? " and " + std::to_string(outcome.skipped) + " that depend on them were left out"
                 : std::string()) +
            ":");
        for (const EntryFailure& f : outcome.failures)
            std::cerr << "  " << f.status.Line() << "\n    in " << f.text << "\n";
        std::cerr << std::flush;
        return kExitFailed;
    }
    if (!outcome.finished()) {
        Say(StoppedLine(outcome));
        return kExitFailed;
    }
    if (!whole) {
        Say("done " + std::to_string(outcome.done) + " of " + std::to_string(outcome.total) +
            " entries; profiles named above were left out");
        return kExitFailed;
    }
    if (const std::size_t alone = ws.plan().leftAlone().size(); alone > 0) {
        Say("done " + std::to_string(outcome.done) + " of " + std::to_string(outcome.total) +
            " entries; " + std::to_string(alone) + (alone == 1 ? " item" : " items") +
            " of the source named above " + (alone == 1 ? "was" : "were") + " left alone");
        return kExitFailed;
    }
    if (!args.quiet) std::cout << "Backup Finished!" << std::endl;
    return reporter.reported() ? kExitFailed : kExitDone;
}

}  // namespace twinmere
