// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/event_label.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <tuple>

#include "support/hover.h"
#include "ui/accessibility.h"
#include "ui/artwork.h"

namespace twinmere::ui {

namespace {

// Whether the keyboard focus is on a picture button, which its focus lit.
bool FocusOnButton() {
    auto* focus = qobject_cast<EventLabel*>(QApplication::focusWidget());
    return focus && focus->accessibleRole() == QAccessible::Button;
}

}  // namespace

EventLabel::EventLabel(QWidget* parent) : QLabel(parent) {
    InstallAccessibleInterfaces();
    StopMovesAt(this);
}

void EventLabel::SetAccessibleRole(QAccessible::Role role) {
    role_ = role;
    // An interface made before (setting a text can ask for one) still has the
    // label's role: drop it, so that the next one asked for is made anew.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(this))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void EventLabel::Press() {
    emit clicked();
}

void EventLabel::setText(const QString& text) {
    const Qt::FocusPolicy policy = focusPolicy();
    setFocusPolicy(Qt::NoFocus);
    QLabel::setText(text);
    setFocusPolicy(policy);
}

void EventLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressed_ = true;
}

void EventLabel::mouseReleaseEvent(QMouseEvent* event) {
    // A click is a press and a release of the left button over the same control.
    bool click = pressed_ && event->button() == Qt::LeftButton &&
                 rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click) emit clicked();
}

void EventLabel::mouseDoubleClickEvent(QMouseEvent*) {
    // The second click of a double click is no click of its own.
    pressed_ = false;
}

void EventLabel::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    emit mouseMoved();
}

void EventLabel::keyPressEvent(QKeyEvent* event) {
    const bool press = event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
                       event->key() == Qt::Key_Enter;
    if (!press || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return QLabel::keyPressEvent(event);
    // Taken, repeats included: a held key presses once and never reaches the window.
    event->accept();
    if (!event->isAutoRepeat()) Press();
}

// QLabel's own focus handling would give the text a document layout (see
// setText); the focus is shown by the hover colour or picture instead.
void EventLabel::focusInEvent(QFocusEvent* event) {
    QFrame::focusInEvent(event);
    emit focusGained();
}

void EventLabel::focusOutEvent(QFocusEvent* event) {
    QFrame::focusOutEvent(event);
    // Another window took the focus (a dialog this one opened, say): the
    // label stays as it is, as it would for the pointer, until the focus
    // comes back or the pointer crosses a background.
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) emit focusLost();
}

void StopMovesAt(QWidget* widget) {
    widget->setAttribute(Qt::WA_NoMousePropagation);
}

PicturePair MakePicturePair(QWidget* parent, const QString& name, const QRect& place,
                            const QPixmap& resting, const QPixmap& hot) {
    PicturePair pair;
    pair.hot = new EventLabel(parent);
    pair.resting = new EventLabel(parent);
    const QCursor hand = art::HandCursor();
    for (auto [label, picture, suffix] :
         {std::tuple{pair.resting, &resting, "1"}, std::tuple{pair.hot, &hot, "2"}}) {
        label->setObjectName(name + suffix);
        label->setPixmap(*picture);
        label->setGeometry(place);
        label->setCursor(hand);
    }
    pair.resting->raise();
    pair.resting->setMouseTracking(true);
    pair.hot->SetAccessibleRole(QAccessible::Button);
    pair.hot->setFocusPolicy(Qt::TabFocus);

    // The pointer reached the button without lighting it (a picture of
    // another window, closed or opened under the pointer, is still lit):
    // light it as a move over it after crossing a background would, then act.
    QObject::connect(pair.resting, &EventLabel::clicked, [pair] {
        button_hover::PutBack();
        emit pair.resting->mouseMoved();
        pair.hot->Press();
    });
    // The focus shows as the pointer's hover does, and only one thing is lit.
    QObject::connect(pair.hot, &EventLabel::focusGained, [pair] {
        link_hover::PutBack();
        button_hover::PutBack();
        button_hover::Light(pair.resting, pair.hot);
    });
    QObject::connect(pair.hot, &EventLabel::focusLost, [pair] {
        if (button_hover::IsLit(pair.resting)) button_hover::PutBack();
    });
    return pair;
}

void SwapOnHover(const PicturePair& pair) {
    QObject::connect(pair.resting, &EventLabel::mouseMoved, [pair] { LightPair(pair); });
}

void LightPair(const PicturePair& pair) {
    const bool wasLit = button_hover::IsLit(pair.resting);
    button_hover::Light(pair.resting, pair.hot);
    if (wasLit || !button_hover::IsLit(pair.resting)) return;
    if (QLabel* lit = link_hover::LitLabel(); lit && lit->hasFocus()) link_hover::PutBack();
}

void DescribeButton(const PicturePair& pair, const QString& word, const QString& does) {
    for (EventLabel* picture : {pair.hot, pair.resting}) {
        picture->setAccessibleName(word);
        picture->setAccessibleDescription(does);
    }
}

EventLabel* MakeLinkLabel(QWidget* parent, const QString& name, const QString& text,
                          const QRect& place, const QFont& font) {
    auto* label = new EventLabel(parent);
    label->setObjectName(name);
    label->setText(text);
    label->setFont(font);
    label->setCursor(art::HandCursor());
    link_hover::Paint(label, link_hover::NormalColour());
    PlaceLabel(label, place);
    ActAsLink(label);
    return label;
}

void ActAsLink(EventLabel* label) {
    label->setMouseTracking(true);
    label->setFocusPolicy(Qt::TabFocus);
    label->SetAccessibleRole(QAccessible::Link);
    QObject::connect(label, &EventLabel::mouseMoved, [label] {
        const bool wasLit = link_hover::IsLit(label);
        link_hover::Light(label);
        // The pointer took over: a picture the keyboard focus lit goes out.
        if (!wasLit && link_hover::IsLit(label) && FocusOnButton()) button_hover::PutBack();
    });
    QObject::connect(label, &EventLabel::focusGained, [label] {
        button_hover::PutBack();
        link_hover::PutBack();
        link_hover::Light(label);
    });
    QObject::connect(label, &EventLabel::focusLost, [label] {
        if (link_hover::IsLit(label)) link_hover::PutBack();
    });
}

void PlaceLabel(QLabel* label, const QRect& place) {
    QSize hint = label->sizeHint();
    label->setGeometry(place.x(), place.y(), std::max(place.width(), hint.width()),
                       std::max(place.height(), hint.height()));
}

}  // namespace twinmere::ui
