// SPDX-License-Identifier: GPL-3.0-or-later
// twinmere-artwork: writes the painted pictures to PNG files so that they can
// be looked at, and the application icon in the hicolor layout the desktop
// expects (pixel sizes and scalable); or shows the About dialog for a
// screenshot.
//
//   twinmere-artwork --out DIR      every picture (the application icon also
//                                   as SVG), plus the buttons laid on their
//                                   backgrounds as the windows show them
//   twinmere-artwork --icons DIR    DIR/<n>x<n>/apps/twinmere.png and
//                                   DIR/scalable/apps/twinmere.svg
//   twinmere-artwork --show-about   the About dialog, until it is closed

#include <QApplication>
#include <QBitmap>
#include <QDir>
#include <QPainter>
#include <QRegularExpression>
#include <QTextStream>
#include <cstdio>

#include "icon_files.h"
#include "ui/about_dialog.h"
#include "ui/artwork.h"
#include "ui/dialogs.h"

namespace {

namespace art = twinmere::art;

bool Save(const QPixmap& picture, const QString& path) {
    if (picture.save(path, "PNG")) return true;
    QTextStream(stderr) << "cannot write " << path << "\n";
    return false;
}

// The cursor on a magenta ground (so its outside shows), and eight times larger.
QImage CursorImage() {
    const QCursor cursor = art::HandCursor();
    const QImage bits = cursor.bitmap().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage mask = cursor.mask().toImage().convertToFormat(QImage::Format_RGB32);
    QImage image(bits.size(), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const bool drawn = qGray(mask.pixel(x, y)) < 128;  // colour1 is black
            const bool black = qGray(bits.pixel(x, y)) < 128;
            image.setPixel(x, y,
                           !drawn  ? qRgb(255, 0, 255)
                           : black ? qRgb(0, 0, 0)
                                   : qRgb(255, 255, 255));
        }
    }
    image.setPixel(cursor.hotSpot(), qRgb(255, 0, 0));  // marks the hot spot
    return image;
}

struct Placed {
    const char* word;
    QPoint where;
};
// The main window's five buttons at their places (twips / 15).
constexpr Placed kMainButtons[] = {{"New", {40, 137}},
                                   {"Delete", {11, 213}},
                                   {"Go !", {54, 291}},
                                   {"Log", {463, 164}},
                                   {"About", {444, 244}}};

int WritePictures(const QString& dir) {
    QDir().mkpath(dir);
    auto path = [&](const QString& name) { return dir + "/" + name + ".png"; };
    bool ok = Save(art::MainBackground(), path("main_background"));
    QPixmap mainRest = art::MainBackground(), mainHot = art::MainBackground();
    QPainter rest(&mainRest), hot(&mainHot);
    for (const Placed& b : kMainButtons) {
        const QString name = QString(b.word).remove(QRegularExpression("[^A-Za-z]")).toLower();
        ok &= Save(art::MainButton(b.word, false, b.where), path("main_button_" + name + "_rest"));
        ok &= Save(art::MainButton(b.word, true, b.where), path("main_button_" + name + "_hot"));
        rest.drawPixmap(b.where, art::MainButton(b.word, false, b.where));
        hot.drawPixmap(b.where, art::MainButton(b.word, true, b.where));
    }
    rest.end();
    hot.end();
    ok &= Save(mainRest, path("main_window_resting"));
    ok &= Save(mainHot, path("main_window_hot"));

    ok &= Save(art::DialogButton(false), path("dialog_button_rest"));
    ok &= Save(art::DialogButton(true), path("dialog_button_hot"));
    ok &= Save(art::EditorBackground(), path("editor_background"));
    ok &= Save(art::PreviewBackground(), path("preview_background"));
    ok &= Save(art::ProgressBackground(), path("progress_background"));
    // The editor with OK resting and Cancel hot at their places.
    QPixmap editor = art::EditorBackground();
    QPainter e(&editor);
    e.drawPixmap(85, 216, art::DialogButton(false));
    e.drawPixmap(182, 216, art::DialogButton(true));
    e.drawPixmap(13, 31, art::FolderWithPictureIcon());
    e.drawPixmap(15, 68, art::FolderWithFilmIcon());
    e.end();
    ok &= Save(editor, path("editor_window"));

    ok &= Save(art::FolderWithPictureIcon(), path("icon_folder_picture"));
    ok &= Save(art::FolderWithFilmIcon(), path("icon_folder_film"));
    ok &= Save(art::OpenFolderPicture(), path("icon_open_folder"));
    const QIcon icon = art::AppIcon();
    for (const QSize& size : icon.availableSizes())
        ok &= Save(icon.pixmap(size), path(QString("app_icon_%1").arg(size.width())));
    if (!twinmere::artwork::WriteAppIconSvg(dir + "/app_icon.svg")) {
        QTextStream(stderr) << "cannot write " << dir << "/app_icon.svg\n";
        ok = false;
    }
    const QImage cursor = CursorImage();
    ok &= Save(QPixmap::fromImage(cursor), path("hand_cursor"));
    ok &= Save(QPixmap::fromImage(cursor.scaled(cursor.size() * 8)), path("hand_cursor_x8"));
    return ok ? 0 : 1;
}

int ShowAbout() {
    twinmere::QtUserDialogs dialogs;
    twinmere::AboutDialog about(dialogs);
    about.exec();
    return 0;
}

int Usage() {
    std::fputs("usage: twinmere-artwork --out DIR | --icons DIR | --show-about\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    // Writing files needs no screen.
    if (mode != "--show-about" && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("Twinmere");
    QApplication::setOrganizationName("Twinmere");
    if (mode == "--out" && argc == 3) return WritePictures(QString::fromLocal8Bit(argv[2]));
    if (mode == "--icons" && argc == 3)
        return twinmere::artwork::WriteIconTheme(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    if (mode == "--show-about" && argc == 2) return ShowAbout();
    return Usage();
}
