// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The checks made on a profile's folders before they are compared, shared by
// the windows and the command line, each with its one wording.

#include <optional>
#include <string>

#include "engine/file_system.h"

namespace twinmere {

// "Folder |<folder>| Not Found! Please verify your profile."
std::string MissingFolderMessage(const std::string& folder);
// The source and target lie one inside the other.
std::string NestedFoldersMessage(const std::string& source, const std::string& target);
// The backup folder is the profile's source or target.
std::string BackupIsProfileFolderMessage(const std::string& backupFolder);

enum class FolderRelation {
    Apart,
    Same,    // one folder under two names, or the same name twice
    Inside,  // the first lies inside the second
    Holds,   // the second lies inside the first
};

// How two existing folders lie to each other, judged by what they are (device
// and inode of each folder and its ancestors, and the place the mount table
// gives them), so bind mounts, a file system mounted twice and links are seen
// through; by path text where a folder cannot be looked at.
FolderRelation RelationOf(FileSystem& fs, const std::string& a, const std::string& b);

// The message for a source and target that lie one inside the other, or none
// (the same folder twice is no such case).
std::optional<std::string> NestingProblem(FileSystem& fs, const std::string& source,
                                          const std::string& target);

// The path of `inner` relative to `outer` (no leading separator) when inner
// lies inside outer; none otherwise. Relative to the root as outer's path
// spells it, wherever inner's own path says it is.
std::optional<std::string> PathInside(FileSystem& fs, const std::string& inner,
                                      const std::string& outer);

}  // namespace twinmere
