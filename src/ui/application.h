// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Wires the windows together: the main window's Go, Log, About and closing
// reach the preview window, the log viewer and the About dialog here, so the
// windows themselves know nothing of each other.

#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

#include "engine/workspace.h"
#include "ui/preview_window.h"
#include "ui/window_services.h"

namespace twinmere {

class MainWindow;

class Application : public PreviewHost {
public:
    // logFilePath: where runs append their records and Log opens. The
    // workspace holds the profiles, the backup folder and the plan of both windows.
    Application(WindowServices services, Workspace& workspace, QString logFilePath);
    ~Application() override;

    MainWindow& main() { return *main_; }
    // The preview window while it is open, else null.
    PreviewWindow* preview() const { return preview_.data(); }

    std::vector<std::size_t> TickedProfiles() override;
    void HideMain() override;
    void ShowMain() override;

private:
    WindowServices services_;
    Workspace& workspace_;
    QString logFilePath_;
    SettingsBackupFolderStore backupFolders_;
    QPointer<PreviewWindow> preview_;
    std::unique_ptr<MainWindow> main_;
};

}  // namespace twinmere
