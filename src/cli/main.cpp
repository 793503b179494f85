// twinmere-cli: the headless companion, for scripted runs and benchmarks.

#include <unistd.h>
#include <CLI/CLI.hpp>

#include <QCoreApplication>
#include <array>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_progress.h"
#include "cli/stream_reporter.h"
#include "engine/run_driver.h"
#include "model/fields.h"
#include "model/path_names.h"
#include "model/profile.h"
#include "platform/log_file.h"
#include "platform/posix_file_system.h"
#include "platform/program_paths.h"
#include "platform/settings_store.h"

namespace {

using namespace twinmere;

using PairArgs = std::vector<std::array<std::string, 3>>;

constexpr const char* kUsage =
    "usage: twinmere-cli list | plan [NUMBER ...] [--pair SOURCE TARGET CODE ...] | run [NUMBER "
    "...] [--pair SOURCE TARGET CODE ...] [--backup-dir DIR] [--no-backup] [--log FILE] "
    "[--allow-empty-source]";

// What to compare: stored profiles by their number in the list (from 1),
// then the pairs given on the command line, in that order.
struct Profiles {
    std::vector<std::size_t> numbers;
    PairArgs pairs;
};

// Each number and each --pair is one ticked profile. Throws CLI::ValidationError
// for a number that names no stored profile.
std::vector<ProfileRow> ProfileRows(const Profiles& profiles) {
    std::vector<ProfileRow> rows;
    if (profiles.numbers.empty() && profiles.pairs.empty())
        throw CLI::ValidationError("name at least one stored profile by its number, or a --pair");
    if (!profiles.numbers.empty()) {
        const std::vector<std::string> stored = LoadProfiles(SettingsStore());
        for (std::size_t n : profiles.numbers) {
            if (n < 1 || n > stored.size())
                throw CLI::ValidationError("there is no stored profile " + std::to_string(n) +
                                           " (see twinmere-cli list)");
            rows.push_back({stored[n - 1], true});
        }
    }
    for (const auto& [source, target, code] : profiles.pairs)
        rows.push_back({ComposeProfileLine(source, Mode::Backup, target, code), true});
    return rows;
}

int RunList() {
    const std::vector<std::string> stored = LoadProfiles(SettingsStore());
    for (std::size_t i = 0; i < stored.size(); ++i)
        std::cout << i + 1 << "  " << stored[i] << "\n";
    std::cout << std::flush;
    return 0;
}

// The folders a plan build or a run works in: every profile's two folders
// and the backup folder. Opened once, so that nothing beneath them is ever
// reached through a link that appears while the run works.
std::vector<std::string> Roots(const std::vector<ProfileRow>& rows, const std::string& backupDir) {
    std::vector<std::string> roots;
    for (const ProfileRow& row : rows) {
        roots.push_back(getword(row.line, 1));
        roots.push_back(getword(row.line, 2));
    }
    if (!backupDir.empty()) roots.push_back(backupDir);
    return roots;
}

// Opens the roots with the run journals' folder set; false (reported) when one cannot be opened.
bool OpenRoots(PosixFileSystem& fs, StreamReporter& reporter,
               const std::vector<std::string>& roots) {
    fs.SetWorkFolder(RunWorkFolder().toStdString());
    Status opened = fs.OpenRoots(roots);
    if (!opened.ok())
        reporter.ReportError("gogogo", "addtolist", opened.number, opened.description);
    return opened.ok();
}

int RunPlan(const std::vector<ProfileRow>& rows) {
    PosixFileSystem fs;
    StreamReporter reporter(std::cerr);
    if (!OpenRoots(fs, reporter, Roots(rows, {}))) return 1;
    Plan plan;
    BuildPlan(fs, reporter, rows, {}, plan);
    std::string out;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        out += EntryText(plan.at(i));
        out += '\n';
        if (out.size() > (1 << 20)) {
            std::cout << out;
            out.clear();
        }
    }
    std::cout << out << std::flush;
    return reporter.reported() ? 1 : 0;
}

struct RunArgs {
    Profiles profiles;
    std::string backupDir;
    bool noBackup = false;
    std::string logFile;
    bool allowEmptySource = false;
};

// An unmounted disk leaves an empty folder at its mount point, and mirroring
// that deletes the whole target. The preview shows this to a person; a run
// from the command line has none, so it refuses. Returns the message, or
// empty when no pair is in that state.
std::string EmptySourceTrap(FileSystem& fs, const std::vector<ProfileRow>& rows, const Plan& plan) {
    for (const ProfileRow& row : rows) {
        const std::string source = getword(row.line, 1);
        const std::string target = getword(row.line, 2);
        Result<FolderListing> listing = fs.ListFolder(source);
        if (!listing.ok() || !listing.value.folders.empty() || !listing.value.files.empty())
            continue;
        const std::string inside = WithTrailingSeparator(target);
        std::size_t deletions = 0;
        for (std::size_t i = 0; i < plan.size(); ++i) {
            const PlanEntry& e = plan.at(i);
            if (e.ticked &&
                (e.kind == ActionKind::DeleteFile || e.kind == ActionKind::DeleteFolder) &&
                e.from.starts_with(inside))
                ++deletions;
        }
        if (deletions > 0)
            return "twinmere-cli: the source folder |" + source +
                   "| is empty, and the plan would delete " + std::to_string(deletions) +
                   " item(s) from the target folder |" + target +
                   "|. Nothing was changed. A disk that is not mounted leaves an empty folder like "
                   "this; if the target is really to be emptied, run again with "
                   "--allow-empty-source.";
    }
    return {};
}

int RunRun(const RunArgs& args, const std::vector<ProfileRow>& rows) {
    PosixFileSystem fs;
    StreamReporter reporter(std::cerr);
    const std::string backupDir =
        args.backupDir.empty() ? LoadBackupFolder(SettingsStore()) : args.backupDir;
    if (!OpenRoots(fs, reporter, Roots(rows, backupDir))) return 1;
    Plan plan;
    addtolist(fs, reporter, rows, backupDir, plan);
    if (!args.allowEmptySource) {
        if (std::string trap = EmptySourceTrap(fs, rows, plan); !trap.empty()) {
            std::cerr << trap << std::endl;
            return 1;
        }
    }
    // What killed runs left in these trees goes before this run adds its own.
    if (Status s = fs.RemoveLeftovers(); !s.ok())
        reporter.ReportError("gogogo", "Begin", s.number, s.description);
    CliRunWindows windows(std::cerr, std::cout, ::isatty(STDERR_FILENO) == 1);
    FileLogSink log(args.logFile.empty() ? DefaultLogFilePath()
                                         : QString::fromStdString(args.logFile));
    Begin(fs, reporter, plan, windows, log, BeginChoices{backupDir, !args.noBackup});
    return reporter.reported() ? 1 : 0;
}

void AddProfileOptions(CLI::App* command, Profiles& profiles) {
    command->add_option("numbers", profiles.numbers,
                        "Stored profiles to compare, by their number in `twinmere-cli list`.");
    command
        ->add_option("--pair", profiles.pairs,
                     "SOURCE TARGET CODE: a profile to compare; CODE is four 0/1 characters "
                     "(direction, overwrite, lacking, excess), e.g. 0000 for Backup, 1101 for "
                     "Synchronize. Repeat for more profiles; they are planned in that order, "
                     "after the numbered ones.")
        ->check([](const std::string& value) {
            // A profile line separates its fields with "|", so a path holding
            // one would be read back as other folders.
            return IsStorablePath(value) ? std::string() : "a folder path cannot contain |";
        });
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication qt(argc, argv);  // the program's folder, where the log lives
    CLI::App app{"Twinmere's headless companion: plans and runs folder pairs without windows."};
    app.require_subcommand(1);

    CLI::App* list = app.add_subcommand(
        "list", "Print the stored profiles, one per line, each with its number from 1.");

    Profiles planProfiles;
    CLI::App* plan = app.add_subcommand(
        "plan", "Print the plan for the given profiles, one entry per line, in plan order.");
    AddProfileOptions(plan, planProfiles);

    RunArgs runArgs;
    CLI::App* run = app.add_subcommand(
        "run",
        "Plan the given profiles, carry out every entry, append the run's record to the "
        "log file and say \"Backup Finished!\". Progress goes to standard error.");
    AddProfileOptions(run, runArgs.profiles);
    run->add_option("--backup-dir", runArgs.backupDir,
                    "Where deleted and overwritten items are saved first (created when "
                    "missing; default: the backup folder the windows store, else "
                    "TwinmereBkDir in the home folder).");
    run->add_flag("--no-backup", runArgs.noBackup,
                  "Delete and overwrite without saving backup copies.");
    run->add_option("--log", runArgs.logFile,
                    "The log file to append to (default: Twinmere.log beside the program).");
    run->add_flag("--allow-empty-source", runArgs.allowEmptySource,
                  "Run even when a source folder is empty while the plan deletes items from its "
                  "target (refused otherwise: an unmounted disk looks like that).");

    std::vector<ProfileRow> rows;
    try {
        app.parse(argc, argv);
        if (*plan) rows = ProfileRows(planProfiles);
        if (*run) rows = ProfileRows(runArgs.profiles);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "twinmere-cli: " << e.what() << "\n" << kUsage << "\n";
        return 2;
    }
    if (*list) return RunList();
    if (*plan) return RunPlan(rows);
    if (*run) return RunRun(runArgs, rows);
    return 2;
}
