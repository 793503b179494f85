// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the program keeps things outside the settings store.

#include <QString>
#include <QStringList>

namespace twinmere {

// Settles the home folder before anything asks for it. Without HOME (a
// service started with no user, a stripped environment) Qt takes "/" for
// it, and settings, log and backups would land in /.config, /.local/state
// and /TwinmereBkDir. HOME is then set to the user's home folder in the
// password database (/root for root). False when there is none either: the
// program then refuses to start, naming HOME.
bool SettleHomeFolder();

// The one log file of the windows, the command line and the Log button. On
// Linux and other XDG systems $XDG_STATE_HOME/Twinmere/Twinmere.log (default
// ~/.local/state/Twinmere/Twinmere.log), whatever folder the programs are
// installed in; on Windows the program's folder when it can be written,
// otherwise the per-user data folder.
QString DefaultLogFilePath();

// Makes the log's folder, and moves a log left at a place earlier versions
// used into the log's place, once: only while the log itself does not exist
// yet. Logs found at several such places are joined oldest first. Returns
// the log's path.
QString PrepareLogFile();

// The places earlier versions kept the log, for PrepareLogFile.
QStringList EarlierLogFilePaths();
// Where runs record the temporaries they name, so a later run can clear what
// a killed one left: $XDG_STATE_HOME/Twinmere/runs (default
// ~/.local/state/Twinmere/runs); on Windows the per-user local data folder.
QString RunWorkFolder();

// "C:\TwinmereBkDir" on Windows, elsewhere TwinmereBkDir in the home folder.
QString DefaultBackupFolder();

}  // namespace twinmere
