#pragma once
// Hover feedback shared by all windows: "activelabel" lights one link label
// red, "btn" swaps one picture button to its hot picture. Each keeps at most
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

namespace twinmere::activelabel {

QColor NormalColour();  // &H00FF80FF&, the colour of every link label
QColor HotColour();     // pure red

// init: colours to their design values, lit cleared (a label lit in another
// window keeps its colour).
void init();
// inlb: light `label` unless a label is already lit.
void inlb(QLabel* label);
// outlb: give the lit label its normal colour again.
void outlb();

bool lit();
// Whether `label` is the one lit now.
bool IsLit(const QLabel* label);
// The label lit now, or null.
QLabel* LitLabel();
// Paints a label in a colour the way inlb and outlb do.
void Paint(QLabel* label, const QColor& colour);

}  // namespace twinmere::activelabel

namespace twinmere::btn {

// Reset: nothing swapped. Done once, by the main window's load.
void Reset();
// inbtn: hide `resting` to reveal `hot` beneath it, unless a pair is swapped already.
void inbtn(QWidget* resting, QWidget* hot);
// outbtn: show the hidden resting picture again.
void outbtn();
// Whether `resting` is the picture hidden now.
bool IsSwapped(const QWidget* resting);

}  // namespace twinmere::btn
