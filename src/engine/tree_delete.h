// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Deleting a folder at any depth, written once above the file-system seam.

#include <memory>
#include <string>

#include "engine/disk_items.h"
#include "engine/file_system.h"
#include "engine/status.h"

namespace twinmere {

// What FileSystem::DeleteFolder promises, done through fs's held folders:
// one folder is held at a time, however deep the tree, and climbing back up
// checks that the folder above is still the one come down from.
Status DeleteTree(FileSystem& fs, const std::string& path, const DeleteTerms& terms);
// The same for the folder `name` in the held folder `parent`, named `shown`
// in failures: `saved` is its saved copy, held, or none, and only what has
// not changed since `unchangedSince` (when given) may go.
Status DeleteTreeIn(OpenFolder& parent, const std::string& name, const std::string& shown,
                    std::unique_ptr<OpenFolder> saved, const ChangeStamp* unchangedSince);
// How a folder holding the item `name`, shown as `shown`, is to be named, so
// that the item within it is named `shown` again.
std::string HolderShown(const std::string& shown, const std::string& name);

}  // namespace twinmere
