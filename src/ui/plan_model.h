// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The preview's checklist: the workspace's plan seen through a list model.
// The check marks the user sets are the plan's ticked flags that Begin reads,
// and rows are only ever made for what the view shows, so a plan of any size
// appears at once.

#include <QAbstractListModel>
#include <utility>

#include "model/plan.h"

namespace twinmere {

class PlanModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit PlanModel(Plan& plan, QObject* parent = nullptr)
        : QAbstractListModel(parent), plan_(plan) {}

    const Plan& plan() const { return plan_; }

    // Lets `change` rebuild the plan in place; the view starts over afterwards.
    template <class Change>
    void Rebuild(Change&& change) {
        beginResetModel();
        std::forward<Change>(change)();
        endResetModel();
    }

    // Ticks or unticks every entry.
    void SetAllTicked(bool ticked);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Qt::DisplayRole and Qt::ToolTipRole: the entry's text as VisibleText
    // shows it; Qt::CheckStateRole: its ticked flag.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Qt::CheckStateRole sets the entry's ticked flag; other roles are read-only.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    bool IsRow(const QModelIndex& index) const;
    Plan& plan_;
};

}  // namespace twinmere
