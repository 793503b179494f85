// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/accessible_checklist.h"

#include <QAbstractItemView>
#include <QAccessibleActionInterface>
#include <QPersistentModelIndex>
#include <QPointer>

namespace twinmere::ui {

namespace {

// One row of a check list as assistive technology sees it: it has no QObject of its own, so it
// keeps the view and a persistent index and reads text, place and state afresh from them on every
// call.
class AccessibleCheckRow : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    AccessibleCheckRow(QAbstractItemView* view, const QModelIndex& index)
        : view_(view), index_(index) {}

    // The row turns invalid once the view is destroyed or its entry is removed from the model,
    // since the persistent index then becomes invalid too.
    bool isValid() const override { return view_ && index_.isValid(); }
    // Whether this row stands for that entry still.
    bool Shows(const QModelIndex& entry) const { return isValid() && index_ == entry; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        // The parent is whatever interface the view has, which is the AccessibleChecklist when the
        // factory made one.
        return view_ ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    // Only the Name has content, the entry's display text; every other text kind is empty.
    QString text(QAccessible::Text t) const override {
        if (!isValid() || t != QAccessible::Name) return {};
        return index_.data(Qt::DisplayRole).toString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        // visualRect is in viewport coordinates, so its top-left corner is mapped to the screen
        // before the rectangle is returned.
        const QRect place = view_->visualRect(index_);
        return QRect(view_->viewport()->mapToGlobal(place.topLeft()), place.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State st;
        if (!isValid()) {
            st.invalid = true;
            return st;
        }
        st.selectable = true;
        st.focusable = true;
        st.checkable = true;
        st.checked = Ticked();
        st.selected = view_->selectionModel() && view_->selectionModel()->isSelected(index_);
        st.focused = view_->hasFocus() && view_->currentIndex() == QModelIndex(index_);
        // A row scrolled out of the viewport stays a child and is only marked invisible.
        if (!view_->viewport()->rect().intersects(view_->visualRect(index_))) st.invisible = true;
        return st;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    QStringList actionNames() const override { return {toggleAction()}; }
    void doAction(const QString& action) override {
        if (action != toggleAction() || !isValid()) return;
        // A ticked row is set to Unchecked; any other state, partly checked included, is set to
        // Checked.
        view_->model()->setData(index_, Ticked() ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }
    QStringList keyBindingsForAction(const QString& action) const override {
        return action == toggleAction() ? QStringList{QStringLiteral("Space")} : QStringList{};
    }

private:
    bool Ticked() const {
        // Only Qt::Checked counts as ticked, so a partly checked entry reads as not ticked.
        return static_cast<Qt::CheckState>(index_.data(Qt::CheckStateRole).toInt()) == Qt::Checked;
    }
    QPointer<QAbstractItemView> view_;
    QPersistentModelIndex index_;
};

}  // namespace

AccessibleChecklist::AccessibleChecklist(QAbstractItemView* view)
    : QAccessibleWidget(view, QAccessible::List) {}

AccessibleChecklist::~AccessibleChecklist() {
    // The rows are registered with Qt's accessibility cache; deleting them here keeps them from
    // outliving the list they belong to.
    ForgetRows();
}

QAbstractItemView* AccessibleChecklist::view() const {
    return qobject_cast<QAbstractItemView*>(object());
}

void AccessibleChecklist::ForgetRows() {
    for (QAccessible::Id id : std::as_const(rows_))
        QAccessible::deleteAccessibleInterface(id);
    rows_.clear();
}

int AccessibleChecklist::childCount() const {
    QAbstractItemView* list = view();
    // Zero when the view is gone or has no model; otherwise one child per model row.
    return list && list->model() ? list->model()->rowCount() : 0;
}

QAccessibleInterface* AccessibleChecklist::child(int index) const {
    QAbstractItemView* list = view();
    if (!list || index < 0 || index >= childCount()) return nullptr;
    const QModelIndex entry = list->model()->index(index, 0);
    // rows_ keeps one registered row per index, so repeated queries give the same interface; a
    // cached row that no longer shows this entry is deleted and replaced.
    if (auto known = rows_.find(index); known != rows_.end()) {
        auto* row = static_cast<AccessibleCheckRow*>(QAccessible::accessibleInterface(*known));
        if (row && row->Shows(entry)) return row;
        // The entries changed (a plan built again, a profile deleted): a new row.
        QAccessible::deleteAccessibleInterface(*known);
        rows_.erase(known);
    }
    auto* row = new AccessibleCheckRow(list, entry);
    // Registering gives the row to Qt's accessibility cache and yields the id that rows_ keeps for
    // reuse and deletion.
    rows_.insert(index, QAccessible::registerAccessibleInterface(row));
    return row;
}

int AccessibleChecklist::indexOfChild(const QAccessibleInterface* child) const {
    if (!child) return -1;
    const QAccessible::Id id = QAccessible::uniqueId(const_cast<QAccessibleInterface*>(child));
    // Only rows held in rows_ can match; any other interface gives -1.
    for (auto it = rows_.constBegin(); it != rows_.constEnd(); ++it)
        if (it.value() == id) return it.key();
    return -1;
}

QAccessibleInterface* AccessibleChecklist::childAt(int x, int y) const {
    QAbstractItemView* list = view();
    if (!list) return nullptr;
    // The screen point is mapped into the viewport, because indexAt works in viewport coordinates.
    const QModelIndex index = list->indexAt(list->viewport()->mapFromGlobal(QPoint(x, y)));
    return index.isValid() ? child(index.row()) : nullptr;
}

QAccessibleInterface* AccessibleChecklist::focusChild() const {
    QAbstractItemView* list = view();
    // No row has focus unless the list itself has focus and a valid current index.
    if (!list || !list->hasFocus() || !list->currentIndex().isValid()) return nullptr;
    return child(list->currentIndex().row());
}

}  // namespace twinmere::ui
