// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a folder really lies: its identity, the identities above it, and its
// path on the file system that holds it. The one nesting check of the engine
// compares these instead of path text, so a bind mount, a file system mounted
// twice or a link cannot hide that one folder lies inside another.

#include <string>
#include <string_view>

#include "engine/file_system.h"

namespace twinmere {

Result<FolderPlace> LocateFolder(const std::string& folder);

// The mount point, root within its file system, and device ("major:minor")
// of one line of /proc/self/mountinfo; empty fields when the line is malformed.
struct MountLine {
    std::string device;
    std::string root;
    std::string mountPoint;
};
MountLine ParseMountLine(std::string_view line);

}  // namespace twinmere
