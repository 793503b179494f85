#include "ui/preview_services.h"

#include <QSettings>

#include "platform/program_paths.h"

namespace twinmere {

namespace {

QSettings Store() {
    return QSettings(QStringLiteral("Twinmere"), QStringLiteral("Twinmere"));
}

const QString kBackupFolderKey = QStringLiteral("bkdir/bkdir");

}  // namespace

QString SettingsBackupFolderStore::Load() {
    return Store().value(kBackupFolderKey, DefaultBackupFolder()).toString();
}

void SettingsBackupFolderStore::Save(const QString& folder) {
    QSettings settings = Store();
    settings.setValue(kBackupFolderKey, folder);
}

}  // namespace twinmere
