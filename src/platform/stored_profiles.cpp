// SPDX-License-Identifier: GPL-3.0-or-later
// The profile list and the backup folder as kept in the settings store,
// whichever store the platform has.

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <optional>

#include "platform/settings_store.h"

namespace twinmere {

namespace {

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

std::string DefaultBackupFolderPath() {
#ifdef _WIN32
    return "C:\\TwinmereBkDir";
#else
    // $HOME, settled before anything asks (SettleHomeFolder), without a
    // trailing separator: "/" when there is none.
    std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    while (!home.empty() && home.back() == '/')
        home.pop_back();
    return home + "/TwinmereBkDir";
#endif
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
    return folder.empty() ? DefaultBackupFolderPath() : folder;
}

bool SaveBackupFolder(SettingsStore& store, std::string_view path) {
    return store.Save(kBackupSection, kBackupKey, path);
}

}  // namespace twinmere
