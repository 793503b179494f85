// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/profile_list_model.h"

namespace twinmere {

namespace {

// The line as far as it is meant to be read: the padding and the option code
// after it stand out of sight by design.
QString ReadablePart(const QString& line) {
    // The search starts one character before the end, so a bar that closes the line is passed over
    // and the bar found is the one before it. For "name   |0000|" that is the bar at index 7; the
    // spaces before it are then dropped, which leaves "name".
    const qsizetype codeBar = line.lastIndexOf('|', line.size() - 2);
    // When there is no bar (-1), or the only bar is at the very start (0), the line is returned
    // whole.
    if (codeBar <= 0) return line;
    qsizetype end = codeBar;
    while (end > 0 && line[end - 1] == ' ')
        --end;
    return line.left(end);
}

}  // namespace

ProfileListModel::ProfileListModel(Workspace& workspace, QObject* parent)
    : QAbstractListModel(parent), workspace_(workspace) {
    // There is one tick per profile, all off, and ticked_ is kept index for index with the
    // workspace's profiles.
    ticked_.assign(workspace_.profiles().size(), false);
}

void ProfileListModel::Reload() {
    // The reset brackets the new tick list, so views drop every row and ask for them again, and
    // every tick is cleared.
    beginResetModel();
    ticked_.assign(workspace_.profiles().size(), false);
    endResetModel();
}

void ProfileListModel::Append(Profile profile) {
    // The new row's number is the count before the profile is added, and the insert is announced
    // before the workspace changes.
    const int row = rowCount();
    beginInsertRows({}, row, row);
    workspace_.AddProfile(std::move(profile));
    // Pushing an unticked entry keeps ticked_ one for one with the profiles.
    ticked_.push_back(false);
    endInsertRows();
}

void ProfileListModel::Replace(int row, Profile profile) {
    // A row out of range is ignored without any signal.
    if (row < 0 || row >= rowCount()) return;
    workspace_.ReplaceProfile(static_cast<std::size_t>(row), std::move(profile));
    // Only the text is announced as changed, and the tick at this row stays as it was.
    emit dataChanged(index(row), index(row), {Qt::DisplayRole});
}

void ProfileListModel::Remove(int row) {
    if (row < 0 || row >= rowCount()) return;
    beginRemoveRows({}, row, row);
    workspace_.RemoveProfile(static_cast<std::size_t>(row));
    // Erasing the tick at the same row shifts every later tick up together with its profile.
    ticked_.erase(ticked_.begin() + row);
    endRemoveRows();
}

bool ProfileListModel::IsTicked(int row) const {
    // The check is against ticked_ rather than rowCount, so a row beyond the tick list reads as
    // unticked.
    return row >= 0 && static_cast<std::size_t>(row) < ticked_.size() && ticked_[row];
}

// Indices come out ascending, which is the list order.
std::vector<std::size_t> ProfileListModel::Ticked() const {
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < ticked_.size(); ++i)
        if (ticked_[i]) rows.push_back(i);
    return rows;
}

// Only top-level indices in column 0 and within the current count are rows; anything else gets
// empty data, no flags and a refused edit.
bool ProfileListModel::IsRow(const QModelIndex& index) const {
    return index.isValid() && !index.parent().isValid() && index.column() == 0 &&
           index.row() >= 0 && index.row() < rowCount();
}

int ProfileListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent never has children.
    return parent.isValid() ? 0 : static_cast<int>(workspace_.profiles().size());
}

QVariant ProfileListModel::data(const QModelIndex& index, int role) const {
    if (!IsRow(index)) return {};
    switch (role) {
        case Qt::DisplayRole:
            return QString::fromStdString(
                ProfileLine(workspace_.profiles()[static_cast<std::size_t>(index.row())]));
        case Qt::ToolTipRole:
            // The display text is asked for again through the index, so it comes back through this
            // same method before the padding and code are cut off.
            return ReadablePart(index.data(Qt::DisplayRole).toString());
        case Qt::CheckStateRole:
            return static_cast<int>(IsTicked(index.row()) ? Qt::Checked : Qt::Unchecked);
        default:
            return {};
    }
}

bool ProfileListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!IsRow(index) || role != Qt::CheckStateRole) return false;
    // Any state other than Unchecked, PartiallyChecked included, counts as ticked.
    const bool ticked = static_cast<Qt::CheckState>(value.toInt()) != Qt::Unchecked;
    // If the workspace gained profiles without Append or Reload, the ticks are grown first, the
    // new ones off, so the write at this row stays in range.
    if (ticked_.size() < workspace_.profiles().size()) ticked_.resize(workspace_.profiles().size());
    ticked_[static_cast<std::size_t>(index.row())] = ticked;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags ProfileListModel::flags(const QModelIndex& index) const {
    if (!IsRow(index)) return Qt::NoItemFlags;
    // Being user-checkable lets a view toggle the tick, which arrives through setData with
    // Qt::CheckStateRole.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
           Qt::ItemNeverHasChildren;
}

}  // namespace twinmere
