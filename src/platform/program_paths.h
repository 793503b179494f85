#pragma once
// Where the program keeps things outside the settings store.

#include <QString>

namespace twinmere {

// The program's folder when it can be written, otherwise the per-user data
// folder (created when missing), followed by "Twinmere.log".
QString DefaultLogFilePath();

// "C:\TwinmereBkDir" on Windows, elsewhere TwinmereBkDir in the home folder.
QString DefaultBackupFolder();

}  // namespace twinmere
