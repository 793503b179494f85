// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two lists with a check box per entry (the profiles, the plan) as
// assistive technology sees them. The toolkit's own rows toggle the
// selection when asked to "Toggle", leave the tick as it was, and call the
// current row focused while another window has the focus; these rows tick
// and untick, and are focused only while their list has the focus.

#include <QAccessibleWidget>
#include <QHash>

class QAbstractItemView;

namespace twinmere::ui {

class AccessibleChecklist : public QAccessibleWidget {
public:
    explicit AccessibleChecklist(QAbstractItemView* view);
    ~AccessibleChecklist() override;

    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

    QAbstractItemView* view() const;

private:
    // Rows are made as they are asked for, and made again when the entry at
    // their place has changed (a plan built again, a profile deleted).
    void ForgetRows();
    mutable QHash<int, QAccessible::Id> rows_;
};

}  // namespace twinmere::ui
