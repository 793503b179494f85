// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/log_view.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QWidget>

#include "platform/log_viewer.h"
#include "ui/dialogs.h"

namespace twinmere {

void ViewLog(UserDialogs& dialogs, QWidget* parent, const QString& logFilePath) {
    const QFileInfo log(logFilePath);
    // isFile() is false both for a missing path and for a folder, so either gets this message.
    if (!log.isFile()) {
        dialogs.Message(parent, QStringLiteral("No Log File\uFF01"));
        return;
    }
    const QString path = log.absoluteFilePath();
    // The callback is tied to `context`, so it is dropped when `parent` is destroyed first; when
    // null, the application is used.
    QObject* context = parent ? static_cast<QObject*>(parent) : QCoreApplication::instance();
    // `path` is captured by value; `dialogs` is captured by reference, hence the rule that it
    // outlives `parent`.
    OpenLogInViewer(path, context, [&dialogs, parent, path](bool started) {
        if (!started) dialogs.Message(parent, "No program could open the log file " + path);
    });
}

}  // namespace twinmere
