// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/run_needs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "model/path_names.h"

namespace twinmere {

Status FolderTakesFiles(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return Status::FromErrno(errno, folder);
    if (!S_ISDIR(st.st_mode)) return Status::FromErrno(ENOTDIR, folder);
    // access() answers for the real user and says EROFS for a read-only disk.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return Status::FromErrno(errno, folder);
    return Status::Ok();
}

Status CheckBackupFolder(const std::string& folder) {
    const std::string doing = "using the backup folder";
    std::string at = WithoutTrailingSeparator(folder);
    struct stat st {};
    if (::stat(at.c_str(), &st) == 0) return FolderTakesFiles(at).Doing(doing);
    if (errno != ENOENT) return Status::FromErrno(errno, at).Doing(doing);
    // Missing: it is made, with any folders above it that are missing too.
    for (;;) {
        const std::string parent = ParentOf(at);
        if (parent.empty() || parent == at) return Status::FromErrno(ENOENT, folder).Doing(doing);
        at = parent;
        if (::stat(at.c_str(), &st) == 0)
            return FolderTakesFiles(at).Doing("making the backup folder");
        if (errno != ENOENT) return Status::FromErrno(errno, at).Doing("making the backup folder");
    }
}

}  // namespace twinmere
