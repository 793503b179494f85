#pragma once
// The "showdir" module: the folder picker.

#include <QString>

class QWidget;

namespace twinmere {
class ErrorReporter;
class UserDialogs;

// GetDir: lets the user choose a folder, modal to `owner`, with `title` above
// the tree. The chosen folder's full path in native form, or the empty text
// when the user cancels. A failure is reported as "showdir", "GetDir" and
// gives the empty text.
QString GetDir(UserDialogs& dialogs, ErrorReporter& reporter, QWidget* owner, const QString& title);

}  // namespace twinmere
