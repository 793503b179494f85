#pragma once
// The lists' entries run past the lists' edges (long paths, and in the
// profile list the option code pushed out of sight on purpose). This item
// delegate paints as the lists always have, and shows an entry's tooltip text
// (Qt::ToolTipRole) only when that text does not fit in what the list shows
// of the entry.

#include <QStyledItemDelegate>

namespace twinmere::ui {

class CutEntryTips : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Where `text` would lie, set where the entry's text starts, in the
    // view's viewport coordinates.
    QRect TextPlace(const QAbstractItemView* view, const QModelIndex& index,
                    const QString& text) const;
    // Whether `text`, so placed, runs past what the view shows of the entry
    // (at either edge, as the view is scrolled).
    bool IsCut(const QAbstractItemView* view, const QModelIndex& index, const QString& text) const;
};

}  // namespace twinmere::ui
