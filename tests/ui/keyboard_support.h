// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the keyboard tests share: keys delivered where the focus is, as the
// window system delivers them, and a look at what the hover feedback lights.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <ostream>
#include <vector>

#include "support/hover.h"
#include "ui/event_label.h"

// Names a QString in test failures by its text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace twinmere::testing {

// Waits up to five seconds until `window` is the active window, as it is
// when a person starts typing into a window that opened.
inline bool BecomesActive(QWidget* window) {
    for (int waited = 0; waited < 5000; waited += 10) {
        if (QApplication::activeWindow() == window) return true;
        QTest::qWait(10);
    }
    return false;
}

// Makes `window` (a dialog that has just opened, say) the active window, as
// a window manager does with a window that opens.
inline void WaitActive(QWidget* window) {
    window->activateWindow();
    EXPECT_TRUE(BecomesActive(window)) << window->objectName().toStdString();
}

// Shows `window` and makes it the active window.
inline void ShowActive(QWidget* window) {
    window->show();
    WaitActive(window);
}

// Presses and releases a key where the keyboard focus is.
inline void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) focus = QApplication::activeWindow();
    ASSERT_NE(focus, nullptr) << "nothing has the focus for key " << key;
    QTest::keyClick(focus, key, modifiers);
}

// Types text where the keyboard focus is.
inline void Type(const QString& text) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr) << "nothing has the focus to type into";
    QTest::keyClicks(focus, text);
}

inline QString FocusName() {
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QString();
}

// The lit items of `window`: each picture button showing its hot picture
// (by its resting picture's name) and each link label in the hot colour.
inline std::vector<QString> LitItems(QWidget* window) {
    std::vector<QString> lit;
    for (ui::EventLabel* label : window->findChildren<ui::EventLabel*>()) {
        const bool restingPicture =
            !label->pixmap().isNull() && label->accessibleRole() != QAccessible::Button;
        if (restingPicture && label->isHidden()) lit.push_back(label->objectName());
        if (label->accessibleRole() == QAccessible::Link &&
            label->palette().color(QPalette::WindowText) == link_hover::HotColour())
            lit.push_back(label->objectName());
    }
    return lit;
}

// What the focus should light in `window`: the focused button's resting
// picture, the focused link, or nothing for any other control.
inline std::vector<QString> LitForFocus() {
    auto* focus = qobject_cast<ui::EventLabel*>(QApplication::focusWidget());
    if (!focus) return {};
    if (focus->accessibleRole() == QAccessible::Link) return {focus->objectName()};
    QString resting = focus->objectName();
    resting.chop(1);
    return {resting + "1"};
}

}  // namespace twinmere::testing
