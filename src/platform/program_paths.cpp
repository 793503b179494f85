#include "platform/program_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace twinmere {

QString DefaultLogFilePath() {
    const QString programFolder = QCoreApplication::applicationDirPath();
    if (!programFolder.isEmpty() && QFileInfo(programFolder).isWritable())
        return QDir(programFolder).filePath("Twinmere.log");
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(data);
    return QDir(data).filePath("Twinmere.log");
}

QString RunWorkFolder() {
#ifdef _WIN32
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
        .filePath("runs");
#else
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::home().filePath(".local/state");
    return QDir(state).filePath("Twinmere/runs");
#endif
}

QString DefaultBackupFolder() {
#ifdef _WIN32
    return QStringLiteral("C:\\TwinmereBkDir");
#else
    return QDir::toNativeSeparators(QDir::home().filePath("TwinmereBkDir"));
#endif
}

}  // namespace twinmere
