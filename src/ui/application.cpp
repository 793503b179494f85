// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/application.h"

#include "ui/about_dialog.h"
#include "ui/dialogs.h"
#include "ui/log_view.h"
#include "ui/main_window.h"

namespace twinmere {

// Every hook captures this; main_ is declared last among the members, so it is destroyed first and
// no hook can run after the members it reaches have gone.
Application::Application(WindowServices services, Workspace& workspace, QString logFilePath)
    : services_(services), workspace_(workspace), logFilePath_(std::move(logFilePath)) {
    MainWindowHooks hooks;
    hooks.go = [this](MainWindow& main) {
        // Go gets preview_ and this object as the PreviewHost, through which the preview asks the
        // main window for its ticked profiles and hides or shows it.
        PreviewWindow::Go(preview_,
                          PreviewServices{*this, backupFolders_, services_.dialogs,
                                          services_.reporter, logFilePath_, workspace_},
                          &main);
    };
    hooks.viewLog = [this](MainWindow& main) { ViewLog(services_.dialogs, &main, logFilePath_); };
    hooks.showAbout = [this](MainWindow& main) {
        AboutDialog about(services_.dialogs, &main);
        about.exec();
    };
    // The preview window owns the progress window, so one delete unloads both.
    hooks.unloadOthers = [this](MainWindow&) { delete preview_.data(); };
    main_ = std::make_unique<MainWindow>(services_, workspace_, std::move(hooks));
}

Application::~Application() {
    // preview_ turns null once the preview window is deleted, and deleting a null pointer does
    // nothing, so this is a no-op when no preview is open.
    delete preview_.data();
}

// The three PreviewHost calls are answered by the main window that main_ owns.
std::vector<std::size_t> Application::TickedProfiles() {
    return main_->TickedProfiles();
}
void Application::HideMain() {
    main_->hide();
}
void Application::ShowMain() {
    main_->show();
}

}  // namespace twinmere
