// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The lists' entries run past the lists' edges (long paths, and in the
// profile list the option code pushed out of sight on purpose). This item
// delegate paints as the lists always have, and shows an entry's tooltip text
// (Qt::ToolTipRole) only when that text does not fit in what the list shows
// of the entry. It can also paint the entries moved to the left, for reading
// their ends.

#include <QStyledItemDelegate>

namespace twinmere::ui {

class CutEntryTips : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // How far every entry is painted to the left of its place, in pixels, to
    // read what runs past the list's right edge; 0 unless set.
    int sideShift() const { return sideShift_; }
    void SetSideShift(int pixels) { sideShift_ = pixels; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // Where `text` would lie, set where the entry's text starts, in the
    // view's viewport coordinates.
    QRect TextPlace(const QAbstractItemView* view, const QModelIndex& index,
                    const QString& text) const;
    // Whether `text`, so placed, runs past what the view shows of the entry
    // (at either edge, as the view is scrolled).
    bool IsCut(const QAbstractItemView* view, const QModelIndex& index, const QString& text) const;

private:
    // The entry's place moved by the side shift, reaching as far right as before.
    QRect Shifted(const QRect& place) const;
    int sideShift_ = 0;
};

}  // namespace twinmere::ui
