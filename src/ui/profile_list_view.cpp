// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/profile_list_view.h"

#include <QKeyEvent>

namespace twinmere::ui {

namespace {

// Only plain movement keys count. With any modifier other than the keypad one, such as Shift+Down
// or Ctrl+End, the list's own selection handling is left alone.
bool MovesTheCurrentRow(const QKeyEvent* key) {
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            return true;
        default:
            return false;
    }
}

}  // namespace

void ProfileListView::keyPressEvent(QKeyEvent* event) {
    // The list handles the key first. The current row is then selected only when nothing is
    // selected afterwards, and nothing is done when the view has no selection model.
    QListView::keyPressEvent(event);
    if (!MovesTheCurrentRow(event) || !selectionModel()) return;
    const QModelIndex current = currentIndex();
    if (current.isValid() && !selectionModel()->hasSelection())
        selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
}

}  // namespace twinmere::ui
