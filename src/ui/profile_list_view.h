// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's profile list. The list makes its first profile current
// when it takes the focus without highlighting it, and an arrow key that
// cannot move (Down on the last profile, Up on the first, Home or End on a
// list of one) would then highlight nothing: a list of one profile could
// never be changed or deleted by keyboard. Here such a key highlights the
// profile it stands on.

#include <QListView>

namespace twinmere::ui {

class ProfileListView : public QListView {
    Q_OBJECT
public:
    using QListView::QListView;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace twinmere::ui
