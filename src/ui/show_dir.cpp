// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/show_dir.h"

#include <QDir>
#include <QFileInfo>
#include <exception>
#include <system_error>

#include "support/error_reporter.h"
#include "ui/dialogs.h"

namespace twinmere {

QString BrowseStart(const QString& path) {
    // Spaces around a path are dropped, as OK drops them; a tab belongs to the name.
    qsizetype begin = 0, end = path.size();
    // Only spaces are cut, from both ends; a path of spaces alone becomes empty and opens the home
    // folder.
    while (begin < end && path[begin] == ' ')
        ++begin;
    while (end > begin && path[end - 1] == ' ')
        --end;
    const QString trimmed = path.mid(begin, end - begin);
    if (trimmed.isEmpty() || QDir::isRelativePath(trimmed)) return QDir::homePath();
    // Separators are turned to forward slashes and dot parts are resolved before the walk, so
    // "/a/b/../c/" becomes "/a/c".
    QString folder = QDir::cleanPath(QDir::fromNativeSeparators(trimmed));
    // The walk climbs one folder at a time. For "/a/c/x" where only "/a" exists, it tries
    // "/a/c/x", then "/a/c", and stops at "/a".
    while (!QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).path();
        if (parent == folder) return QDir::homePath();  // not even the root exists
        folder = parent;
    }
    return QDir::toNativeSeparators(folder);
}

QString ChooseFolder(UserDialogs& dialogs, ErrorReporter& reporter, QWidget* owner,
                     const QString& title, const QString& near) {
    try {
        // Only exceptions derived from std::exception are caught here, and both caught cases fall
        // through to the empty text.
        return dialogs.PickFolder(owner, title, BrowseStart(near));
    } catch (const std::system_error& e) {
        // A system_error passes on its error code's value; any other exception is reported with
        // code 0.
        reporter.ReportError("showdir", "GetDir", e.code().value(), e.what());
    } catch (const std::exception& e) {
        reporter.ReportError("showdir", "GetDir", 0, e.what());
    }
    return {};
}

}  // namespace twinmere
