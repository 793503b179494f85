// SPDX-License-Identifier: GPL-3.0-or-later
// Shared painting helpers and the hand pointer. The pictures themselves live
// in art_main.cpp (main window), art_windows.cpp (the striped windows) and
// art_icons.cpp (icons).

#include "ui/artwork.h"

#include <QBitmap>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <array>

#include "ui/art_paint.h"

namespace twinmere::art::paint {

// The low byte is red, the next green and the third blue; the top byte is dropped. For example,
// 0x00112233 gives red 0x33, green 0x22 and blue 0x11.
QColor Bgr(std::uint32_t value) {
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// Parity is taken from the row index alone, so every picture made by Stripes starts on the even
// colour at its top row, and the pictures line up with one another.
QColor StripeColour(int row) {
    return row % 2 == 0 ? Bgr(0x00A82100) : Bgr(0x005F0F00);
}

// The colour is worked out once per row and written straight into the scanline; with Format_RGB32
// a row holds exactly width QRgb values, and every pixel is set.
QImage Stripes(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const QRgb rgb = StripeColour(y).rgb();
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::fill(line, line + width, rgb);
    }
    return image;
}

// A QImage built from a size has uninitialised pixels, so the fill is what makes the canvas blank.
QImage Canvas(int width, int height, const QColor& fill) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(fill);
    return image;
}

// The families are tried in list order, so the first one installed is used.
QFont Font(const QStringList& families, int pixelSize, bool bold, bool italic) {
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setItalic(italic);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// Full hinting snaps the glyphs to the pixel grid, which keeps small bold heading text sharp.
QFont SquareFont(int pixelSize, bool bold) {
    QFont font = Font({"Tahoma", "Verdana", "DejaVu Sans", "Liberation Sans"}, pixelSize, bold);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

// The scale is the column count divided by the ink width: columns 19 to 79 are 61 pixels, so ink
// 50 wide is stretched by 1.22. Translating before scaling keeps left and baseline in unscaled
// pixels, and drawing at -ink.left() puts the ink's first column on left. Empty text or zero-width
// ink returns without drawing, so the division never sees zero.
void TextInColumns(QPainter& p, const QString& text, int left, int right, int baseline) {
    const QRectF ink = QFontMetricsF(p.font()).tightBoundingRect(text);
    if (ink.width() <= 0) return;
    const double scale = (right + 1 - left) / ink.width();
    p.save();
    p.translate(left, baseline);
    p.scale(scale, 1.0);
    p.drawText(QPointF(-ink.left(), 0), text);
    p.restore();
}

// Bounds are inclusive, so 8 to 365 gives a width of 358. Antialiasing is off so the fills land on
// whole pixels; the 16-row bar ends in a grey rule on its last row, and the title's box stops
// above that rule and is inset by 7 on each side.
void Panel(QPainter& p, int left, int right, int top, int bottom, const QString& title) {
    constexpr int kBarHeight = 16;
    const int width = right + 1 - left;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(left, top, width, bottom + 1 - top, Qt::white);
    QLinearGradient bar(0, top, 0, top + kBarHeight);
    bar.setColorAt(0, QColor(0xEE, 0xEE, 0xEE));
    bar.setColorAt(1, QColor(0xCF, 0xCF, 0xCF));
    p.fillRect(left, top, width, kBarHeight, bar);
    p.fillRect(left, top + kBarHeight - 1, width, 1, QColor(0xA8, 0xA8, 0xA8));
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setFont(SquareFont(11, true));
    p.setPen(QColor(0x20, 0x20, 0x30));
    p.drawText(QRect(left + 7, top, width - 14, kBarHeight - 1), Qt::AlignLeft | Qt::AlignVCenter,
               title);
    p.restore();
}

namespace {
// The back and the front are outlined in this one colour, so their edges join without a seam.
const QColor kFolderEdge(0x9A, 0x6A, 0x08);
}  // namespace

// The outline runs up the left side, across to 38% of the width, slopes down to 46% at the tab's
// depth and goes on to the right edge; the tab is 22% of the height, so a 22-high body has a tab
// 4.84 deep.
void FolderBack(QPainter& p, const QRectF& body, double edge) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const double tab = body.height() * 0.22;
    QPainterPath back;
    back.moveTo(body.left(), body.bottom());
    back.lineTo(body.left(), body.top());
    back.lineTo(body.left() + body.width() * 0.38, body.top());
    back.lineTo(body.left() + body.width() * 0.46, body.top() + tab);
    back.lineTo(body.right(), body.top() + tab);
    back.lineTo(body.right(), body.bottom());
    back.closeSubpath();
    QLinearGradient fill(body.topLeft(), body.bottomLeft());
    fill.setColorAt(0, QColor(0xF6, 0xD3, 0x62));
    fill.setColorAt(1, QColor(0xD9, 0xA1, 0x1E));
    p.setPen(QPen(kFolderEdge, edge));
    p.setBrush(fill);
    p.drawPath(back);
    p.restore();
}

// The flap's top edge is at 42% of the height. Opening moves only the top corners right by 16% of
// the width, 3.84 for a 24-wide body, while the bottom corners stay on the body's own.
void FolderFront(QPainter& p, const QRectF& body, bool open, double edge) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const double top = body.top() + body.height() * 0.42;
    const double lean = open ? body.width() * 0.16 : 0;  // an open flap leans forward
    QPainterPath front;
    front.moveTo(body.left(), body.bottom());
    front.lineTo(body.left() + lean, top);
    front.lineTo(body.right() + lean, top);
    front.lineTo(body.right(), body.bottom());
    front.closeSubpath();
    QLinearGradient fill(QPointF(body.left(), top), body.bottomLeft());
    fill.setColorAt(0, QColor(0xFF, 0xEE, 0x9C));
    fill.setColorAt(1, QColor(0xF2, 0xBC, 0x2E));
    p.setPen(QPen(kFolderEdge, edge));
    p.setBrush(fill);
    p.drawPath(front);
    p.restore();
}

// A closed folder with nothing between its back and front.
void Folder(QPainter& p, const QRectF& body, double edge) {
    FolderBack(p, body, edge);
    FolderFront(p, body, false, edge);
}

}  // namespace twinmere::art::paint

namespace twinmere::art {

namespace {

// The pointer, drawn pixel by pixel: 'X' black outline, 'o' white hand, '.'
// outside the hand. The fingertip of the raised index finger is (9, 9).
constexpr std::array<const char*, 32> kHand = {
    "................................",  // 0
    "................................",  // 1
    "................................",  // 2
    "................................",  // 3
    "................................",  // 4
    "................................",  // 5
    "................................",  // 6
    "................................",  // 7
    "........XXX.....................",  // 8
    ".......XoooX....................",  // 9
    ".......XoooX....................",  // 10
    ".......XoooX....................",  // 11
    ".......XoooX....................",  // 12
    ".......XoooXXXX.................",  // 13
    ".......XoooXoooXXXX.............",  // 14
    ".......XoooXoooXoooXXX..........",  // 15
    ".......XoooXoooXoooXooX.........",  // 16
    "...XXX.XoooXoooXoooXooX.........",  // 17
    "..XoooXXoooXoooXoooXooX.........",  // 18
    "..XooooXooooooooooooooX.........",  // 19
    "...XoooXooooooooooooooX.........",  // 20
    "...XooooooooooooooooooX.........",  // 21
    "....XoooooooooooooooooX.........",  // 22
    ".....XooooooooooooooooX.........",  // 23
    "......XooooooooooooooX..........",  // 24
    ".......XooooooooooooX...........",  // 25
    "........XooooooooooX............",  // 26
    "........XooooooooooX............",  // 27
    "........XXXXXXXXXXXX............",  // 28
    "................................",  // 29
    "................................",  // 30
    "................................",  // 31
};

}  // namespace

QCursor HandCursor() {
    // A bitmap cursor: bit set = black; mask bit set = drawn.
    QImage bits(32, 32, QImage::Format_Mono);
    QImage mask(32, 32, QImage::Format_Mono);
    // Both images share one two-entry palette and are cleared to index 0, so every pixel left as
    // '.' stays undrawn in the mask.
    for (QImage* image : {&bits, &mask}) {
        image->setColorCount(2);
        image->setColor(0, qRgb(255, 255, 255));
        image->setColor(1, qRgb(0, 0, 0));
        image->fill(0);
    }
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // kHand is indexed by row, then column; each string has 32 characters, so x stays in
            // range.
            const char c = kHand[y][x];
            if (c == '.') continue;
            mask.setPixel(x, y, 1);
            bits.setPixel(x, y, c == 'X' ? 1 : 0);
        }
    }
    return QCursor(QBitmap::fromImage(bits), QBitmap::fromImage(mask), 9, 9);
}

}  // namespace twinmere::art
