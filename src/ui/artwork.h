// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every picture of the windows, painted in code at start-up at the pixel
// sizes of the layouts. No picture relies on a transparent colour: where a
// picture has corners outside its shape, they repeat what lies behind it.

#include <QCursor>
#include <QIcon>
#include <QPixmap>
#include <QPoint>
#include <QString>

class QPainter;

namespace twinmere::art {

// 576 x 402: the main window's background (striped header band with the name
// and slogan, white rule, blue ground with the large ellipse).
QPixmap MainBackground();

// 100 x 39: a capsule button of the main window bearing `word` ("New",
// "Delete", "Go !", "Log", "About"), blue at rest, orange-gold when hot. Its
// corners repeat MainBackground() at `where`, the button's top-left pixel.
QPixmap MainButton(const QString& word, bool hot, QPoint where);

// 68 x 32: the shared word-less OK / Cancel / Begin picture, at rest or hot,
// on a navy surround that matches the stripes.
QPixmap DialogButton(bool hot);

// 375 x 425: the profile editor's background (stripes, three white panels
// under grey heading bars, the three mode pictograms).
QPixmap EditorBackground();

// 800 x 600: the preview window's background, navy stripes only.
QPixmap PreviewBackground();

// 375 x 240: the progress window's background (stripes, heading band with
// its sentence, white panel).
QPixmap ProgressBackground();

// 32 x 32 icons.
QPixmap FolderWithPictureIcon();  // the editor's source icon
QPixmap FolderWithFilmIcon();     // the editor's target icon
QPixmap OpenFolderPicture();      // the About dialog's picture

// The application's icon (several sizes), also used as the About dialog's window icon.
QIcon AppIcon();
// Paints that icon, a folder on the shore of a lake with its twin mirrored in
// the water, over the square (0, 0, size, size) of any paint device: an image
// for the pixel sizes, an SVG generator for the scalable one. Outlines are at
// least one device pixel wide, so small sizes come out a little bolder.
void PaintAppIcon(QPainter& painter, int size);

// The 32 x 32 two-colour hand pointer, hot spot (9, 9), of every link label
// and picture button.
QCursor HandCursor();

}  // namespace twinmere::art
