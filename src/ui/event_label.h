// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The labels and pictures of the windows that answer the mouse and the
// keyboard: a link label, one picture of a picture button, or the word lying
// on a dialog button.

#include <QAccessible>
#include <QLabel>
#include <QPixmap>

namespace twinmere::ui {

// A label that reports clicks (press and release inside it) and, when it
// tracks the mouse, every mouse move over it. Moves never pass through it to
// the window behind, as a control's own events never reach the form. When it
// takes the keyboard focus, Space and Return press it as a click does.
class EventLabel : public QLabel {
    Q_OBJECT
public:
    explicit EventLabel(QWidget* parent = nullptr);

    // What assistive technology takes it for: QAccessible::Button or
    // QAccessible::Link make it a control that can be pressed; anything else
    // leaves it a plain label or picture (the default).
    void SetAccessibleRole(QAccessible::Role role);
    QAccessible::Role accessibleRole() const { return role_; }

    // Presses it as a click does.
    void Press();

    // Sets the text, laid out as plain text. (QLabel lays out the text of a
    // label that can take the focus as a document, which sets it a pixel
    // away from where the windows were drawn with it.)
    void setText(const QString& text);

signals:
    // A click, Space or Return while it has the focus, or a press by assistive technology.
    void clicked();
    void mouseMoved();
    // It took the keyboard focus.
    void focusGained();
    // The focus went to another control of its window; not sent when the
    // whole window loses the focus to another window.
    void focusLost();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool pressed_ = false;
    QAccessible::Role role_ = QAccessible::NoRole;
};

// A picture button: two pictures of one size at one place. The resting
// picture (name ending in 1) lies on top and receives mouse moves; the hot
// picture (name ending in 2) lies beneath and receives the click. The hot
// picture takes the keyboard focus, and shows it by being revealed, as the
// pointer reveals it.
struct PicturePair {
    EventLabel* resting = nullptr;
    EventLabel* hot = nullptr;
};

// Makes the pair `name`1 / `name`2 at `place` (pixels), both with the hand
// pointer, the resting picture tracking the mouse. A click that lands on the
// resting picture (the pointer came without lighting it) lights the pair, as
// the pointer's move over it would, then presses it.
PicturePair MakePicturePair(QWidget* parent, const QString& name, const QRect& place,
                            const QPixmap& resting, const QPixmap& hot);

// Moving over the resting picture swaps the pair to its hot picture (LightPair).
void SwapOnHover(const PicturePair& pair);

// What the pointer's move over the resting picture does: button_hover::Light. When that
// lights the pair, a link label lit by the keyboard focus goes out, so that
// the pointer and the focus never leave two things lit.
void LightPair(const PicturePair& pair);

// Tells assistive technology what the button is called (the word it shows)
// and what pressing it does.
void DescribeButton(const PicturePair& pair, const QString& word, const QString& does);

// Makes a transparent link label in `font` and the link colour with the hand pointer;
// moving over it lights it (link_hover::Light).
EventLabel* MakeLinkLabel(QWidget* parent, const QString& name, const QString& text,
                          const QRect& place, const QFont& font);

// Makes `label` behave as a link for the pointer and the keyboard: moving over
// it or giving it the focus lights it (link_hover::Light); Tab reaches it; assistive
// technology sees a link.
void ActAsLink(EventLabel* label);

// Places a label at its layout rectangle, widened to its text where the
// font that stands in for the one asked for runs wider.
void PlaceLabel(QLabel* label, const QRect& place);

// Keeps mouse moves over `widget` from reaching the window behind it.
void StopMovesAt(QWidget* widget);

}  // namespace twinmere::ui
