// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the program keeps things outside the settings store (its backup
// folder is DefaultBackupFolderPath, in settings_store.h). Paths are the
// platform's own bytes (UTF-8 on Windows), as the engine takes them.

#include <string>
#include <vector>

namespace twinmere {

// Settles the home folder before anything asks for it. Without HOME (a
// service started with no user, a stripped environment) settings, log and
// backups would land in /.config, /.local/state and /TwinmereBkDir. HOME is
// then set to the user's home folder in the password database (/root for
// root). False when there is none either: the program then refuses to
// start, naming HOME. Windows needs no home folder for any of these.
bool SettleHomeFolder();

// The one log file of the windows, the command line and the Log button. On
// Linux and other XDG systems $XDG_STATE_HOME/Twinmere/Twinmere.log (default
// ~/.local/state/Twinmere/Twinmere.log), whatever folder the programs are
// installed in; on Windows the program's folder when files can be made
// there, otherwise Twinmere\Twinmere.log in the per-user local data folder.
std::string DefaultLogFilePath();

// Makes the log's folder, and moves a log left at a place earlier versions
// used into the log's place, once: only while the log itself does not exist
// yet. Logs found at several such places are joined oldest first. Returns
// the log's path.
std::string PrepareLogFile();

// The places earlier versions kept the log, for PrepareLogFile.
std::vector<std::string> EarlierLogFilePaths();

// Where runs record the temporaries they name, so a later run can clear what
// a killed one left: $XDG_STATE_HOME/Twinmere/runs (default
// ~/.local/state/Twinmere/runs); on Windows Twinmere\Twinmere\runs in the
// per-user local data folder.
std::string RunWorkFolder();

// The folder relative paths given by the user are taken from; empty when it
// cannot be read, with errno (or Windows' error) saying why.
std::string CurrentFolder();

// The folder the running program's file is in; empty when unknown.
std::string ProgramFolder();

}  // namespace twinmere
