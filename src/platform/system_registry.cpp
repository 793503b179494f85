// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system_registry.h"

#include <QStandardPaths>

namespace twinmere::registry {

// Returns the first full path found, trying hardinfo2, then hardinfo, then kinfocenter; an empty
// searchPaths makes findExecutable use the PATH.
QString FindSysInfoProgram(const QStringList& searchPaths) {
    for (const char* name : {"hardinfo2", "hardinfo", "kinfocenter"}) {
        const QString found = QStandardPaths::findExecutable(name, searchPaths);
        if (!found.isEmpty()) return found;
    }
    return {};
}

#ifdef _WIN32

std::unique_ptr<Registry> SystemRegistry() {
    return WindowsRegistry();
}

#else

std::unique_ptr<Registry> SystemRegistry() {
    return std::make_unique<SysInfoStandIn>(FindSysInfoProgram().toLocal8Bit().toStdString());
}

#endif

}  // namespace twinmere::registry
