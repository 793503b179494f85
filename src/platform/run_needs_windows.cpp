// SPDX-License-Identifier: GPL-3.0-or-later
#include <windows.h>

#include <cerrno>

#include "platform/run_needs.h"
#include "platform/windows_paths.h"

namespace twinmere {

using windows::FromWindowsError;
using windows::LongPath;

Status Presence(const std::string& path) {
    if (GetFileAttributesW(LongPath(path).c_str()) != INVALID_FILE_ATTRIBUTES) return Status::Ok();
    return FromWindowsError(GetLastError(), path);
}

Status FolderTakesFiles(const std::string& folder) {
    const DWORD attributes = GetFileAttributesW(LongPath(folder).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return FromWindowsError(GetLastError(), folder);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return Status::FromErrno(ENOTDIR, folder);
    // Whether this user may make files there shows only when one is made;
    // the run's first write names the folder then.
    return Status::Ok();
}

}  // namespace twinmere
