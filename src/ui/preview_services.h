// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the preview window takes from the rest of the program: the main
// window's profile list and visibility, the stored backup folder, the message
// boxes, the error reporter, the log file and the file system.

#include <QString>
#include <cstddef>
#include <vector>

#include "platform/settings_store.h"

namespace twinmere {

class ErrorReporter;
class UserDialogs;
class Workspace;

// The main window as the preview window sees it.
class PreviewHost {
public:
    virtual ~PreviewHost() = default;
    // The ticked profiles, as indices into the workspace's, in list order.
    virtual std::vector<std::size_t> TickedProfiles() = 0;
    virtual void HideMain() = 0;
    virtual void ShowMain() = 0;
};

// The stored backup folder (section "bkdir", key "bkdir").
class BackupFolderStore {
public:
    virtual ~BackupFolderStore() = default;
    // The stored folder, or DefaultBackupFolderPath() when none is stored.
    virtual QString Load() = 0;
    // Stores the folder at once, replacing the old one.
    virtual void Save(const QString& folder) = 0;
};

// The backup folder in the program's settings store.
class SettingsBackupFolderStore : public BackupFolderStore {
public:
    QString Load() override;
    void Save(const QString& folder) override;

private:
    SettingsStore store_;
};

struct PreviewServices {
    PreviewHost& host;
    BackupFolderStore& backupFolders;
    UserDialogs& dialogs;
    ErrorReporter& reporter;
    // Where Begin appends the run's record; the program passes DefaultLogFilePath().
    QString logFilePath;
    // Holds the profiles, the backup folder and the plan; builds and runs.
    Workspace& workspace;
};

}  // namespace twinmere
