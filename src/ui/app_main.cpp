// SPDX-License-Identifier: GPL-3.0-or-later
// twinmere: the desktop program. Starts into the main window; closing it ends the program.

#include <QApplication>
#include <QFile>
#include <cstdio>
#include <exception>
#include <memory>

#include "platform/posix_file_system.h"
#include "platform/program_paths.h"
#include "platform/settings_store.h"
#include "support/hover.h"
#include "ui/application.h"
#include "ui/artwork.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"

int main(int argc, char** argv) {
    using namespace twinmere;
    if (!SettleHomeFolder()) {
        std::fprintf(stderr,
                     "twinmere: HOME is not set, and the password database names no "
                     "home folder for this user. Set HOME to start.\n");
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("Twinmere");
    QApplication::setOrganizationName("Twinmere");
    QApplication::setWindowIcon(art::AppIcon());
    QGuiApplication::setDesktopFileName(TWINMERE_APP_ID);

    QtUserDialogs dialogs;
    MessageBoxReporter reporter(dialogs);
    hover::SetReporter(&reporter);
    SettingsStore store;
    WindowServices services{dialogs, reporter, store,
                            [] { return std::make_unique<PosixFileSystem>(); }};
    PosixFileSystem disk;
    disk.SetWorkFolder(QFile::encodeName(RunWorkFolder()).toStdString());
    Workspace workspace(disk, reporter);

    Application twinmere(services, workspace, PrepareLogFile());
    QObject::connect(&twinmere.main(), &MainWindow::closed, &app, &QApplication::quit);
    twinmere.main().show();
    try {
        return app.exec();
    } catch (const std::exception& e) {
        // A failure nothing expected still ends the program with its reason,
        // never an abort; what runs wrote is in the log.
        std::fprintf(stderr, "twinmere: stopped by an unexpected failure: %s\n", e.what());
        return 1;
    }
}
