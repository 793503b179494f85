#include "ui/artwork.h"

#include <QPainter>

namespace twinmere::art {

namespace {

QPixmap Filled(int w, int h, QColor c) {
    QPixmap p(w, h);
    p.fill(c);
    return p;
}

}  // namespace

QPixmap MainBackground() {
    return Filled(576, 402, QColor(0xE8, 0xBC, 0x81));
}
QPixmap MainButton(const QString&, bool hot, QPoint) {
    return Filled(100, 39, hot ? QColor(0xF0, 0xA0, 0x20) : QColor(0x30, 0x60, 0xC0));
}
QPixmap DialogButton(bool hot) {
    return Filled(68, 32, hot ? QColor(0xF0, 0xA0, 0x20) : Qt::white);
}
QPixmap EditorBackground() {
    return Filled(375, 425, QColor(0x00, 0x21, 0xA8));
}
QPixmap PreviewBackground() {
    return Filled(800, 600, QColor(0x00, 0x21, 0xA8));
}
QPixmap ProgressBackground() {
    return Filled(375, 240, QColor(0x00, 0x21, 0xA8));
}
QPixmap FolderWithPictureIcon() {
    return Filled(32, 32, Qt::yellow);
}
QPixmap FolderWithFilmIcon() {
    return Filled(32, 32, Qt::yellow);
}
QPixmap OpenFolderPicture() {
    return Filled(32, 32, Qt::yellow);
}
QIcon AppIcon() {
    return QIcon(Filled(32, 32, Qt::blue));
}
QCursor HandCursor() {
    return QCursor(Qt::PointingHandCursor);
}

}  // namespace twinmere::art
