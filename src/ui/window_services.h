// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the windows are given to reach the outside world. Passed into each
// window rather than found through globals, so tests can answer the dialogs,
// collect the reports and use a store of their own.

#include <functional>
#include <memory>

#include "engine/file_system.h"

namespace twinmere {

class ErrorReporter;
class SettingsStore;
class UserDialogs;

struct WindowServices {
    UserDialogs& dialogs;
    ErrorReporter& reporter;
    SettingsStore& store;
    // Each window that needs the file system makes its own and keeps it while it is open.
    std::function<std::unique_ptr<FileSystem>()> makeFileSystem;
};

}  // namespace twinmere
