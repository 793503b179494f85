// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The "showdir" module: the folder picker.

#include <QString>

class QWidget;

namespace twinmere {
class ErrorReporter;
class UserDialogs;

// ChooseFolder: lets the user choose a folder, modal to `owner`, with `title` above
// the tree, opening near `near` (the path the caller's box or link shows, see
// BrowseStart). The chosen folder's full path in native form, or the empty
// text when the user cancels. A failure is reported as "showdir", "GetDir" and
// gives the empty text.
QString ChooseFolder(UserDialogs& dialogs, ErrorReporter& reporter, QWidget* owner,
                     const QString& title, const QString& near);

// Where the folder browser opens for `path`: that folder when it exists, else
// the nearest folder above it that does; the home folder for an empty or
// relative path, which names nothing the user could see.
QString BrowseStart(const QString& path);

}  // namespace twinmere
