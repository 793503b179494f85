// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a run needs of the disk, checked before it changes anything, so that
// it is refused whole rather than stopped half-way.

#include <string>

#include "engine/file_system.h"

namespace twinmere {

// Something stands at `path`; else why not (not found: ENOENT).
Status Presence(const std::string& path);

// `folder` is a folder in which the user may make files.
Status FolderTakesFiles(const std::string& folder);

// The backup folder is a folder the user may write in, or can be made: the
// nearest folder above it that exists takes new folders.
Status CheckBackupFolder(const std::string& folder);

}  // namespace twinmere
