// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/run_needs.h"

namespace twinmere {

Status Presence(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? Status::Ok() : Status::FromErrno(errno, path);
}

Status FolderTakesFiles(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return Status::FromErrno(errno, folder);
    if (!S_ISDIR(st.st_mode)) return Status::FromErrno(ENOTDIR, folder);
    // access() answers for the real user and says EROFS for a read-only disk.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return Status::FromErrno(errno, folder);
    return Status::Ok();
}

}  // namespace twinmere
