// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How assistive technology sees the program's own controls. Qt describes its
// standard widgets itself; the picture buttons and link labels are labels to
// it, and the progress window's entry line a bare widget, so they get
// interfaces of their own here.

class QAbstractItemView;

namespace twinmere::ui {

// Installs those interfaces, once; every later call does nothing. The
// controls concerned call it when they are made.
void InstallAccessibleInterfaces();

// Tells assistive technology of each tick set or cleared in `view`'s rows on
// view (Space, a click, Ctrl+A), as a state change of the row: the view
// itself tells only of the selection. Rows out of view are read afresh when
// they come into it.
void AnnounceTicks(QAbstractItemView* view);

}  // namespace twinmere::ui
