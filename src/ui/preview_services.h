#pragma once
// What the preview window takes from the rest of the program: the main
// window's profile list and visibility, the stored backup folder, the message
// boxes, the error reporter, the log file and the file system.

#include <QString>
#include <vector>

#include "engine/plan_build.h"
#include "platform/settings_store.h"

namespace twinmere {

class ErrorReporter;
class FileSystem;
class UserDialogs;

// The main window as the preview window sees it.
class PreviewHost {
public:
    virtual ~PreviewHost() = default;
    // The main list's profile lines in list order, each with its tick.
    virtual std::vector<ProfileRow> ProfileRows() = 0;
    virtual void HideMain() = 0;
    virtual void ShowMain() = 0;
};

// The stored backup folder (section "bkdir", key "bkdir").
class BackupFolderStore {
public:
    virtual ~BackupFolderStore() = default;
    // The stored folder, or DefaultBackupFolder() when none is stored.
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
    // The file system for each plan build and run; null means a fresh real
    // one each time.
    FileSystem* fileSystem = nullptr;
};

}  // namespace twinmere
