// SPDX-License-Identifier: GPL-3.0-or-later
// twinmere-cli: the headless companion, for scripted runs and benchmarks.

#include <CLI/CLI.hpp>

#include <exception>
#include <iostream>
#include <new>
#include <set>
#include <string>
#if defined(__GLIBC__)  // known once a C library header is in
#include <malloc.h>
#endif

#include "cli/commands.h"
#include "cli/console.h"
#include "cli/undo_command.h"
#include "model/profile.h"
#include "platform/program_paths.h"

namespace {

using namespace twinmere;

// Every usage message ends with this hint, either after the message on the same line or on a line
// of its own.
constexpr const char* kTryHelp = "Try 'twinmere-cli --help'.";

// Where the log and the backup folder are when no option names them, as
// --help tells it on each system.
#ifdef _WIN32
const std::string kDefaultLog = "Twinmere.log beside the program, else in %LOCALAPPDATA%\\Twinmere";
// In this file these strings only feed the --help text of run and undo; no path is taken from
// them.
const std::string kDefaultBackups = "C:\\TwinmereBkDir";
#else
// The variable name stays unexpanded, so help shows the rule rather than this user's resolved
// path.
const std::string kDefaultLog = "$XDG_STATE_HOME/Twinmere/Twinmere.log";
const std::string kDefaultBackups = "TwinmereBkDir in the home folder";
#endif

// Each occurrence takes one word, so a profile number may follow.
void AddExcludeOptions(CLI::App* command, ExcludeArgs& excludes) {
    // TakeAll keeps every occurrence, not just the last, so `--exclude a --exclude b` gives
    // patterns a and b.
    command
        ->add_option("--exclude", excludes.patterns,
                     "PATTERN: leave out the items it matches, on both sides: neither copied, "
                     "overwritten nor deleted. Without a / it matches a name at any depth "
                     "('*.tmp', 'cache'); a / at the start or inside anchors it at the "
                     "profile's folders ('/cache', 'photos/raw'); a trailing / matches folders "
                     "only; * within a name, ** across names, ?, [...]. Repeat for more "
                     "patterns.")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    // Only the file names are collected here; no patterns file is opened while parsing.
    command
        ->add_option("--exclude-from", excludes.files,
                     "FILE: patterns, one per line (empty lines and lines starting with # "
                     "are skipped).")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

// plan and run both get their profile options from here, so `run --dry-run` and `plan` take the
// same profile words.
void AddProfileOptions(CLI::App* command, ProfileArgs& profiles) {
    // A positional option: each bare word after the subcommand that no option takes ends up here,
    // so `plan 1 3` names profiles 1 and 3.
    command->add_option("numbers", profiles.numbers,
                        "Stored profiles, by their number in `twinmere-cli list`.");
    // type_size(2, 3) lets one occurrence take two or three words, so `--pair /a /b 1101` is one
    // profile. The check runs on every word of the group, CODE included, which holds no | and
    // passes.
    command
        ->add_option("--pair", profiles.pairs,
                     "SOURCE TARGET [CODE]: a profile given here. CODE is four characters, each 0 "
                     "or 1: direction (0 Single, 1 Double), overwrite (0 Directly, 1 Only Older), "
                     "target's lacking (0 Copy, 1 Ignore), target's excess (0 Delete, 1 Ignore); "
                     "0000 is Backup, 1101 Synchronize. Without CODE, --mode gives it (Backup "
                     "by default). Repeat for more profiles; they are compared after the "
                     "numbered ones.")
        ->type_size(2, 3)
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->check([](const std::string& value) {
            // A profile line separates its fields with "|", so a path holding
            // one would be read back as other folders.
            return IsStorablePath(value) ? std::string() : "a folder path cannot contain |";
        });
    command->add_option("--mode", profiles.mode,
                        "backup or synchronize: the code of each --pair given without one "
                        "(default: backup).");
    command->add_option(
        "--compare", profiles.compare,
        "content: under Directly, files whose times and sizes are equal are also read and "
        "compared byte for byte, and replaced when they differ. On folders that are already "
        "alike this reads every file of both trees (1 GiB a side from the page cache: about "
        "0.3 s; from a cold disk, as long as reading it). Default: time and size.");
    // The exclude lists belong to the profile arguments, so plan and run get them through this
    // function while undo adds them directly.
    AddExcludeOptions(command, profiles.excludes);
}

// CLI11 says "A subcommand is required" for a word it does not know.
bool UnknownSubcommand(int argc, char** argv) {
    // This set must match the add_subcommand names in main; a command added there but not here
    // would be refused as unknown.
    static const std::set<std::string> known = {"list", "plan", "run", "undo"};
    // Only the first word not starting with - is judged. 'run' returns false at once and 'sync' is
    // reported. With no bare word at all, CLI11's own parse error is left to appear.
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (word.starts_with("-")) continue;
        if (known.count(word)) return false;
        std::cerr << "twinmere-cli: unknown command '" << word
                  << "'; the commands are list, plan, run and undo. " << kTryHelp << "\n";
        return true;
    }
    return false;
}

}  // namespace

// Returns the chosen command's status, kExitUsage for argument errors, and kExitFailed for
// refusals and failures.
int main(int argc, char** argv) {
#if defined(__GLIBC__)
    // A plan build reads folders on up to 17 threads, and the walk frees on
    // its own thread the listings the others made, so with an allocator arena
    // per thread every arena keeps what it once held: 36 to 39 MB at the peak
    // of a cold plan of a million files, against 30 to 31 MB with two arenas,
    // in the same time. This program allocates little else on other threads.
    ::mallopt(M_ARENA_MAX, 2);
#endif
    // Checked before any parsing, so every invocation ends here with kExitFailed when no home
    // folder is found, --help and --version included.
    if (!SettleHomeFolder()) {
        std::cerr << "twinmere-cli: HOME is not set, and the password database names no home "
                     "folder for this user: the settings, the log and the default backup folder "
                     "are found from it. Set HOME to run.\n";
        return kExitFailed;
    }
    // Runs before parse, so CLI11 and the commands see the UTF-8 form of the arguments.
    TakeArgumentsAsUtf8(argc, argv);
    CLI::App app{"Twinmere's headless companion: plans and runs folder pairs without windows."};
    // With no subcommand, parse throws a ParseError, which is turned below into kExitUsage and the
    // hint.
    app.require_subcommand(1);
    // --version throws CLI::Success, which is printed through app.exit below.
    app.set_version_flag("--version", std::string("twinmere-cli ") + TWINMERE_RELEASE);

    // Each command's options are bound by reference into its args struct. These structs must
    // outlive app.parse and are handed whole to the command.
    ListArgs listArgs;
    CLI::App* list = app.add_subcommand(
        "list", "Print the stored profiles: number, mode, source and target, numbered from 1.");
    list->add_flag("--lines", listArgs.lines, "Print the stored profile lines as they are.");

    PlanArgs planArgs;
    CLI::App* plan = app.add_subcommand(
        "plan",
        "Print the plan for the given profiles, one entry per line, in plan order: exactly "
        "the entries `run` would carry out, grouped by kind; within a kind the entry found "
        "last (so the last profile named) stands first.");
    AddProfileOptions(plan, planArgs.profiles);
    plan->add_option("--backup-dir", planArgs.backupDir,
                     "The backup folder the run would use (it takes no part in the plan).");
    // The option pointer is kept so -0 can be declared incompatible with it.
    CLI::Option* json = plan->add_flag(
        "--json", planArgs.json,
        "Print JSON Lines: one object per entry with kind, source, destination, size and mtime "
        "(ISO 8601, UTC). Bytes of a name that are not UTF-8 are written as \\udcXX.");
    // -0 together with --json is a ParseError, which exits with kExitUsage.
    plan->add_flag("-0", planArgs.nulEnded, "End each entry line with NUL, not a line break.")
        ->excludes(json);
    CLI::Option* summary = plan->add_flag(
        "--summary", planArgs.summary,
        "After the entries, print per kind the entries and the bytes to copy and to back up, "
        "and the total.");
    // --summary-only given with --summary is refused as a parse error in the same way.
    plan->add_flag("--summary-only", planArgs.summaryOnly, "Print the summary alone.")
        ->excludes(summary);
    // The flag is registered on plan only so that run's --quiet is accepted; planArgs.quiet is
    // set, but the help says it changes nothing.
    plan->add_flag("--quiet", planArgs.quiet,
                   "Accepted and ignored, as a run's option: a plan prints no progress. The "
                   "other options of run are refused here; `run --dry-run` takes them all.");

    RunArgs runArgs;
    CLI::App* run = app.add_subcommand(
        "run",
        "Plan the given profiles, carry out every entry, append the run's record to the "
        "log file and say \"Backup Finished!\". Progress goes to standard error.");
    AddProfileOptions(run, runArgs.profiles);
    // Joining kDefaultBackups makes this help text a std::string; no default value is set on the
    // option.
    run->add_option("--backup-dir", runArgs.backupDir,
                    "Where deleted and overwritten items are saved first (created when "
                    "missing; default: the backup folder the windows store, else " +
                        kDefaultBackups + ").");
    run->add_flag("--no-backup", runArgs.noBackup,
                  "Delete and overwrite without saving backup copies.");
    run->add_option(
        "--log", runArgs.logFile,
        "The log file to append to (default: " + kDefaultLog + ", the one the windows show).");
    run->add_flag("--allow-empty-source", runArgs.allowEmptySource,
                  "Run even when a source folder is empty while the plan deletes items from its "
                  "target (refused otherwise: an unmounted disk looks like that).");
    run->add_flag("--wait", runArgs.wait,
                  "When another run (from the windows or the command line) holds one of this "
                  "run's folders, wait for it to end instead of being refused at once.");
    run->add_flag("--keep-going", runArgs.keepGoing,
                  "Go on after an entry fails, leaving out only what depends on it; list every "
                  "failure at the end.");
    // Kept so --verbose can be declared incompatible with it.
    CLI::Option* quiet = run->add_flag(
        "--quiet", runArgs.quiet,
        "Print only what went wrong: no progress, no figures, no \"Backup Finished!\".");
    run->add_flag("--verbose", runArgs.verbose, "Also print each backup made.")->excludes(quiet);
    // Both -n and --dry-run set the same flag.
    run->add_flag("-n,--dry-run", runArgs.dryRun,
                  "Print the plan, exactly as `plan` does for the same profiles, and change "
                  "nothing. Every other option of run is accepted.");
    run->add_option("--max-delete", runArgs.maxDelete,
                    "N: refuse, before any change, a profile whose plan deletes more than N "
                    "items (files, links and folders, those inside a deleted folder included, "
                    "as rsync counts them). Default: maxdelete in section [limits] of the "
                    "settings file, else no limit.");
    run->add_flag("--create-target", runArgs.createTarget,
                  "Make a target folder that does not exist yet when its parent folder does.");

    UndoArgs undoArgs;
    CLI::App* undo = app.add_subcommand(
        "undo",
        "Put back what a recorded run changed: every item it deleted or overwrote is moved back "
        "from the backup folder, every item it made is moved into the backup folder (never "
        "lost). The undo is a run of its own, with its own record, so it can be undone too. "
        "Example: twinmere-cli undo --dry-run, then twinmere-cli undo.");
    undo->add_flag("--dry-run", undoArgs.dryRun,
                   "Print what the undo would do, one entry per line, and change nothing.");
    // The record is passed on as text. UndoCommand then requires a whole number from 1 to the
    // count of records in the log, or throws UsageError.
    undo->add_option("--record", undoArgs.record,
                     "Which run: 1 (the default) is the last recorded in the log, 2 the one "
                     "before, and so on.");
    undo->add_option("--log", undoArgs.logFile,
                     "The log to read the run from and append the undo's record to "
                     "(default: " +
                         kDefaultLog + ").");
    // undo takes no profile options: the folders it works in come from the recorded run.
    AddExcludeOptions(undo, undoArgs.excludes);
    undo->add_flag("--wait", undoArgs.wait,
                   "When another run holds one of the undo's folders, wait for it to end.");
    undo->add_flag("--quiet", undoArgs.quiet,
                   "Print only what went wrong: no progress, no \"Undo Finished!\".");
    undo->add_flag("--force", undoArgs.force,
                   "For a run made without backups, whose deleted and overwritten items are "
                   "gone: still take away what it made.");

    // Runs before parse and outside the try, and exits with kExitUsage like any parse error.
    if (UnknownSubcommand(argc, argv)) return kExitUsage;
    try {
        // parse fills every bound args struct. require_subcommand(1) ensures one command was
        // given, and the chain below runs it.
        app.parse(argc, argv);
        if (*list) return ListCommand(listArgs);
        if (*plan) return PlanCommand(planArgs);
        if (*run) return RunCommand(runArgs);
        if (*undo) return UndoCommand(undoArgs);
    } catch (const CLI::Success& e) {  // --help, --version
        // app.exit prints the help or version text and returns CLI11's success code.
        return app.exit(e);
    } catch (const CLI::ExtrasError& e) {
        // This handler sits before ParseError, from which CLI11's ExtrasError derives, so leftover
        // words get the hint on the same line.
        std::cerr << "twinmere-cli: " << e.what() << " " << kTryHelp << "\n";
        return kExitUsage;
    } catch (const CLI::ParseError& e) {
        std::cerr << "twinmere-cli: " << e.what() << "\n" << kTryHelp << "\n";
        return kExitUsage;
    } catch (const UsageError& e) {
        // A UsageError thrown by a command, such as an out-of-range --record, counts as a usage
        // fault too.
        std::cerr << "twinmere-cli: " << e.message << "\n";
        return kExitUsage;
    } catch (const Refusal& e) {
        // A Refusal means a command declined to act, which is a failure and not a usage error.
        std::cerr << "twinmere-cli: " << e.message << "\n";
        return kExitFailed;
    } catch (const std::bad_alloc&) {
        // Caught before std::exception, its base class, so running out of memory gets its own
        // message.
        std::cerr << "twinmere-cli: out of memory; what was done so far is in the log\n";
        return kExitFailed;
    } catch (const std::exception& e) {
        // A failure no part of the program expected still ends it with a
        // status and its reason, never an abort.
        std::cerr << "twinmere-cli: stopped by an unexpected failure: " << e.what() << "\n";
        return kExitFailed;
    }
    // Reached only if parse returns while none of the four subcommands is set.
    return kExitUsage;
}
