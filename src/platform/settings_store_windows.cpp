// SPDX-License-Identifier: GPL-3.0-or-later
// The settings store on Windows, without Qt: the per-user registry key where
// QSettings keeps an application's settings, HKEY_CURRENT_USER, Software,
// then the organisation and the application, laid out as QSettings lays it
// out (a section is a subkey, a key is a string value), so the windows built
// with Qt and the command line built without it read and write one store.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/settings_store.h"
#include "platform/windows_paths.h"

namespace twinmere {

using windows::NarrowName;
using windows::WideName;

namespace {

class Key {
public:
    Key() = default;
    explicit Key(HKEY key) : key_(key) {}
    Key(Key&& o) noexcept : key_(o.key_) { o.key_ = nullptr; }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() {
        if (key_) RegCloseKey(key_);
    }
    HKEY get() const { return key_; }
    bool ok() const { return key_ != nullptr; }

private:
    HKEY key_ = nullptr;
};

std::wstring StorePath(const std::string& application) {
    return L"Software\\" + WideName(application) + L"\\" + WideName(application);
}

// The key of the store, or of a section in it; none when it does not exist
// (or, `error` set, cannot be opened).
Key OpenKey(const std::wstring& path, REGSAM access, LONG* error = nullptr) {
    HKEY key = nullptr;
    const LONG result = RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, access, &key);
    if (error) *error = result;
    return Key(result == ERROR_SUCCESS ? key : nullptr);
}

Key CreateKey(const std::wstring& path) {
    HKEY key = nullptr;
    return Key(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE,
                               nullptr, &key, nullptr) == ERROR_SUCCESS
                   ? key
                   : nullptr);
}

// QSettings writes a text that starts with '@' with a second '@' before
// it, since "@Invalid()", "@ByteArray(...)" and "@Variant(...)" name values
// of other kinds; it reads the others back as the text they hold.
std::wstring StoredText(std::string_view value) {
    std::wstring text = WideName(value);
    return !text.empty() && text[0] == L'@' ? L"@" + text : text;
}

std::optional<std::string> TextOfStored(DWORD type, const std::vector<BYTE>& data, DWORD size) {
    if (type == REG_DWORD && size >= sizeof(DWORD)) {
        DWORD number;
        std::memcpy(&number, data.data(), sizeof number);
        return std::to_string(number);
    }
    if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ) return std::nullopt;
    std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), size / sizeof(wchar_t));
    if (type == REG_MULTI_SZ) {
        // A list, joined as a list read from the settings file is.
        while (!text.empty() && text.back() == L'\0')
            text.pop_back();
        std::replace(text.begin(), text.end(), L'\0', L',');
        std::wstring joined;
        for (wchar_t c : text)
            joined += c == L',' ? std::wstring(L", ") : std::wstring(1, c);
        text = joined;
    }
    while (!text.empty() && text.back() == L'\0')
        text.pop_back();
    if (text == L"@Invalid()") return std::nullopt;
    if (text.rfind(L"@@", 0) == 0) text.erase(0, 1);
    return NarrowName(text);
}

std::optional<std::string> ReadValue(HKEY key, const std::wstring& name) {
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    std::vector<BYTE> data(size + sizeof(wchar_t));
    if (RegQueryValueExW(key, name.c_str(), nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
        return std::nullopt;
    return TextOfStored(type, data, size);
}

bool WriteValue(HKEY key, std::string_view name, std::string_view value) {
    const std::wstring text = StoredText(value);
    return RegSetValueExW(key, WideName(name).c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

}  // namespace

SettingsStore::SettingsStore(std::string application) : application_(std::move(application)) {}

std::string SettingsStore::Get(std::string_view section, std::string_view key,
                               std::string_view fallback) const {
    Key opened = OpenKey(StorePath(application_) + L"\\" + WideName(section), KEY_READ);
    if (!opened.ok()) return std::string(fallback);
    std::optional<std::string> value = ReadValue(opened.get(), WideName(key));
    return value ? *value : std::string(fallback);
}

bool SettingsStore::Save(std::string_view section, std::string_view key, std::string_view value) {
    Key created = CreateKey(StorePath(application_) + L"\\" + WideName(section));
    return created.ok() && WriteValue(created.get(), key, value);
}

bool SettingsStore::DeleteSection(std::string_view section) {
    Key store = OpenKey(StorePath(application_), KEY_READ | KEY_WRITE);
    return store.ok() && RegDeleteTreeW(store.get(), WideName(section).c_str()) == ERROR_SUCCESS;
}

bool SettingsStore::ReplaceSection(std::string_view section,
                                   const std::vector<std::pair<std::string, std::string>>& pairs) {
    Key store = CreateKey(StorePath(application_));
    if (!store.ok()) return false;
    const LONG removed = RegDeleteTreeW(store.get(), WideName(section).c_str());
    if (removed != ERROR_SUCCESS && removed != ERROR_FILE_NOT_FOUND) return false;
    if (pairs.empty()) return true;  // an empty section is no section
    Key created = CreateKey(StorePath(application_) + L"\\" + WideName(section));
    if (!created.ok()) return false;
    return std::all_of(pairs.begin(), pairs.end(), [&](const auto& pair) {
        return WriteValue(created.get(), pair.first, pair.second);
    });
}

std::vector<std::pair<std::string, std::string>> SettingsStore::GetAll(
    std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> pairs;
    Key opened = OpenKey(StorePath(application_) + L"\\" + WideName(section), KEY_READ);
    if (!opened.ok()) return pairs;
    std::vector<wchar_t> name(16384);  // the longest value name the registry takes, and more
    for (DWORD i = 0;; ++i) {
        DWORD length = static_cast<DWORD>(name.size());
        const LONG result = RegEnumValueW(opened.get(), i, name.data(), &length, nullptr, nullptr,
                                          nullptr, nullptr);
        if (result != ERROR_SUCCESS) break;
        const std::wstring key(name.data(), length);
        if (std::optional<std::string> value = ReadValue(opened.get(), key))
            pairs.emplace_back(NarrowName(key), std::move(*value));
    }
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

std::vector<std::string> SettingsStore::Sections() const {
    std::vector<std::string> names;
    Key store = OpenKey(StorePath(application_), KEY_READ);
    if (!store.ok()) return names;
    std::vector<wchar_t> name(256);
    for (DWORD i = 0;; ++i) {
        DWORD length = static_cast<DWORD>(name.size());
        if (RegEnumKeyExW(store.get(), i, name.data(), &length, nullptr, nullptr, nullptr,
                          nullptr) != ERROR_SUCCESS)
            break;
        names.push_back(NarrowName(std::wstring_view(name.data(), length)));
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string SettingsStore::Location() const {
    return "\\HKEY_CURRENT_USER\\" + NarrowName(StorePath(application_));
}

bool SettingsStore::Readable() const {
    LONG error = ERROR_SUCCESS;
    Key store = OpenKey(StorePath(application_), KEY_READ, &error);
    return store.ok() || error == ERROR_FILE_NOT_FOUND;
}

}  // namespace twinmere
