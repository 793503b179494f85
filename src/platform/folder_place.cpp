// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/folder_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/sysmacros.h>
#endif

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <utility>

#include "model/path_names.h"

namespace twinmere {

namespace {

FolderPlace::Id IdOf(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// mountinfo writes space, tab, newline and backslash as \ooo.
std::string Unescape(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string_view digits = field.substr(i + 1, 3);
            if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string::npos) {
                out.push_back(static_cast<char>(std::stoi(std::string(digits), nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

// The folder and the identities above it, walking ".." from the opened folder.
Status Ancestry(int fd, FolderPlace& place) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return Status::FromErrno(errno);
    place.id = IdOf(st);
    int current = ::dup(fd);
    FolderPlace::Id previous = place.id;
    while (current >= 0) {
        int parent = ::openat(current, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(current);
        if (parent < 0) break;  // an unreadable ancestor ends what can be known
        if (::fstat(parent, &st) != 0) {
            ::close(parent);
            break;
        }
        if (IdOf(st) == previous) {  // the root is its own parent
            ::close(parent);
            break;
        }
        previous = IdOf(st);
        place.ancestors.push_back(previous);
        current = parent;
    }
    return Status::Ok();
}

#ifdef __linux__
// The folder's path from the root of its own file system: the mount that holds
// it is the one with the longest mount point above its resolved path and the
// same device; its root (the folder a bind mount shows) comes first.
std::string PathOnDevice(const std::string& resolved, dev_t device) {
    std::ifstream in("/proc/self/mountinfo");
    const std::string wanted = std::to_string(major(device)) + ":" + std::to_string(minor(device));
    std::string line, best, bestRoot;
    bool found = false;
    while (std::getline(in, line)) {
        MountLine m = ParseMountLine(line);
        if (m.device != wanted || !IsSameOrInside(resolved, m.mountPoint)) continue;
        if (!found || m.mountPoint.size() >= best.size()) {
            best = m.mountPoint;
            bestRoot = m.root;
            found = true;
        }
    }
    if (!found) return {};
    std::string rest = resolved.substr(WithoutTrailingSeparator(best).size());
    if (!rest.empty() && rest.front() != '/') rest.insert(rest.begin(), '/');
    std::string root = WithoutTrailingSeparator(bestRoot);
    if (root == "/") root.clear();
    std::string onDevice = root + rest;
    return onDevice.empty() ? "/" : onDevice;
}
#endif

}  // namespace

MountLine ParseMountLine(std::string_view line) {
    // id parent major:minor root mount-point options ... - type source super
    std::string_view fields[5];
    std::size_t at = 0;
    for (auto& f : fields) {
        while (at < line.size() && line[at] == ' ')
            ++at;
        std::size_t end = line.find(' ', at);
        if (end == std::string_view::npos) end = line.size();
        f = line.substr(at, end - at);
        at = end;
    }
    if (fields[4].empty()) return {};
    return {std::string(fields[2]), Unescape(fields[3]), Unescape(fields[4])};
}

Result<FolderPlace> LocateFolder(const std::string& folder) {
    Result<FolderPlace> r;
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return {Status::FromErrno(errno, folder), {}};
    r.status = Ancestry(fd, r.value);
#ifdef __linux__
    if (r.ok()) {
        char resolved[64];
        std::snprintf(resolved, sizeof resolved, "/proc/self/fd/%d", fd);
        std::string target(4096, '\0');
        ssize_t n = ::readlink(resolved, target.data(), target.size());
        struct stat st;
        if (n > 0 && static_cast<std::size_t>(n) < target.size() && ::fstat(fd, &st) == 0) {
            target.resize(static_cast<std::size_t>(n));
            r.value.pathOnDevice = PathOnDevice(target, st.st_dev);
        }
    }
#endif
    ::close(fd);
    return r;
}

}  // namespace twinmere
