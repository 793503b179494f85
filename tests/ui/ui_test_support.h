// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the window tests share: a UserDialogs that answers from a script and
// records what was shown, a mouse move delivered as the windowing system
// would, and a way to act on a modal dialog once it is open.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QListView>
#include <QMouseEvent>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "common/test_support.h"
#include "engine/workspace.h"
#include "platform/posix_file_system.h"
#include "platform/settings_store.h"
#include "ui/dialogs.h"
#include "ui/window_services.h"

namespace twinmere::testing {

struct Shown {
    enum Kind { Message, Ask, Pick };
    Kind kind;
    QString text;  // the message, the question or the picker's title
    QString title;
    BoxIcon icon = BoxIcon::None;
    QString owner;  // objectName of the parent window
    QString start;  // where the folder picker opened
};

class ScriptedDialogs : public UserDialogs {
public:
    void Message(QWidget* parent, const QString& text, const QString& title,
                 BoxIcon icon) override {
        shown.push_back({Shown::Message, text, title, icon, Owner(parent), {}});
    }
    bool Ask(QWidget* parent, const QString& text, const QString& title) override {
        shown.push_back({Shown::Ask, text, title, BoxIcon::None, Owner(parent), {}});
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected question: " << text.toStdString();
            return false;
        }
        bool yes = answers.front();
        answers.pop_front();
        return yes;
    }
    QString PickFolder(QWidget* parent, const QString& title, const QString& start) override {
        shown.push_back({Shown::Pick, title, {}, BoxIcon::None, Owner(parent), start});
        if (folders.empty()) {
            ADD_FAILURE() << "unexpected folder picker: " << title.toStdString();
            return {};
        }
        QString folder = folders.front();
        folders.pop_front();
        return folder;
    }

    std::vector<QString> Texts() const {
        std::vector<QString> texts;
        for (const Shown& s : shown)
            texts.push_back(s.text);
        return texts;
    }

    std::vector<Shown> shown;
    std::deque<bool> answers;     // Yes / No for each question, in order
    std::deque<QString> folders;  // the picker's result each time, "" for cancel

private:
    static QString Owner(QWidget* parent) { return parent ? parent->objectName() : QString(); }
};

// The services of the real program, with scripted dialogs and collected reports.
struct TestServices {
    ScriptedDialogs dialogs;
    CollectingReporter reporter;
    SettingsStore store;
    WindowServices services{dialogs, reporter, store,
                            [] { return std::make_unique<PosixFileSystem>(); }};
    PosixFileSystem disk;
    Workspace workspace{disk, reporter};
};

// Delivers a mouse move with no button at `pos` (in `window`'s coordinates)
// to the control under it, as the windowing system would.
inline void MoveMouse(QWidget* window, QPoint pos) {
    QWidget* target = window->childAt(pos);
    if (!target) target = window;
    QPoint local = target->mapFrom(window, pos);
    QMouseEvent move(QEvent::MouseMove, local, target->mapToGlobal(local), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
}

// Moves over the middle of `control`, within its window.
inline void MoveMouseOver(QWidget* control) {
    MoveMouse(control->window(), control->mapTo(control->window(), control->rect().center()));
}

// The middle of a row's check box in a list view, scrolled into view.
inline QPoint CheckMark(QListView* view, int row) {
    const QModelIndex index = view->model()->index(row, 0);
    view->doItemsLayout();
    view->scrollTo(index);
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.rect = view->visualRect(index);
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.text = index.data().toString();
    return view->style()
        ->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view)
        .center();
}

// Acts on the modal dialog that the next action opens, from inside its own
// event loop. Call Arm() just before the action and Finish() after it.
class ModalDriver {
public:
    void Arm(std::function<void(QDialog&)> act) {
        opened_.clear();
        done_ = false;
        QTimer::singleShot(0, [this, act] {
            done_ = true;
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            opened_ = dialog->objectName();
            act(*dialog);
            // Never leave a test waiting on a dialog its steps did not close.
            if (dialog->isVisible()) {
                leftOpen_ = true;
                dialog->reject();
            }
        });
    }
    // The objectName of the dialog that opened, empty when none did.
    QString Finish() {
        if (!done_) QCoreApplication::processEvents();
        EXPECT_TRUE(done_);
        EXPECT_FALSE(leftOpen_) << "the dialog stayed open";
        return opened_;
    }

private:
    QString opened_;
    bool done_ = false;
    bool leftOpen_ = false;
};

}  // namespace twinmere::testing
