// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/preview_services.h"

namespace twinmere {

// The stored folder comes back as std::string and is read as UTF-8.
QString SettingsBackupFolderStore::Load() {
    return QString::fromStdString(LoadBackupFolder(store_));
}

// toStdString hands the store UTF-8 bytes, matching how Load reads them.
void SettingsBackupFolderStore::Save(const QString& folder) {
    SaveBackupFolder(store_, folder.toStdString());
}

}  // namespace twinmere
