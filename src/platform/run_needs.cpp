// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/run_needs.h"

#include <cerrno>

#include "model/path_names.h"

namespace twinmere {

Status CheckBackupFolder(const std::string& folder) {
    const std::string doing = "using the backup folder";
    std::string at = WithoutTrailingSeparator(folder);
    Status there = Presence(at);
    if (there.ok()) return FolderTakesFiles(at).Doing(doing);
    if (there.number != ENOENT) return there.Doing(doing);
    // Missing: it is made, with any folders above it that are missing too.
    for (;;) {
        const std::string parent = ParentOf(at);
        if (parent.empty() || parent == at) return Status::FromErrno(ENOENT, folder).Doing(doing);
        at = parent;
        there = Presence(at);
        if (there.ok()) return FolderTakesFiles(at).Doing("making the backup folder");
        if (there.number != ENOENT) return there.Doing("making the backup folder");
    }
}

}  // namespace twinmere
