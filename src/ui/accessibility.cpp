// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/accessibility.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QListView>
#include <QPointer>
#include <algorithm>

#include "ui/accessible_checklist.h"
#include "ui/event_label.h"
#include "ui/main_window.h"
#include "ui/preview_labels.h"
#include "ui/preview_window.h"
#include "ui/profile_editor.h"
#include "ui/progress_window.h"

namespace twinmere::ui {
namespace {

// A picture button or a link label: pressing it is what a click does.
class AccessiblePressable : public QAccessibleWidget {
public:
    explicit AccessiblePressable(EventLabel* label)
        : QAccessibleWidget(label, label->accessibleRole()), label_(label) {}

    QString text(QAccessible::Text t) const override {
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty() && label_) text = label_->text();
        return text;
    }
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == pressAction()) {
            // Pressed from the next turn of the event loop: a press that opens
            // a modal window would otherwise not return until it closed, and
            // the assistive tool that pressed would hang that long.
            if (label_ && label_->isEnabled())
                QMetaObject::invokeMethod(
                    label_,
                    [label = label_] {
                        if (label && label->isEnabled()) label->Press();
                    },
                    Qt::QueuedConnection);
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    QPointer<EventLabel> label_;
};

// The progress window's line for the entry at hand: text that changes.
class AccessibleWrappedLabel : public QAccessibleWidget {
public:
    explicit AccessibleWrappedLabel(WrappedLabel* label)
        : QAccessibleWidget(label, QAccessible::StaticText), label_(label) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && label_ && !label_->text().isEmpty()) return label_->text();
        return QAccessibleWidget::text(t);
    }

private:
    QPointer<WrappedLabel> label_;
};

// The resting picture of a picture button, which lies over the hot one and
// shows the same word: the button itself is the hot picture.
bool IsRestingPicture(const QWidget* widget) {
    const auto* label = qobject_cast<const EventLabel*>(widget);
    return label && !label->pixmap().isNull() && label->accessibleRole() != QAccessible::Button &&
           label->accessibleRole() != QAccessible::Link;
}

// One of the program's own windows. Plain widgets would be presented as a
// "filler" inside nothing, and each picture button twice, as a button and as
// a picture of the same name; here the window has its role and the resting
// pictures are left out of its children.
class AccessibleWindow : public QAccessibleWidget {
public:
    AccessibleWindow(QWidget* window, QAccessible::Role role) : QAccessibleWidget(window, role) {}

    int childCount() const override { return static_cast<int>(Children().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> children = Children();
        if (index < 0 || index >= children.size()) return nullptr;
        return QAccessible::queryAccessibleInterface(children[index]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child) return -1;
        return static_cast<int>(Children().indexOf(qobject_cast<QWidget*>(child->object())));
    }

private:
    QList<QWidget*> Children() const {
        QList<QWidget*> children;
        for (QObject* object : widget()->children()) {
            auto* child = qobject_cast<QWidget*>(object);
            if (!child || child->isWindow() || child->objectName().startsWith("qt_") ||
                IsRestingPicture(child))
                continue;
            children.push_back(child);
        }
        return children;
    }
};

QAccessible::Role WindowRole(const QString& className) {
    if (className == QLatin1String(MainWindow::staticMetaObject.className()))
        return QAccessible::Window;
    if (className == QLatin1String(PreviewWindow::staticMetaObject.className()) ||
        className == QLatin1String(ProgressWindow::staticMetaObject.className()) ||
        className == QLatin1String(ProfileEditor::staticMetaObject.className()))
        return QAccessible::Dialog;
    return QAccessible::NoRole;
}

QAccessibleInterface* Interface(const QString& className, QObject* object) {
    if (const QAccessible::Role role = WindowRole(className); role != QAccessible::NoRole) {
        if (auto* window = qobject_cast<QWidget*>(object))
            return new AccessibleWindow(window, role);
    }
    // The lists with a check box per entry: the profiles and the plan.
    if (className == QLatin1String("QListView")) {
        if (auto* view = qobject_cast<QListView*>(object); view && view->model())
            return new AccessibleChecklist(view);
    }
    if (className == QLatin1String(EventLabel::staticMetaObject.className())) {
        auto* label = qobject_cast<EventLabel*>(object);
        const QAccessible::Role role = label ? label->accessibleRole() : QAccessible::NoRole;
        if (role == QAccessible::Button || role == QAccessible::Link)
            return new AccessiblePressable(label);
        return nullptr;  // a part of a button: a plain label or picture
    }
    if (className == QLatin1String(WrappedLabel::staticMetaObject.className())) {
        if (auto* label = qobject_cast<WrappedLabel*>(object))
            return new AccessibleWrappedLabel(label);
    }
    return nullptr;
}

}  // namespace

void AnnounceTicks(QAbstractItemView* view) {
    QObject::connect(
        view->model(), &QAbstractItemModel::dataChanged, view,
        [view](const QModelIndex& first, const QModelIndex& last, const QList<int>& roles) {
            if (!roles.contains(Qt::CheckStateRole)) return;
            const QRect shown = view->viewport()->rect();
            const QModelIndex top = view->indexAt(shown.topLeft() + QPoint(1, 1));
            const QModelIndex bottom = view->indexAt(QPoint(1, shown.bottom() - 1));
            const int from = std::max(first.row(), top.isValid() ? top.row() : 0);
            const int to = std::min(
                last.row(), bottom.isValid() ? bottom.row() : view->model()->rowCount() - 1);
            QAccessible::State ticked;
            ticked.checked = true;
            for (int row = from; row <= to; ++row) {
                QAccessibleStateChangeEvent event(view, ticked);
                event.setChild(row);
                QAccessible::updateAccessibility(&event);
            }
        });
}

void InstallAccessibleInterfaces() {
    static const bool installed = [] {
        QAccessible::installFactory(Interface);
        return true;
    }();
    (void)installed;
}

}  // namespace twinmere::ui
