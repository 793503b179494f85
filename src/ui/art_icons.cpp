// SPDX-License-Identifier: GPL-3.0-or-later
// Icons: the editor's two folder icons, the About dialog's open folder and
// the application's icon. Each stands on the colour of the place it is
// shown, so none needs a transparent colour.

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "ui/art_paint.h"
#include "ui/artwork.h"

namespace twinmere::art {

namespace {

// A folder with something standing in it: `inside` paints between the
// folder's back and its front flap.
template <class Inside>
QImage FolderHolding(const QColor& ground, Inside inside) {
    QImage image = paint::Canvas(32, 32, ground);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF body(2.5, 6.5, 27, 22);
    paint::FolderBack(p, body);
    inside(p);
    paint::FolderFront(p, body);
    p.end();
    return image;
}

}  // namespace

QPixmap FolderWithPictureIcon() {
    return QPixmap::fromImage(FolderHolding(Qt::white, [](QPainter& p) {
        // A framed landscape leaning out of the folder.
        p.save();
        p.translate(16, 13);
        p.rotate(-8);
        const QRectF frame(-9, -10, 18, 15);
        p.setPen(QPen(QColor(0x6A, 0x4A, 0x20), 1.0));
        p.setBrush(QColor(0xC8, 0x96, 0x50));
        p.drawRect(frame);
        const QRectF view = frame.adjusted(2, 2, -2, -2);
        QLinearGradient sky(view.topLeft(), view.bottomLeft());
        sky.setColorAt(0, QColor(0x5C, 0xA8, 0xF0));
        sky.setColorAt(1, QColor(0xC8, 0xE6, 0xFF));
        p.setPen(Qt::NoPen);
        p.setBrush(sky);
        p.drawRect(view);
        QPainterPath hill;
        hill.moveTo(view.left(), view.bottom());
        hill.quadTo(view.center().x() - 2, view.top() + 3, view.right(), view.bottom() - 2);
        hill.lineTo(view.right(), view.bottom());
        hill.closeSubpath();
        p.setBrush(QColor(0x3C, 0xA0, 0x3C));
        p.drawPath(hill);
        p.setBrush(QColor(0xFF, 0xD8, 0x30));
        p.drawEllipse(QPointF(view.right() - 3, view.top() + 2.5), 1.6, 1.6);
        p.restore();
    }));
}

QPixmap FolderWithFilmIcon() {
    return QPixmap::fromImage(FolderHolding(Qt::white, [](QPainter& p) {
        // A blue film strip with its sprocket holes.
        p.save();
        p.translate(16, 13);
        p.rotate(10);
        const QRectF strip(-10, -9, 20, 14);
        p.setPen(QPen(QColor(0x0A, 0x1E, 0x60), 1.0));
        p.setBrush(QColor(0x20, 0x4C, 0xC8));
        p.drawRect(strip);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        for (int i = 0; i < 5; ++i) {
            p.drawRect(QRectF(strip.left() + 1.5 + i * 3.8, strip.top() + 1, 2, 1.8));
            p.drawRect(QRectF(strip.left() + 1.5 + i * 3.8, strip.bottom() - 2.8, 2, 1.8));
        }
        p.setBrush(QColor(0x8C, 0xC0, 0xFF));
        p.drawRect(QRectF(strip.left() + 2, strip.top() + 4, 7, 6));
        p.drawRect(QRectF(strip.left() + 11, strip.top() + 4, 7, 6));
        p.restore();
    }));
}

QPixmap OpenFolderPicture() {
    // On the About dialog's light grey.
    QImage image = paint::Canvas(32, 32, paint::Bgr(0x00E0E0E0));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF body(2.5, 5.5, 24, 22);
    paint::FolderBack(p, body);
    // A written sheet showing above the open flap.
    p.setPen(QPen(QColor(0x80, 0x80, 0x88), 1.0));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(7.5, 8.5, 16, 12));
    p.setPen(QPen(QColor(0x90, 0xA8, 0xD0), 1.0));
    for (int i = 0; i < 2; ++i)
        p.drawLine(QPointF(10, 11.5 + 3 * i), QPointF(21, 11.5 + 3 * i));
    paint::FolderFront(p, body, true);
    p.end();
    return QPixmap::fromImage(image);
}

// Drawn in a 256-unit square scaled to the size asked for.
void PaintAppIcon(QPainter& p, int size) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.scale(size / 256.0, size / 256.0);
    const double edge = std::max(1.0, size / 128.0) * 256.0 / size;  // a device pixel or more

    p.fillRect(QRectF(0, 0, 256, 256), QColor(0x12, 0x3E, 0x9C));
    QLinearGradient sky(0, 0, 0, 136);
    sky.setColorAt(0.0, QColor(0x5E, 0xA8, 0xFF));
    sky.setColorAt(1.0, QColor(0xC4, 0xE2, 0xFF));
    p.fillRect(QRectF(0, 0, 256, 136), sky);
    QLinearGradient water(0, 136, 0, 256);
    water.setColorAt(0.0, QColor(0x2C, 0x74, 0xE0));
    water.setColorAt(1.0, QColor(0x0C, 0x2E, 0x86));
    p.fillRect(QRectF(0, 136, 256, 120), water);

    const QRectF body(52, 34, 152, 100);
    paint::Folder(p, body, edge);
    // The twin: the same folder upside down in the water, dimmed.
    p.save();
    p.translate(0, 2 * 136 + 4);
    p.scale(1, -1);
    p.setOpacity(0.55);
    paint::Folder(p, body, edge);
    p.restore();
    p.fillRect(QRectF(0, 137, 256, 119), QColor(0x1C, 0x5C, 0xD0, 110));  // under water
    // Ripples across the reflection.
    p.setPen(QPen(QColor(255, 255, 255, 150), edge));
    for (const QLineF& ripple :
         {QLineF(56, 176, 120, 176), QLineF(140, 198, 204, 198), QLineF(74, 222, 150, 222)}) {
        p.drawLine(ripple);
    }
    p.restore();
}

namespace {

QImage AppIconImage(int size) {
    QImage image = paint::Canvas(size, size, QColor(0x12, 0x3E, 0x9C));
    QPainter p(&image);
    PaintAppIcon(p, size);
    p.end();
    return image;
}

}  // namespace

QIcon AppIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(AppIconImage(size)));
    return icon;
}

}  // namespace twinmere::art
