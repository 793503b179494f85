// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QWidget;

namespace twinmere {

class UserDialogs;

// The Log button's action: opens the log file in the desktop's viewer, says
// "No Log File！" when there is none, and names the file's full path when no
// viewer could be started. Returns at once; that last message may come later
// (once xdg-open has answered), and not at all if `parent` is destroyed
// first. `dialogs` must outlive `parent` (the application when null).
void ViewLog(UserDialogs& dialogs, QWidget* parent, const QString& logFilePath);

}  // namespace twinmere
