// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's pictures: its background and the five capsule buttons.

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include "ui/art_paint.h"
#include "ui/artwork.h"

namespace twinmere::art {

namespace {

constexpr int kWidth = 576;
constexpr int kHeight = 402;
constexpr int kBand = 52;  // header band rows 0..51; the white rule is row 52

void HeaderBand(QPainter& p) {
    // Fine stripes: each row a shade of one blue that darkens downwards, every
    // other row a little lighter.
    for (int y = 0; y < kBand; ++y) {
        const double t = double(y) / (kBand - 1);
        QColor c = QColor::fromRgbF(0.16 - 0.08 * t, 0.42 - 0.16 * t, 0.86 - 0.22 * t);
        if (y % 2 == 0) c = c.lighter(118);
        p.fillRect(0, y, kWidth, 1, c);
    }
    // The slogan's ground: blue fading into white towards the right edge.
    QLinearGradient glow(250, 0, kWidth, 0);
    glow.setColorAt(0.0, QColor(0x40, 0x7C, 0xDC, 0));
    glow.setColorAt(0.35, QColor(0x9C, 0xC4, 0xF4, 200));
    glow.setColorAt(1.0, QColor(0xFF, 0xFF, 0xFF, 255));
    p.fillRect(QRect(250, 9, kWidth - 250, 34), glow);

    // The name, large and light blue over a dark shadow.
    QFont name = paint::Font({"Georgia", "Times New Roman", "DejaVu Serif", "Liberation Serif"}, 38,
                             true, true);
    p.setFont(name);
    p.setPen(QColor(0x06, 0x14, 0x3C));
    p.drawText(QPointF(17, 42), "Twinmere");
    p.setPen(QColor(0x0A, 0x22, 0x5A));
    p.drawText(QPointF(16, 41), "Twinmere");
    QLinearGradient letters(0, 12, 0, 42);
    letters.setColorAt(0, QColor(0xE4, 0xF4, 0xFF));
    letters.setColorAt(1, QColor(0x8C, 0xCB, 0xFF));
    p.setPen(QPen(QBrush(letters), 1));
    p.drawText(QPointF(13, 38), "Twinmere");

    p.setFont(paint::Font({"Arial", "Liberation Sans", "DejaVu Sans"}, 17, true, true));
    p.setPen(Qt::black);
    p.drawText(QRect(250, 9, kWidth - 262, 34), Qt::AlignRight | Qt::AlignVCenter,
               "the simplest backup tool !");
}

void Ground(QPainter& p) {
    const QRect area(0, kBand + 1, kWidth, kHeight - kBand - 1);
    QLinearGradient base(0, area.top(), 0, kHeight);
    base.setColorAt(0, QColor(0x3C, 0x7E, 0xDA));
    base.setColorAt(1, QColor(0x1A, 0x4E, 0xB0));
    p.fillRect(area, base);
    // The white glow at the upper right.
    QRadialGradient glow(QPointF(kWidth - 10, kBand + 8), 330);
    glow.setColorAt(0.0, QColor(255, 255, 255, 255));
    glow.setColorAt(0.25, QColor(235, 244, 255, 190));
    glow.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.fillRect(area, glow);
}

void Ellipse(QPainter& p) {
    const QRectF outer(36, 70, 510, 318);  // centre (291, 229)
    // A soft dark halo first, so the rim stands off the ground.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x05, 0x1C, 0x5A, 70));
    p.drawEllipse(outer.adjusted(-3, -2, 5, 6));
    // The darker rim.
    QLinearGradient rim(outer.topLeft(), outer.bottomRight());
    rim.setColorAt(0, QColor(0x1C, 0x46, 0xA4));
    rim.setColorAt(1, QColor(0x08, 0x22, 0x6A));
    p.setBrush(rim);
    p.drawEllipse(outer);
    // The face: blue, lighter towards its upper middle.
    const QRectF face = outer.adjusted(8, 7, -8, -7);
    QRadialGradient fill(QPointF(face.center().x() + 30, face.top() + 60), face.width() * 0.62);
    fill.setColorAt(0.0, QColor(0x7C, 0xB6, 0xF6));
    fill.setColorAt(0.55, QColor(0x3E, 0x80, 0xE2));
    fill.setColorAt(1.0, QColor(0x24, 0x5E, 0xC8));
    p.setBrush(fill);
    p.drawEllipse(face);
    // A thin light line inside the rim catches the glow.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0xB8, 0xD8, 0xFF, 150), 1.2));
    p.drawEllipse(face.adjusted(1.5, 1.5, -1.5, -1.5));
}

QImage PaintMainBackground() {
    QImage image = paint::Canvas(kWidth, kHeight, paint::Bgr(0x0081BCE8));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    Ground(p);
    Ellipse(p);
    p.setRenderHint(QPainter::Antialiasing, false);
    HeaderBand(p);
    p.fillRect(0, kBand, kWidth, 1, Qt::white);
    return image;
}

}  // namespace

namespace paint {
const QImage& MainBackgroundImage() {
    static const QImage image = PaintMainBackground();
    return image;
}
}  // namespace paint

QPixmap MainBackground() {
    return QPixmap::fromImage(paint::MainBackgroundImage());
}

QPixmap MainButton(const QString& word, bool hot, QPoint where) {
    constexpr int kW = 100, kH = 39;
    QImage image = paint::MainBackgroundImage().copy(where.x(), where.y(), kW, kH);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);

    const QRectF capsule(2.5, 2.5, kW - 5, kH - 6);
    const double radius = capsule.height() / 2;
    // Base colours: top, middle and bottom of the body, and the edge.
    const QColor top = hot ? QColor(0xFF, 0xD8, 0x6A) : QColor(0x74, 0xAE, 0xF8);
    const QColor middle = hot ? QColor(0xEE, 0x8E, 0x10) : QColor(0x1E, 0x58, 0xC8);
    const QColor bottom = hot ? QColor(0xFF, 0xC8, 0x48) : QColor(0x4A, 0x94, 0xF0);
    const QColor edge = hot ? QColor(0x8A, 0x44, 0x00) : QColor(0x0A, 0x26, 0x70);
    const QColor shadowText = hot ? QColor(0x6A, 0x30, 0x00) : QColor(0x06, 0x18, 0x48);

    // A soft drop shadow under the capsule.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 60));
    p.drawRoundedRect(capsule.translated(1.2, 2.0), radius, radius);

    QLinearGradient body(0, capsule.top(), 0, capsule.bottom());
    body.setColorAt(0.0, top);
    body.setColorAt(0.5, middle);
    body.setColorAt(0.52, middle.darker(108));
    body.setColorAt(1.0, bottom);
    p.setPen(QPen(edge, 1.3));
    p.setBrush(body);
    p.drawRoundedRect(capsule, radius, radius);

    // The gloss: a pale band over the upper half.
    const QRectF gloss(capsule.left() + 7, capsule.top() + 2, capsule.width() - 14,
                       capsule.height() * 0.44);
    QLinearGradient shine(0, gloss.top(), 0, gloss.bottom());
    shine.setColorAt(0, QColor(255, 255, 255, 210));
    shine.setColorAt(1, QColor(255, 255, 255, 40));
    p.setPen(Qt::NoPen);
    p.setBrush(shine);
    p.drawRoundedRect(gloss, gloss.height() / 2, gloss.height() / 2);

    p.setFont(paint::Font({"Arial", "Liberation Sans", "DejaVu Sans"}, 17, true));
    const QRectF text = capsule.adjusted(0, 0, 0, -1);
    p.setPen(shadowText);
    p.drawText(text.translated(1.5, 1.5), Qt::AlignCenter, word);
    p.setPen(Qt::white);
    p.drawText(text, Qt::AlignCenter, word);
    p.end();
    return QPixmap::fromImage(image);
}

}  // namespace twinmere::art
