// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/cut_entry_tips.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace twinmere::ui {

QRect CutEntryTips::TextPlace(const QAbstractItemView* view, const QModelIndex& index,
                              const QString& text) const {
    QStyleOptionViewItem item;
    item.initFrom(view);
    item.rect = Shifted(view->visualRect(index));
    item.font = view->font();
    initStyleOption(&item, index);
    const QStyle* style = view->style();
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &item, view);
    // The style sets the text this far in from its rectangle.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    return QRect(textRect.left() + margin, textRect.top(), item.fontMetrics.horizontalAdvance(text),
                 textRect.height());
}

bool CutEntryTips::IsCut(const QAbstractItemView* view, const QModelIndex& index,
                         const QString& text) const {
    const QRect place = TextPlace(view, index, text);
    // The style clips the text to the entry, and the view to its viewport.
    const QRect shown = view->visualRect(index).intersected(view->viewport()->rect());
    return place.left() < shown.left() || place.right() > shown.right();
}

QRect CutEntryTips::Shifted(const QRect& place) const {
    return place.adjusted(-sideShift_, 0, 0, 0);
}

void CutEntryTips::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    QStyleOptionViewItem moved(option);
    moved.rect = Shifted(option.rect);
    // The style's dotted focus frame is all but invisible on the lists'
    // colours: the entry with the focus gets a solid frame in the text colour.
    moved.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, moved, index);
    if (!(option.state & QStyle::State_HasFocus)) return;
    painter->save();
    painter->setPen(QPen(option.palette.color(QPalette::Text), 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    painter->restore();
}

bool CutEntryTips::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                             const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (!event || !view || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString tip = index.data(Qt::ToolTipRole).toString();
    if (tip.isEmpty() || !IsCut(view, index, tip)) {
        QToolTip::hideText();
        return true;  // taken: an entry read in full needs no tooltip
    }
    QToolTip::showText(event->globalPos(), tip, view->viewport(), option.rect);
    return true;
}

}  // namespace twinmere::ui
