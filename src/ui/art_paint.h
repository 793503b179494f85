// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Painting helpers shared by the artwork units (not part of the interface the
// windows see). Everything is painted into QImage so that the pictures can
// be cached and made without a screen.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>
#include <cstdint>

class QPainter;
class QPointF;
class QRectF;

namespace twinmere::art::paint {

// A colour in the blue-green-red form the windows' colours are written in, &H00BBGGRR&.
QColor Bgr(std::uint32_t value);

// The navy ground: one-pixel rows, &H00A82100& on even rows, &H005F0F00& on
// odd ones. Every striped picture uses the same phase, so that the shared
// button pictures line up with whichever window they sit on.
QColor StripeColour(int row);
QImage Stripes(int width, int height);

// A blank opaque picture (32-bit RGB, no alpha).
QImage Canvas(int width, int height, const QColor& fill);

// The small square typeface of the heading bars, at a pixel size.
QFont SquareFont(int pixelSize, bool bold = false);
// A font family list asked for by name, with fall-backs that exist on Linux.
QFont Font(const QStringList& families, int pixelSize, bool bold, bool italic = false);

// Draws `text` with its ink stretched or squeezed horizontally to cover
// pixel columns `left` to `right` (inclusive), baseline at `baseline`.
void TextInColumns(QPainter& p, const QString& text, int left, int right, int baseline);

// A white panel under a light-grey heading bar carrying `title`; rows and
// columns inclusive.
void Panel(QPainter& p, int left, int right, int top, int bottom, const QString& title);

// A yellow folder seen from the front, its body filling `body`: the back
// with its tab, then the front flap (tilted forward when `open`). Whatever
// is painted between the two seems to stand inside the folder.
// `edge` is the outline's width.
void FolderBack(QPainter& p, const QRectF& body, double edge = 1.0);
void FolderFront(QPainter& p, const QRectF& body, bool open = false, double edge = 1.0);
void Folder(QPainter& p, const QRectF& body, double edge = 1.0);

// The main window's background, kept once painted (the buttons copy from it).
const QImage& MainBackgroundImage();

}  // namespace twinmere::art::paint
