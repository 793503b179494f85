// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/exclude_args.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "cli/commands.h"

namespace twinmere {

namespace {

std::string ReadWhole(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::string text;
    if (in) text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in && !in.eof()) throw UsageError{"--exclude-from " + file + ": " + std::strerror(errno)};
    return text;
}

}  // namespace

ExcludePatterns ReadExcludes(const ExcludeArgs& args) {
    ExcludePatterns patterns;
    for (const std::string& pattern : args.patterns) {
        if (std::string wrong = patterns.Add(pattern); !wrong.empty())
            throw UsageError{"--exclude '" + pattern + "': " + wrong};
    }
    for (const std::string& file : args.files) {
        const std::string text = ReadWhole(file);
        // Lines are counted in the file as it stands, skipped ones included.
        std::size_t number = 0;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            ++number;
            for (const std::string& pattern :
                 ExcludeFileLines(std::string_view(text).substr(start, end - start))) {
                if (std::string wrong = patterns.Add(pattern); !wrong.empty())
                    throw UsageError{"--exclude-from " + file + ", line " + std::to_string(number) +
                                     ": '" + pattern + "': " + wrong};
            }
            start = end + 1;
        }
    }
    return patterns;
}

}  // namespace twinmere
