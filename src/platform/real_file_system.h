// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The file system of the platform the program is built for.

#ifdef _WIN32
#include "platform/windows_file_system.h"
#else
#include "platform/posix_file_system.h"
#endif
#include "platform/program_paths.h"

namespace twinmere {

#ifdef _WIN32
using RealFileSystem = WindowsFileSystem;
#else
using RealFileSystem = PosixFileSystem;
#endif

// The real disk, recording the temporaries a run names where a later run
// finds them should this one be killed. Windows keeps no such record yet:
// what a killed run leaves stays under its .twinmere-...tmp name, where the
// next run backs it up or copies it as an item.
inline void RecordTemporaries(RealFileSystem& fs) {
#ifdef _WIN32
    (void)fs;
#else
    fs.SetWorkFolder(RunWorkFolder());
#endif
}

}  // namespace twinmere
