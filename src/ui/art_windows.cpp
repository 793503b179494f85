// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures of the striped windows: the profile editor, the preview and
// progress windows, and their shared word-less button.

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "ui/art_paint.h"
#include "ui/artwork.h"

namespace twinmere::art {

namespace {

const QColor kArrowRed(0xD4, 0x14, 0x14);

// A red arrow along `path`, with a head at its end and, when asked, one at
// its start.
void Arrow(QPainter& p, const QPainterPath& path, bool headAtStart) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(kArrowRed, 2.6, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(kArrowRed);
    auto head = [&](double percent, bool forward) {
        const QPointF tip = path.pointAtPercent(percent);
        const double angle = path.angleAtPercent(percent) + (forward ? 0 : 180);
        QPainterPath h;
        h.moveTo(0, 0);
        h.lineTo(-8, -5);
        h.lineTo(-8, 5);
        h.closeSubpath();
        p.save();
        p.translate(tip);
        p.rotate(-angle);
        p.drawPath(h);
        p.restore();
    };
    head(1.0, true);
    if (headAtStart) head(0.0, false);
    p.restore();
}

// One mode pictogram centred on column `cx`: a folder at each side of a red
// arrow, their tops on row `top`. Mode 0 Backup, 1 Synchronize, 2 Customize.
void Pictogram(QPainter& p, int cx, int top, int mode) {
    const QRectF left(cx - 48, top, 32, 26);
    const QRectF right(cx + 16, top, 32, 26);
    paint::Folder(p, left);
    paint::Folder(p, right);
    const double y = top + 16;
    QPainterPath path;
    if (mode == 2) {  // wavy, arriving level
        path.moveTo(cx - 13, y);
        path.cubicTo(cx - 8, y - 9, cx - 3, y + 9, cx + 2, y);
        path.cubicTo(cx + 5, y - 5, cx + 8, y, cx + 13, y);
    } else {
        path.moveTo(mode == 1 ? cx - 12 : cx - 14, y);
        path.lineTo(cx + 13, y);
    }
    Arrow(p, path, mode == 1);
    if (mode == 2) {  // the target's rules are the user's own: a blue question mark
        p.save();
        p.setRenderHint(QPainter::TextAntialiasing, true);
        p.setFont(paint::Font({"Arial", "Liberation Sans", "DejaVu Sans"}, 17, true));
        p.setPen(QColor(0x10, 0x3C, 0xD8));
        p.drawText(right.adjusted(0, 8, 0, 1), Qt::AlignCenter, "?");
        p.restore();
    }
}

}  // namespace

QPixmap DialogButton(bool hot) {
    QImage image = paint::Stripes(68, 32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF face(3.5, 3.5, 59, 23);
    // The soft grey shadow at the lower right, in layers.
    p.setPen(Qt::NoPen);
    for (int i = 3; i >= 1; --i) {
        p.setBrush(QColor(0x9C, 0x9C, 0xA4, 60 + 40 * (3 - i)));
        p.drawRoundedRect(face.translated(i, i), 5, 5);
    }
    QLinearGradient white(0, face.top(), 0, face.bottom());
    white.setColorAt(0, Qt::white);
    white.setColorAt(1, QColor(0xF0, 0xF2, 0xF6));
    p.setBrush(white);
    if (hot) {
        QLinearGradient orange(face.left(), 0, face.right(), 0);
        orange.setColorAt(0, QColor(0xFF, 0xCC, 0x66));
        orange.setColorAt(1, QColor(0xE0, 0x64, 0x00));
        p.setPen(QPen(QBrush(orange), 2.4));
    } else {
        p.setPen(QPen(QColor(0xE2, 0xE4, 0xEA), 1.0));
    }
    p.drawRoundedRect(face, 5, 5);
    p.end();
    return QPixmap::fromImage(image);
}

QPixmap EditorBackground() {
    QImage image = paint::Stripes(375, 425);
    QPainter p(&image);
    paint::Panel(p, 8, 365, 6, 103, "Folder");
    paint::Panel(p, 8, 365, 111, 208, "Backup method");
    paint::Panel(p, 8, 365, 253, 419, "Detail");
    // Above the three mode buttons (Backup, Synchronize, Customize).
    Pictogram(p, 62, 140, 0);
    Pictogram(p, 187, 140, 1);
    Pictogram(p, 312, 140, 2);
    p.end();
    return QPixmap::fromImage(image);
}

QPixmap PreviewBackground() {
    return QPixmap::fromImage(paint::Stripes(800, 600));
}

QPixmap ProgressBackground() {
    QImage image = paint::Stripes(375, 240);
    QPainter p(&image);
    QLinearGradient band(0, 9, 0, 34);
    band.setColorAt(0, QColor(0xE6, 0xE6, 0xE6));
    band.setColorAt(1, QColor(0xCC, 0xCC, 0xCC));
    p.fillRect(QRect(9, 9, 359, 25), band);
    p.fillRect(QRect(9, 34, 359, 75), Qt::white);

    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setFont(paint::SquareFont(13, true));
    p.setPen(Qt::black);
    constexpr int kBaseline = 26;
    paint::TextInColumns(p, "There are", 19, 79, kBaseline);
    paint::TextInColumns(p, "tasks in all,now is no.", 124, 278, kBaseline);
    paint::TextInColumns(p, "!", 321, 323, kBaseline);
    p.end();
    return QPixmap::fromImage(image);
}

}  // namespace twinmere::art
