// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/settings_store.h"

#include "platform/program_paths.h"

#include <QSettings>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <exception>
#include <memory>
#include <optional>

namespace twinmere {

namespace {

QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}
std::string S(const QString& text) {
    return text.toStdString();
}

// A value written by hand with an unquoted comma comes back as a list;
// joining it again keeps the text rather than losing it. When an item after
// a comma starts with '@' ("/mail, @work"), QSettings gives a list of
// variants instead, which would otherwise read as no text at all.
std::string ValueText(const QVariant& value) {
    if (value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QVariantList)
        return S(value.toStringList().join(", "));
    return S(value.toString());
}

// The number a profile key carries, without leading zeros, or nothing when
// the key is not "str" followed by digits.
std::optional<std::string> KeyNumber(const std::string& key) {
    if (key.size() <= 3 || key.compare(0, 3, "str") != 0) return std::nullopt;
    std::string digits = key.substr(3);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::size_t first = digits.find_first_not_of('0');
    return first == std::string::npos ? std::string("0") : digits.substr(first);
}

// Orders two numbers written in decimal without leading zeros, of any length.
bool NumberLess(const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

}  // namespace

SettingsStore::SettingsStore(std::string application) : application_(std::move(application)) {}

namespace {
std::unique_ptr<QSettings> Open(const std::string& application) {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       Q(application), Q(application));
}

// A format error met while reading the file (a line edited by hand that
// QSettings cannot parse) stays in the status of the QSettings that read it,
// and would make a good write look failed. So one QSettings reads the whole
// file first; a second, opened while the first still holds what was read,
// does not read it again, and its status tells of the write alone. A file
// that could not be read is read again and fails again, and QSettings then
// refuses to write it.
std::unique_ptr<QSettings> OpenForWriting(const std::string& application) {
    auto reader = Open(application);
    reader->allKeys();
    return Open(application);
}
}  // namespace

std::string SettingsStore::Get(std::string_view section, std::string_view key,
                               std::string_view fallback) const {
    auto settings = Open(application_);
    settings->beginGroup(Q(section));
    QVariant value = settings->value(Q(key));
    return value.isValid() ? ValueText(value) : std::string(fallback);
}

bool SettingsStore::Save(std::string_view section, std::string_view key, std::string_view value) {
    auto settings = OpenForWriting(application_);
    settings->beginGroup(Q(section));
    settings->setValue(Q(key), Q(value));
    settings->endGroup();
    settings->sync();
    return settings->status() == QSettings::NoError;
}

bool SettingsStore::DeleteSection(std::string_view section) {
    auto settings = OpenForWriting(application_);
    if (!settings->childGroups().contains(Q(section))) return false;
    settings->remove(Q(section));
    settings->sync();
    return settings->status() == QSettings::NoError;
}

bool SettingsStore::ReplaceSection(std::string_view section,
                                   const std::vector<std::pair<std::string, std::string>>& pairs) {
    auto settings = OpenForWriting(application_);
    settings->remove(Q(section));
    settings->beginGroup(Q(section));
    for (const auto& [key, value] : pairs)
        settings->setValue(Q(key), Q(value));
    settings->endGroup();
    settings->sync();
    return settings->status() == QSettings::NoError;
}

std::vector<std::pair<std::string, std::string>> SettingsStore::GetAll(
    std::string_view section) const {
    auto settings = Open(application_);
    std::vector<std::pair<std::string, std::string>> pairs;
    if (!settings->childGroups().contains(Q(section))) return pairs;
    settings->beginGroup(Q(section));
    for (const QString& key : settings->childKeys())
        pairs.emplace_back(S(key), ValueText(settings->value(key)));
    return pairs;
}

std::vector<std::string> SettingsStore::Sections() const {
    std::vector<std::string> names;
    for (const QString& group : Open(application_)->childGroups())
        names.push_back(S(group));
    return names;
}

std::string SettingsStore::Location() const {
    return S(Open(application_)->fileName());
}

bool SettingsStore::Readable() const {
    auto settings = Open(application_);
    settings->allKeys();
    return settings->status() != QSettings::AccessError;
}

std::string ProfileKey(std::size_t position) {
    return "str" + std::to_string(position);
}

std::vector<std::string> LoadProfileLines(const SettingsStore& store) {
    struct Numbered {
        std::string number, key, line;
    };
    std::vector<Numbered> found;
    try {
        for (auto& [key, value] : store.GetAll(kProfilesSection)) {
            if (std::optional<std::string> number = KeyNumber(key))
                found.push_back({*number, key, std::move(value)});
        }
    } catch (const std::exception&) {
        // Whatever was read before the failure is kept.
    }
    std::stable_sort(found.begin(), found.end(), [](const Numbered& a, const Numbered& b) {
        if (a.number != b.number) return NumberLess(a.number, b.number);
        return a.key < b.key;  // str1 and str01: both kept, in a fixed order
    });
    std::vector<std::string> lines;
    lines.reserve(found.size());
    for (Numbered& n : found)
        lines.push_back(std::move(n.line));
    return lines;
}

bool WriteProfileLines(SettingsStore& store, const std::vector<std::string>& lines) {
    try {
        std::vector<std::pair<std::string, std::string>> pairs;
        pairs.reserve(lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i)
            pairs.emplace_back(ProfileKey(i), lines[i]);
        return store.ReplaceSection(kProfilesSection, pairs);
    } catch (const std::exception&) {
        return false;  // StoreProfiles never reports
    }
}

std::vector<Profile> LoadProfiles(const SettingsStore& store) {
    std::vector<Profile> profiles;
    for (const std::string& line : LoadProfileLines(store))
        profiles.push_back(ProfileFromLine(line));
    return profiles;
}

bool WriteProfiles(SettingsStore& store, const std::vector<Profile>& profiles) {
    std::vector<std::string> lines;
    lines.reserve(profiles.size());
    for (const Profile& p : profiles)
        lines.push_back(ProfileLine(p));
    return WriteProfileLines(store, lines);
}

std::string LoadBackupFolder(const SettingsStore& store) {
    // An empty value names no folder, and backups under "" + separator would
    // land in the root of the file system. It comes from a hand edit, or from
    // QSettings writing back an escape that made no valid character as empty.
    std::string folder = store.Get(kBackupSection, kBackupKey, "");
    return folder.empty() ? DefaultBackupFolder().toStdString() : folder;
}

bool SaveBackupFolder(SettingsStore& store, std::string_view path) {
    return store.Save(kBackupSection, kBackupKey, path);
}

}  // namespace twinmere
