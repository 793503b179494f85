// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/exclude_args.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#endif

#include <cerrno>
#include <cstring>

#include "cli/commands.h"
#ifdef _WIN32
#include "platform/windows_paths.h"
#endif

namespace twinmere {

namespace {

// Thrown as a usage error, so the exit status is 2, not 1; the message holds the file as made
// absolute and the system's text for the error number.
[[noreturn]] void CannotRead(const std::string& file, int error) {
    throw UsageError{"--exclude-from: " + file + ": " + std::strerror(error)};
}

// On Windows the UTF-8 path is widened first, so names outside the ANSI code page still open; a
// negative result leaves the cause in errno.
int OpenForReading(const std::string& file) {
#ifdef _WIN32
    return ::_wopen(windows::WideName(file).c_str(), _O_RDONLY | _O_BINARY);
#else
    return ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
#endif
}

// Read with the system's calls: a stream given a folder throws an exception
// of its own instead of saying what is wrong.
std::string ReadWhole(const std::string& file) {
    const int fd = OpenForReading(file);
    if (fd < 0) CannotRead(file, errno);
    struct stat st {};
    // Opening a folder can succeed, so it is checked here to report EISDIR rather than whatever
    // read would give.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        CannotRead(file, EISDIR);
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        // A read cut short by a signal, such as an interrupt that only asks to stop, is tried
        // again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // errno is kept before close, which may change it.
            const int error = errno;
            ::close(fd);
            CannotRead(file, error);
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

}  // namespace

ExcludePatterns ReadExcludes(const ExcludeArgs& args) {
    ExcludePatterns patterns;
    for (const std::string& pattern : args.patterns) {
        // Add returns the reason a pattern is malformed, or empty when it was taken; the first bad
        // pattern ends the reading.
        if (std::string wrong = patterns.Add(pattern); !wrong.empty())
            throw UsageError{"--exclude '" + pattern + "': " + wrong};
    }
    for (const std::string& given : args.files) {
        const std::string file = MadeAbsolute(given, "--exclude-from");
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
