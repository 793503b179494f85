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
#include "model/path_names.h"
#include "model/profile.h"
#include "platform/log_file.h"
#include "platform/posix_file_system.h"
#include "platform/program_paths.h"

namespace {

using namespace twinmere;

using PairArgs = std::vector<std::array<std::string, 3>>;

constexpr const char* kUsage =
    "usage: twinmere-cli plan --pair SOURCE TARGET CODE [--pair ...]\n"
    "       twinmere-cli run --pair SOURCE TARGET CODE [--pair ...] [--backup-dir DIR] "
    "[--no-backup] [--log FILE] [--allow-empty-source]";

// Each --pair is one ticked profile with that option code.
std::vector<ProfileRow> RowsFromPairs(const PairArgs& pairs) {
    std::vector<ProfileRow> rows;
    for (const auto& [source, target, code] : pairs) {
        std::string line =
            "|" + source + "| => |" + target + "|" + std::string(50, ' ') + "|" + code + "|";
        rows.push_back({std::move(line), true});
    }
    return rows;
}

int RunPlan(const PairArgs& pairs) {
    PosixFileSystem fs;
    StreamReporter reporter(std::cerr);
    Plan plan;
    BuildPlan(fs, reporter, RowsFromPairs(pairs), {}, plan);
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
    PairArgs pairs;
    std::string backupDir;
    bool noBackup = false;
    std::string logFile;
    bool allowEmptySource = false;
};

// An unmounted disk leaves an empty folder at its mount point, and mirroring
// that deletes the whole target. The preview shows this to a person; a run
// from the command line has none, so it refuses. Returns the message, or
// empty when no pair is in that state.
std::string EmptySourceTrap(FileSystem& fs, const PairArgs& pairs, const Plan& plan) {
    for (const auto& [source, target, code] : pairs) {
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

int RunRun(const RunArgs& args) {
    PosixFileSystem fs;
    StreamReporter reporter(std::cerr);
    const std::string backupDir =
        args.backupDir.empty() ? DefaultBackupFolder().toStdString() : args.backupDir;
    Plan plan;
    addtolist(fs, reporter, RowsFromPairs(args.pairs), backupDir, plan);
    if (!args.allowEmptySource) {
        if (std::string trap = EmptySourceTrap(fs, args.pairs, plan); !trap.empty()) {
            std::cerr << trap << std::endl;
            return 1;
        }
    }
    CliRunWindows windows(std::cerr, std::cout, ::isatty(STDERR_FILENO) == 1);
    FileLogSink log(args.logFile.empty() ? DefaultLogFilePath()
                                         : QString::fromStdString(args.logFile));
    Begin(fs, reporter, plan, windows, log, BeginChoices{backupDir, !args.noBackup});
    return reporter.reported() ? 1 : 0;
}

void AddPairOption(CLI::App* command, PairArgs& pairs) {
    command
        ->add_option("--pair", pairs,
                     "SOURCE TARGET CODE: a profile to compare; CODE is four 0/1 characters "
                     "(direction, overwrite, lacking, excess), e.g. 0000 for Backup, 1101 for "
                     "Synchronize. Repeat for more profiles; they are planned in that order.")
        ->required()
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

    PairArgs planPairs;
    CLI::App* plan = app.add_subcommand(
        "plan", "Print the plan for the given folder pairs, one entry per line, in plan order.");
    AddPairOption(plan, planPairs);

    RunArgs runArgs;
    CLI::App* run = app.add_subcommand(
        "run",
        "Plan the given folder pairs, carry out every entry, append the run's record to the "
        "log file and say \"Backup Finished!\". Progress goes to standard error.");
    AddPairOption(run, runArgs.pairs);
    run->add_option("--backup-dir", runArgs.backupDir,
                    "Where deleted and overwritten items are saved first (created when "
                    "missing; default: TwinmereBkDir in the home folder).");
    run->add_flag("--no-backup", runArgs.noBackup,
                  "Delete and overwrite without saving backup copies.");
    run->add_option("--log", runArgs.logFile,
                    "The log file to append to (default: Twinmere.log beside the program).");
    run->add_flag("--allow-empty-source", runArgs.allowEmptySource,
                  "Run even when a source folder is empty while the plan deletes items from its "
                  "target (refused otherwise: an unmounted disk looks like that).");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "twinmere-cli: " << e.what() << "\n" << kUsage << "\n";
        return 2;
    }
    if (*plan) return RunPlan(planPairs);
    if (*run) return RunRun(runArgs);
    return 2;
}
