// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Collision-free names in the backup folder. All backups go flat into it.

#include <string>

#include "engine/file_system.h"

namespace twinmere {

// B + name, or else B + base + "(k)" with the smallest k from 1 that is free.
std::string FolderBackupName(FileSystem& fs, const std::string& backupFolder,
                             const std::string& folder);

// B + name, or else B + base + "(k)." + extension with the smallest free k
// (a name without extension keeps the trailing dot: notes(1).).
std::string FileBackupName(FileSystem& fs, const std::string& backupFolder,
                           const std::string& file);

}  // namespace twinmere
