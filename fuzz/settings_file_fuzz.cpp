// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file holding any bytes at all, as a hand edit, a crash or a
// bad disk may leave it. Loading the profiles never fails and never changes
// the file, keeps one line for every key "str" followed by digits that
// QSettings reads, and what was loaded survives being written back and read
// again from the file, in order, with the backup folder left as it was and
// never loaded as an empty path.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/settings_store.h"

using namespace twinmere;

namespace {

std::string conf;                // the store's file
std::int64_t tick = 1000000000;  // the file's next modification time

// Every input gets a modification time of its own: QSettings reads the file
// again only when its size or time changed, and consecutive inputs may share both.
void Touch() {
    ++tick;
    const timespec times[2] = {{tick, 0}, {tick, 0}};
    if (::utimensat(AT_FDCWD, conf.c_str(), times, 0) != 0) std::abort();
}

void WriteBytes(const std::uint8_t* data, std::size_t size) {
    const int fd = ::open(conf.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    Touch();
}

std::string ReadBytes() {
    std::string bytes;
    const int fd = ::open(conf.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "<unreadable>";
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return bytes;
}

// The keys of section "Folders" that name a list position, counted apart
// from the store's own reading of them.
std::size_t ProfileKeys() {
    static const QRegularExpression position(QStringLiteral("^str[0-9]+$"));
    QSettings settings(QString::fromStdString(conf), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("Folders"));
    std::size_t count = 0;
    for (const QString& key : settings.childKeys())
        count += position.match(key).hasMatch();
    return count;
}

// A line as it survives QSettings writing and reading it: QSettings takes a
// U+FEFF that opens a value, or follows a character it escaped, for a
// byte-order mark and drops it. No profile line opens that way (it opens
// with '|'); other values, the backup folder among them, lose that one
// invisible character.
std::string WithoutByteOrderMarks(std::string line) {
    for (std::size_t at; (at = line.find("\xef\xbb\xbf")) != std::string::npos;)
        line.erase(at, 3);
    return line;
}

// True when every line of `part` appears in `whole`, in the same order.
bool InOrderWithin(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
    std::size_t next = 0;
    for (const std::string& line : whole)
        if (next < part.size() && WithoutByteOrderMarks(line) == WithoutByteOrderMarks(part[next]))
            ++next;
    return next == part.size();
}

// False when the stored backup folder holds an escape that makes no valid
// character (an unpaired surrogate): QSettings writes such a value back as
// nothing, and loading then gives the default folder.
bool BackupValueIsValidText() {
    QSettings settings(QString::fromStdString(conf), QSettings::IniFormat);
    const QVariant value = settings.value(QStringLiteral("bkdir/bkdir"));
    return value.toStringList().join(QStringLiteral(", ")).isValidUtf16();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Qt warns of every odd key it meets ("Empty key passed"); for inputs
    // made of odd keys that would drown the fuzzer's own output.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    // The round trip writes the file for every input and QSaveFile syncs it
    // to disk, so the folder lives in memory where there is such a place.
    const QString root =
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    static QTemporaryDir config(root + QStringLiteral("/twinmere-fuzz-XXXXXX"));
    if (!config.isValid()) std::abort();
    // Set before the first QSettings, which settles where the store lives.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    conf = SettingsStore().Location();
    QDir().mkpath(QString::fromStdString(conf).section(QLatin1Char('/'), 0, -2));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    WriteBytes(data, size);
    SettingsStore store;

    const std::vector<std::string> loaded = LoadProfileLines(store);
    if (ReadBytes() != input) __builtin_trap();  // loading wrote to the file
    if (loaded.size() != ProfileKeys()) __builtin_trap();

    // Saved and read back as the windows do it, as profiles, every line
    // returns in the same order and the backup folder stays. QSettings may
    // bring in more: a key it showed under a section with no name ("[]")
    // comes back without that section.
    const std::string backup = store.Get(kBackupSection, kBackupKey, "<none>");
    const bool backupWritable = BackupValueIsValidText();
    if (!WriteProfiles(store, LoadProfiles(store))) __builtin_trap();
    Touch();  // read what was written, not what QSettings keeps in memory
    if (!InOrderWithin(loaded, LoadProfileLines(store))) __builtin_trap();
    const std::string after = store.Get(kBackupSection, kBackupKey, "<none>");
    if (backup != "<none>" && backupWritable &&
        WithoutByteOrderMarks(after) != WithoutByteOrderMarks(backup))
        __builtin_trap();
    if (LoadBackupFolder(store).empty()) __builtin_trap();
    return 0;
}
