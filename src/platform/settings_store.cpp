// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/settings_store.h"

#include <QSettings>
#include <QStringList>
#include <QVariant>
#include <memory>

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

}  // namespace twinmere
