// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where this machine's system information tool is, where no registry names
// it: the first of hardinfo2, hardinfo and kinfocenter found.

#include <QString>
#include <QStringList>

namespace twinmere {

// The first of hardinfo2, hardinfo and kinfocenter in `searchPaths` (the
// PATH when empty), as a full path; empty when none is there.
QString FindSysInfoProgram(const QStringList& searchPaths = {});

}  // namespace twinmere
