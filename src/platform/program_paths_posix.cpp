// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/program_paths.h"

#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "model/path_names.h"
#include "platform/unique_fd.h"

namespace twinmere {

bool SettleHomeFolder() {
    // Only an absolute HOME is kept; anything else is replaced by the password database's home
    // folder for the effective user, overwriting the old value.
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return true;
    const passwd* user = ::getpwuid(::geteuid());
    if (!user || !user->pw_dir || user->pw_dir[0] != '/') return false;
    return ::setenv("HOME", user->pw_dir, 1) == 0;
}

namespace {

// An XDG base folder: the variable when it holds an absolute path, else
// `fallback` below the home folder.
std::string BaseFolder(const char* variable, const char* fallback) {
    const char* set = std::getenv(variable);
    // The variable counts only when it starts with '/'; otherwise the fallback is joined to HOME,
    // which SettleHomeFolder is meant to have set first.
    if (set && set[0] == '/') return set;
    const char* home = std::getenv("HOME");
    return WithTrailingSeparator(home ? home : "") + fallback;
}

std::string StateHome() {
    return BaseFolder("XDG_STATE_HOME", ".local/state");
}

std::string DataHome() {
    return BaseFolder("XDG_DATA_HOME", ".local/share");
}

// Makes the folder and every missing folder above it.
void MakeFolders(const std::string& folder) {
    // Each prefix ending just before a '/' is made, and then the whole path once `at` reaches the
    // end; starting at 1 skips the root. For "/a/b": at=2 makes "/a", at=4 makes "/a/b".
    for (std::size_t at = 1; at <= folder.size(); ++at) {
        if (at < folder.size() && folder[at] != '/') continue;
        (void)::mkdir(folder.substr(0, at).c_str(), 0777);  // what exists already stays
    }
}

// Appends `from` to the end of `to` and removes it; false when nothing moved.
bool MoveInto(const std::string& from, const std::string& to) {
    const Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    // The log is created when missing, so the first earlier log can start it; 0666 is trimmed by
    // the umask.
    const Fd out(::open(to.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    if (!in.ok() || !out.ok()) return false;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
        if (n < 0) return false;
        if (n == 0) break;
        // write may take fewer bytes than asked, so the rest of the chunk is written until all n
        // are done; a failed read or write returns false with the source still in place.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out.get(), buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0) return false;
            done += w;
        }
    }
    // The source is unlinked only after the appended bytes are synced to disk.
    return ::fsync(out.get()) == 0 && ::unlink(from.c_str()) == 0;
}

bool IsFile(const std::string& path, struct stat& st) {
    // stat follows links, so a link to a regular file counts as a file.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string DefaultLogFilePath() {
    return WithTrailingSeparator(StateHome()) + "Twinmere/Twinmere.log";
}

std::vector<std::string> EarlierLogFilePaths() {
    // Beside the program, where root's runs used to leave it; the windows'
    // and the command line's per-user data folders.
    std::vector<std::string> places;
    if (const std::string program = ProgramFolder(); !program.empty())
        places.push_back(WithTrailingSeparator(program) + "Twinmere.log");
    places.push_back(WithTrailingSeparator(DataHome()) + "Twinmere/Twinmere/Twinmere.log");
    places.push_back(WithTrailingSeparator(DataHome()) + "twinmere-cli/Twinmere.log");
    return places;
}

std::string PrepareLogFile() {
    const std::string log = DefaultLogFilePath();
    MakeFolders(ParentOf(log));
    struct stat st {};
    // lstat does not follow links: any entry at the log's path, a dangling link included, counts
    // as an existing log and ends the gathering.
    if (::lstat(log.c_str(), &st) == 0) return log;
    struct Found {
        std::string path;
        timespec modified;
    };
    std::vector<Found> found;
    for (const std::string& place : EarlierLogFilePaths()) {
        struct stat at {};
        if (place != log && IsFile(place, at)) found.push_back({place, at.st_mtim});
    }
    // The sort is stable, with seconds compared first and then nanoseconds. Logs with equal times
    // keep the order of EarlierLogFilePaths.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.modified.tv_sec != b.modified.tv_sec ? a.modified.tv_sec < b.modified.tv_sec
                                                      : a.modified.tv_nsec < b.modified.tv_nsec;
    });
    for (const Found& earlier : found) {
        // The oldest becomes the log by its name alone; the rest join it.
        if (::lstat(log.c_str(), &st) != 0 && ::rename(earlier.path.c_str(), log.c_str()) == 0)
            continue;
        MoveInto(earlier.path, log);
    }
    return log;
}

std::string RunWorkFolder() {
    return WithTrailingSeparator(StateHome()) + "Twinmere/runs";
}

std::string CurrentFolder() {
    std::string current(PATH_MAX + 1, '\0');
    // getcwd fails for a path longer than the buffer and leaves errno set, as the header's
    // contract says.
    if (::getcwd(current.data(), current.size()) == nullptr) return {};
    current.resize(std::strlen(current.c_str()));
    return current;
}

std::string ProgramFolder() {
    std::string program(PATH_MAX + 1, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", program.data(), program.size());
    // readlink writes no terminating NUL and truncates silently, so a result that fills the buffer
    // is treated as unknown; without /proc the folder is empty too.
    if (n <= 0 || static_cast<std::size_t>(n) >= program.size()) return {};
    program.resize(static_cast<std::size_t>(n));
    return ParentOf(program);
}

}  // namespace twinmere
