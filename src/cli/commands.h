// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The subcommands of twinmere-cli. Each returns the process's exit status:
// 0 when everything asked was done, 1 when something failed or was refused,
// 2 for a usage error.

#include <string>
#include <vector>

#include "cli/exclude_args.h"

namespace twinmere {

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// A usage error found after parsing: its message, for standard error.
struct UsageError {
    std::string message;
};

// A refusal found before anything was done (exit status 1, not 2): its
// message, for standard error. An unreadable settings file is one for every
// subcommand alike.
struct Refusal {
    std::string message;
};

// The profiles a plan or a run is for: stored ones by their number in the
// list (from 1), then the pairs given on the command line, in that order.
struct ProfileArgs {
    std::vector<std::string> numbers;
    std::vector<std::vector<std::string>> pairs;  // SOURCE TARGET [CODE]
    std::string mode;                             // for pairs given without a code
    std::string compare;                          // "content", or empty for time and size
    ExcludeArgs excludes;
};

struct PlanArgs {
    ProfileArgs profiles;
    std::string backupDir;
    bool json = false;         // JSON Lines
    bool nulEnded = false;     // each line ends in NUL instead of a line break
    bool summary = false;      // the figures after the entries
    bool summaryOnly = false;  // the figures alone
    bool quiet = false;        // taken for run's sake; a plan prints no progress anyway
};

struct RunArgs {
    ProfileArgs profiles;
    std::string backupDir;
    bool noBackup = false;
    std::string logFile;
    bool allowEmptySource = false;
    bool keepGoing = false;
    bool wait = false;
    bool quiet = false;         // no progress and no figures: only what went wrong
    bool verbose = false;       // each backup made as well
    bool dryRun = false;        // print the plan as `plan` does, and change nothing
    std::string maxDelete;      // refuse a profile deleting more items; empty: the stored limit
    bool createTarget = false;  // make a missing target folder whose parent exists
};

struct ListArgs {
    bool lines = false;
};

// A path given on the command line or stored by hand, made absolute against
// the current folder before anything logs or journals it, so that no later
// reading of it depends on where it was typed. `what` names it in the
// refusal when the current folder cannot be read.
std::string MadeAbsolute(const std::string& path, const std::string& what);

// The log a run or an undo appends to: --log made absolute, or the default
// one made ready. Throws, naming what is wrong, when a record could not be
// appended to it (a usage error for a --log given, a refusal otherwise).
std::string UsableLog(const std::string& given);

int ListCommand(const ListArgs& args);
// Throw UsageError for a bad number, code or mode, Refusal for a settings
// file that cannot be read.
int PlanCommand(const PlanArgs& args);
int RunCommand(const RunArgs& args);

}  // namespace twinmere
