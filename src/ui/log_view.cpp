// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/log_view.h"

#include <QFileInfo>

#include "platform/log_viewer.h"
#include "ui/dialogs.h"

namespace twinmere {

void ViewLog(UserDialogs& dialogs, QWidget* parent, const QString& logFilePath) {
    const QFileInfo log(logFilePath);
    if (!log.isFile()) {
        dialogs.Message(parent, QStringLiteral("No Log File\uFF01"));
        return;
    }
    if (!OpenLogInViewer(log.absoluteFilePath()))
        dialogs.Message(parent, "No program could open the log file " + log.absoluteFilePath());
}

}  // namespace twinmere
