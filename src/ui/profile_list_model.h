// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's profile list: the workspace's profiles seen through a
// list model, each shown as its profile line. The check marks are the list's
// own, not the profiles': they say which profiles Go compares and are never
// stored.

#include <QAbstractListModel>
#include <cstddef>
#include <vector>

#include "engine/workspace.h"

namespace twinmere {

class ProfileListModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit ProfileListModel(Workspace& workspace, QObject* parent = nullptr);

    // The workspace's profiles changed as a whole (loaded): every row unticked.
    void Reload();
    // Appends a profile, unticked.
    void Append(Profile profile);
    // Puts a profile in place of the one at row, keeping its tick.
    void Replace(int row, Profile profile);
    void Remove(int row);

    bool IsTicked(int row) const;
    // The ticked profiles' indices into the workspace, in list order.
    std::vector<std::size_t> Ticked() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Qt::DisplayRole: the profile line; Qt::CheckStateRole: its tick;
    // Qt::ToolTipRole: the line without the padding and option code at its end.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    bool IsRow(const QModelIndex& index) const;

    Workspace& workspace_;
    std::vector<bool> ticked_;
};

}  // namespace twinmere
