// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the log's journals need of each platform's files: finding them and
// reading them. Inside the log file's own code only.

#include <cstddef>
#include <string>
#include <vector>

namespace twinmere::log_io {

// The journal files beside a log (in JournalFolderFor(logPath)), newest
// first: the time leads each name.
std::vector<std::string> JournalFiles(const std::string& logPath);
// The file's first `most` bytes or more, or all of it; empty when it cannot
// be read.
std::string ReadFileText(const std::string& path, std::size_t most = std::string::npos);

}  // namespace twinmere::log_io
