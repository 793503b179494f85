// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Hover feedback shared by all windows: link_hover lights one link label red,
// button_hover swaps one picture button to its hot picture (their failures are
// reported under the names "activelabel" and "btn"). Each keeps at most
// one lit item for all windows together; only a background mouse move (or a
// click that restores first) puts it back. The keyboard focus lights and puts
// back through the same state (see ui/event_label.h), so the two never leave
// two pictures or two labels lit.

#include <QColor>

class QLabel;
class QWidget;

namespace twinmere {
class ErrorReporter;
}

namespace twinmere::hover {

// Where the hover procedures report their own failures.
void SetReporter(ErrorReporter* reporter);

}  // namespace twinmere::hover

namespace twinmere::link_hover {

QColor NormalColour();  // &H00FF80FF&, the colour of every link label
QColor HotColour();     // pure red

// Reset: colours to their design values, lit cleared (a label lit in another
// window keeps its colour).
void Reset();
// Light: `label` in the hot colour, unless a label is already lit.
void Light(QLabel* label);
// PutBack: the lit label in its normal colour again.
void PutBack();

bool AnyLit();
// Whether `label` is the one lit now.
bool IsLit(const QLabel* label);
// The label lit now, or null.
QLabel* LitLabel();
// Paints a label in a colour the way Light and PutBack do.
void Paint(QLabel* label, const QColor& colour);

}  // namespace twinmere::link_hover

namespace twinmere::button_hover {

// Reset: nothing swapped. Done once, by the main window's load.
void Reset();
// Light: hide `resting` to reveal `hot` beneath it, unless a pair is lit already.
void Light(QWidget* resting, QWidget* hot);
// PutBack: show the hidden resting picture again.
void PutBack();
// Whether `resting` is the picture hidden now.
bool IsLit(const QWidget* resting);

}  // namespace twinmere::button_hover
