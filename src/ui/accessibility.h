#pragma once
// How assistive technology sees the program's own controls. Qt describes its
// standard widgets itself; the picture buttons and link labels are labels to
// it, and the progress window's entry line a bare widget, so they get
// interfaces of their own here.

namespace twinmere::ui {

// Installs those interfaces, once; every later call does nothing. The
// controls concerned call it when they are made.
void InstallAccessibleInterfaces();

}  // namespace twinmere::ui
