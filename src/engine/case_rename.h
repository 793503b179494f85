// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Giving an item on a case-blind disk another spelling of its name
// ("photo.jpg" to "Photo.JPG"). To the disk that is no rename: it finds the
// new name taken, by the item itself, and a rename that may replace does
// nothing at all. So the item goes by a name of its own in between.

#include <string>

#include "engine/file_system.h"

namespace twinmere {

// The name, beside `from`, that the item goes by between its two renames:
// always the same for the same two names, so that undo finds an item that a
// kill left there.
std::string MidwayName(const std::string& from, const std::string& to);

// Renames the item at `from` to `to` by way of its midway name, never
// replacing anything. Where the second rename fails the item is renamed
// back, and where even that fails the failure says where it stands.
Status RenameInCase(FileSystem& fs, const std::string& from, const std::string& to);

// Whether the folder holding `path` lists an item spelt exactly so, as a
// case-blind disk's own look-up cannot tell.
Result<bool> ListedAsSpelt(FileSystem& fs, const std::string& path);

}  // namespace twinmere
