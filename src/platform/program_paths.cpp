// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/program_paths.h"

#include "platform/settings_store.h"

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <cstdlib>

namespace twinmere {

// HOME is kept when it is an absolute path; a relative or missing one is replaced by the password
// database's home folder for the effective user, and setenv's third argument 1 overwrites the old
// value, so the result is false only when that entry lacks an absolute folder or setenv fails.
bool SettleHomeFolder() {
#ifndef _WIN32
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return true;
    const passwd* user = ::getpwuid(::geteuid());
    if (!user || !user->pw_dir || user->pw_dir[0] != '/') return false;
    return ::setenv("HOME", user->pw_dir, 1) == 0;
#else
    return true;
#endif
}

namespace {

#ifndef _WIN32
QString StateHome() {
    const QString set = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is ignored as if unset, so it never lands under the current
    // folder.
    if (!set.isEmpty() && QDir::isAbsolutePath(set)) return set;
    return QDir::home().filePath(".local/state");
}

QString DataHome() {
    const QString set = qEnvironmentVariable("XDG_DATA_HOME");
    if (!set.isEmpty() && QDir::isAbsolutePath(set)) return set;
    return QDir::home().filePath(".local/share");
}
#endif

// Appends `from` to the end of `to` and removes it; false when nothing moved.
bool MoveInto(const QString& from, const QString& to) {
    QFile in(from);
    QFile out(to);
    // Opening for Append creates `to` when it is missing, which lets the first earlier log found
    // start the new one.
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::Append)) return false;
    const QByteArray text = in.readAll();
    // The whole source is read into memory at once; when the write falls short or the flush fails,
    // `from` stays, so a partly appended log never loses its source.
    if (out.write(text) != text.size() || !out.flush()) return false;
    out.close();
    in.close();
    return QFile::remove(from);
}

}  // namespace

QString DefaultLogFilePath() {
#ifdef _WIN32
    const QString programFolder = QCoreApplication::applicationDirPath();
    // QFileInfo's writability check stands for whether files can be made beside the program;
    // otherwise the generic data folder gets a Twinmere subfolder.
    if (!programFolder.isEmpty() && QFileInfo(programFolder).isWritable())
        return QDir(programFolder).filePath("Twinmere.log");
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(data).filePath("Twinmere/Twinmere.log");
#else
    return QDir(StateHome()).filePath("Twinmere/Twinmere.log");
#endif
}

QStringList EarlierLogFilePaths() {
    QStringList places;
#ifndef _WIN32
    // Beside the program, where root's runs used to leave it; the windows'
    // and the command line's per-user data folders.
    const QString programFolder =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    if (!programFolder.isEmpty()) places << QDir(programFolder).filePath("Twinmere.log");
    places << QDir(DataHome()).filePath("Twinmere/Twinmere/Twinmere.log")
           << QDir(DataHome()).filePath("twinmere-cli/Twinmere.log");
#endif
    return places;
}

QString PrepareLogFile() {
    const QString log = DefaultLogFilePath();
    // The result of mkpath is not checked: if the folder cannot be made, rename and MoveInto fail
    // below and the path is still returned.
    QDir().mkpath(QFileInfo(log).absolutePath());
    // An existing log means there is nothing to gather, and any earlier logs stay where they are.
    if (QFileInfo::exists(log)) return log;
    QFileInfoList found;
    for (const QString& place : EarlierLogFilePaths()) {
        const QFileInfo info(place);
        // An earlier place that resolves to the log itself is skipped, so it is never appended
        // onto itself.
        if (info.isFile() && info.absoluteFilePath() != QFileInfo(log).absoluteFilePath())
            found << info;
    }
    std::sort(found.begin(), found.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return a.lastModified() < b.lastModified();
    });
    for (const QFileInfo& info : found) {
        // While the log is missing, the oldest earlier log is renamed into place; later ones are
        // appended. When a rename fails, MoveInto creates the log and copies into it instead.
        if (!QFileInfo::exists(log) && QFile::rename(info.absoluteFilePath(), log)) continue;
        MoveInto(info.absoluteFilePath(), log);
    }
    return log;
}

QString RunWorkFolder() {
#ifdef _WIN32
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
        .filePath("runs");
#else
    // Same rule as StateHome: only an absolute XDG_STATE_HOME counts.
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::home().filePath(".local/state");
    return QDir(state).filePath("Twinmere/runs");
#endif
}

QString DefaultBackupFolder() {
    // DefaultBackupFolderPath's bytes are taken as UTF-8 by fromStdString.
    return QString::fromStdString(DefaultBackupFolderPath());
}

}  // namespace twinmere
