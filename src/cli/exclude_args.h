// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The exclude options of twinmere-cli: --exclude PATTERN (repeatable) and
// --exclude-from FILE, read into the patterns the engine matches.

#include <string>
#include <vector>

#include "model/exclude_patterns.h"

namespace twinmere {

struct ExcludeArgs {
    std::vector<std::string> patterns;  // --exclude
    std::vector<std::string> files;     // --exclude-from
};

// The patterns given and those the files hold (see ExcludeFileLines). Throws
// UsageError (cli/commands.h) for a malformed pattern, naming it and, for one
// from a file, the file and the line, or for a file that cannot be read.
ExcludePatterns ReadExcludes(const ExcludeArgs& args);

}  // namespace twinmere
