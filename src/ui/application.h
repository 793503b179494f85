#pragma once
// Wires the windows together: the main window's Go, Log, About and closing
// reach the preview window, the log viewer and the About dialog here, so the
// windows themselves know nothing of each other.

#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

#include "ui/preview_window.h"
#include "ui/window_services.h"

namespace twinmere {

class MainWindow;

class Application : public PreviewHost {
public:
    // logFilePath: where runs append their records and Log opens.
    Application(WindowServices services, QString logFilePath);
    ~Application() override;

    MainWindow& main() { return *main_; }
    // The preview window while it is open, else null.
    PreviewWindow* preview() const { return preview_.data(); }

    std::vector<ProfileRow> ProfileRows() override;
    void HideMain() override;
    void ShowMain() override;

private:
    WindowServices services_;
    QString logFilePath_;
    SettingsBackupFolderStore backupFolders_;
    QPointer<PreviewWindow> preview_;
    std::unique_ptr<MainWindow> main_;
};

}  // namespace twinmere
