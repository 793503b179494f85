// twinmere: the desktop program. Starts into the main window; closing it ends the program.

#include <QApplication>
#include <memory>

#include "platform/posix_file_system.h"
#include "platform/settings_store.h"
#include "support/hover.h"
#include "ui/artwork.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"

int main(int argc, char** argv) {
    using namespace twinmere;
    QApplication app(argc, argv);
    QApplication::setApplicationName("Twinmere");
    QApplication::setOrganizationName("Twinmere");
    QApplication::setWindowIcon(art::AppIcon());

    QtUserDialogs dialogs;
    MessageBoxReporter reporter(dialogs);
    hover::SetReporter(&reporter);
    SettingsStore store;
    WindowServices services{dialogs, reporter, store,
                            [] { return std::make_unique<PosixFileSystem>(); }};

    MainWindow window(services);
    QObject::connect(&window, &MainWindow::closed, &app, &QApplication::quit);
    window.show();
    return app.exec();
}
