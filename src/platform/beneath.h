// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Opening a folder beneath an opened one without ever following a link, so a
// folder swapped for a link while a run works cannot lead it out of its tree.

#include <string>
#include <string_view>
#include <vector>

#include "engine/file_system.h"
#include "platform/unique_fd.h"

namespace twinmere {

// The components of a relative path, empty ones (doubled separators) left out.
std::vector<std::string_view> PathComponents(std::string_view rel);

// How the walk is made: one openat2 (RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH)
// per stretch of the path where the kernel has it, else one openat with
// O_NOFOLLOW per component. Both refuse the same things.
enum class Walk { Kernel, ByComponent };

// Opens the folder at rel beneath the open folder at. A component that is a
// link fails with ELOOP, one that is no folder with ENOTDIR, and "." or ".."
// with EXDEV, each naming `shown` in its description; other failures carry
// the system's message alone. Paths longer than PATH_MAX are opened a
// stretch at a time.
Result<Fd> OpenFolderBeneath(int at, std::string_view rel, Walk walk, const std::string& shown);

}  // namespace twinmere
