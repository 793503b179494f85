// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Opening the log for the user. Kept apart from writing it so the command
// line, which only writes, does not load the GUI library.

#include <QString>

namespace twinmere {

// Opens the log in the desktop's viewer for its kind ("notepad twinmere.log"
// on Windows). False when nothing could be started.
bool OpenLogInViewer(const QString& path);

}  // namespace twinmere
