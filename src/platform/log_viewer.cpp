// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/log_viewer.h"

#include <QDesktopServices>
#include <QDir>
#include <QProcess>
#include <QUrl>

namespace twinmere {

bool OpenLogInViewer(const QString& path) {
#ifdef _WIN32
    return QProcess::startDetached("notepad", {QDir::toNativeSeparators(path)});
#else
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
#endif
}

}  // namespace twinmere
