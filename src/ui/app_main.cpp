// twinmere: the desktop program. Starts into the main window; closing it ends the program.

#include <QApplication>
#include <QLabel>

#include "ui/artwork.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Twinmere");
    QApplication::setOrganizationName("Twinmere");
    QLabel placeholder;
    placeholder.setPixmap(twinmere::art::MainBackground());
    placeholder.show();
    return app.exec();
}
