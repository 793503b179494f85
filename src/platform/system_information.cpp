// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system_information.h"

#include <QStandardPaths>

namespace twinmere {

// Tries the names in order, so hardinfo2 wins when several are installed; findExecutable searches
// the PATH when searchPaths is empty.
QString FindSysInfoProgram(const QStringList& searchPaths) {
    for (const char* name : {"hardinfo2", "hardinfo", "kinfocenter"}) {
        const QString found = QStandardPaths::findExecutable(name, searchPaths);
        if (!found.isEmpty()) return found;
    }
    return {};
}

}  // namespace twinmere
