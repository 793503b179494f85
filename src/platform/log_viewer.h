// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Opening the log for the user. Kept apart from writing it so the command
// line, which only writes, does not load the GUI library.

#include <QString>
#include <functional>

class QObject;

namespace twinmere {

// Opens the log at `path` (made absolute here) in the desktop's viewer for
// its kind: "notepad twinmere.log", maximised, on Windows; elsewhere the
// desktop's default application, through xdg-open on Linux and other XDG
// systems. Returns at once. `done` is called exactly once on `context`'s
// thread, possibly before this returns: false when nothing could be started
// (on Linux, when xdg-open is missing or exits non-zero, which it does when
// no application takes the file). If `context` (not null) is destroyed
// first, `done` is never called.
void OpenLogInViewer(const QString& path, QObject* context, std::function<void(bool started)> done);

}  // namespace twinmere
