#pragma once
// Where the program keeps things outside the settings store.

#include <QString>

namespace twinmere {

// The program's folder when it can be written, otherwise the per-user data
// folder (created when missing), followed by "Twinmere.log".
QString DefaultLogFilePath();

// Where runs record the temporaries they name, so a later run can clear what
// a killed one left: $XDG_STATE_HOME/Twinmere/runs (default
// ~/.local/state/Twinmere/runs); on Windows the per-user local data folder.
QString RunWorkFolder();

// "C:\TwinmereBkDir" on Windows, elsewhere TwinmereBkDir in the home folder.
QString DefaultBackupFolder();

}  // namespace twinmere
