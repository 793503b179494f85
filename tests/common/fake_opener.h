// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Stands in for the desktop's opener of files: while it lives, PATH is a
// temporary folder holding only an `xdg-open` script that records its
// arguments and exits with the status it was given (or no xdg-open at all).

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/test_support.h"

namespace twinmere::testing {

class FakeOpener {
public:
    static constexpr int kMissing = -1;  // no xdg-open on PATH

    explicit FakeOpener(int exitCode) {
        if (const char* path = std::getenv("PATH")) savedPath_ = path;
        if (exitCode != kMissing) {
            // printf is the shell's own: PATH holds nothing else.
            WriteFile(bin_ / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + Record() +
                                             "'\nexit " + std::to_string(exitCode) + "\n");
            ::chmod((bin_ / "xdg-open").c_str(), 0755);
        }
        ::setenv("PATH", bin_.path().c_str(), 1);
    }
    ~FakeOpener() { ::setenv("PATH", savedPath_.c_str(), 1); }
    FakeOpener(const FakeOpener&) = delete;
    FakeOpener& operator=(const FakeOpener&) = delete;

    bool Called() const { return Exists(Record()); }
    // The arguments of the last call, one a line (so none may hold a line break).
    std::vector<std::string> Arguments() const {
        std::vector<std::string> lines;
        const std::string text = ReadFile(Record());
        for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos;
             at = end + 1)
            lines.push_back(text.substr(at, end - at));
        if (lines.empty() || lines[0] != std::to_string(lines.size() - 1)) return {"<garbled>"};
        return {lines.begin() + 1, lines.end()};
    }

private:
    std::string Record() const { return record_ / "arguments"; }
    TempDir bin_;
    TempDir record_;
    std::string savedPath_;
};

}  // namespace twinmere::testing
