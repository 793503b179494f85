// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Running the real twinmere-cli from a test: its exit status, standard
// output and standard error, with the settings in a temporary folder.

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "common/test_support.h"

namespace twinmere::testing {

struct CliOutcome {
    int status = -1;
    std::string out, err;
};

// The text as one shell word.
inline std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// One settings folder for the whole test program: Qt settles its location once.
inline const std::string& CliConfigHome() {
    static TempDir config;
    ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    return config.path();
}

// Runs twinmere-cli with `args` (already quoted for the shell), its output
// kept in files in `scratch`.
inline CliOutcome RunCli(const std::string& args, const TempDir& scratch) {
    CliConfigHome();
    const std::string out = scratch / "cli-stdout", err = scratch / "cli-stderr";
    const std::string command =
        Quote(TWINMERE_CLI) + " " + args + " >" + Quote(out) + " 2>" + Quote(err);
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(out), ReadFile(err)};
}

}  // namespace twinmere::testing
