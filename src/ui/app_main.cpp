// SPDX-License-Identifier: GPL-3.0-or-later
// twinmere: the desktop program. Starts into the main window; closing it ends the program.

#include <QApplication>
#include <QFile>
#include <cstdio>
#include <exception>
#include <memory>
#if defined(__GLIBC__)  // known once a C library header is in
#include <malloc.h>
#endif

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
#if defined(__GLIBC__)
    // A plan build reads folders on up to 17 threads, and the walk frees on
    // its own thread the listings the others made, so with an allocator arena
    // per thread every arena keeps what it once held: 36 to 39 MB at the peak
    // of a cold plan of a million files, against 30 to 31 MB with two arenas,
    // in the same time (measured with twinmere-cli, which plans the same way).
    ::mallopt(M_ARENA_MAX, 2);
#endif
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
    disk.SetWorkFolder(RunWorkFolder());
    Workspace workspace(disk, reporter);

    Application twinmere(services, workspace, QFile::decodeName(PrepareLogFile().c_str()));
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
