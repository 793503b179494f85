// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/plan_model.h"

#include "model/visible_text.h"

namespace twinmere {

// Accepts only a valid, top-level, column-0 index whose row lies inside the plan. data, setData
// and flags all check this first, so an index left over from before a Rebuild that points past a
// shrunken plan reads as nothing instead of indexing past its end.
bool PlanModel::IsRow(const QModelIndex& index) const {
    return index.isValid() && !index.parent().isValid() && index.column() == 0 &&
           index.row() >= 0 && static_cast<std::size_t>(index.row()) < plan_.size();
}

int PlanModel::rowCount(const QModelIndex& parent) const {
    // A list has rows only at its root.
    return parent.isValid() ? 0 : static_cast<int>(plan_.size());
}

QVariant PlanModel::data(const QModelIndex& index, int role) const {
    if (!IsRow(index)) return {};
    const PlanEntry& entry = plan_.at(static_cast<std::size_t>(index.row()));
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            // Names come from anyone's disk: a line break or a bidi control
            // in one must not hide or reverse the rest of the entry.
            return QString::fromStdString(VisibleText(EntryText(entry)));
        case Qt::CheckStateRole:
            return static_cast<int>(entry.ticked ? Qt::Checked : Qt::Unchecked);
        default:
            return {};
    }
}

bool PlanModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!IsRow(index) || role != Qt::CheckStateRole) return false;
    // Any state other than Unchecked, PartiallyChecked included, counts as ticked.
    const bool ticked = static_cast<Qt::CheckState>(value.toInt()) != Qt::Unchecked;
    const auto row = static_cast<std::size_t>(index.row());
    // A flag that already matches still reports success but emits nothing, so the view is not
    // repainted for no change.
    if (plan_.ticked(row) == ticked) return true;
    plan_.SetTicked(row, ticked);
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

void PlanModel::SetAllTicked(bool ticked) {
    // Returning early on an empty plan keeps the signal below from naming row -1. Otherwise one
    // signal covers every row, e.g. rows 0 to 4 for a plan of five.
    if (plan_.empty()) return;
    if (ticked) {
        plan_.TickAll();
    } else {
        for (std::size_t i = 0; i < plan_.size(); ++i)
            plan_.SetTicked(i, false);
    }
    emit dataChanged(index(0), index(rowCount() - 1), {Qt::CheckStateRole});
}

Qt::ItemFlags PlanModel::flags(const QModelIndex& index) const {
    // Rows outside the plan get no flags, so the view can neither select nor tick them.
    if (!IsRow(index)) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
           Qt::ItemNeverHasChildren;
}

}  // namespace twinmere
