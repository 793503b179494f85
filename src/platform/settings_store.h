// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The per-user settings store: application "Twinmere", sections of keys
// holding text. On Linux the file $XDG_CONFIG_HOME/Twinmere/Twinmere.conf,
// on Windows the per-user registry. Every call opens the store afresh, so two
// windows (or a window and twinmere-cli) always see each other's writes.
//
// Also the profile list kept in it (section "Folders", keys str0, str1, ...)
// and the backup folder (section "bkdir", key "bkdir").

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/profile.h"

namespace twinmere {

class SettingsStore {
public:
    // `application` names both the organisation and the application of the store.
    explicit SettingsStore(std::string application = "Twinmere");

    // get: the stored value, or `fallback` when there is none.
    std::string Get(std::string_view section, std::string_view key,
                    std::string_view fallback = {}) const;
    // save: creates or replaces the value. False when the store could not be written.
    bool Save(std::string_view section, std::string_view key, std::string_view value);
    // delete section: removes the section with all its keys. False when there
    // was no such section or the store could not be written.
    bool DeleteSection(std::string_view section);
    // delete section, then save each pair, written to the store in one go.
    // False when the store could not be written.
    bool ReplaceSection(std::string_view section,
                        const std::vector<std::pair<std::string, std::string>>& pairs);
    // get all: the section's (key, value) pairs ordered by key name; empty
    // when the section does not exist.
    std::vector<std::pair<std::string, std::string>> GetAll(std::string_view section) const;
    // The sections present, by name.
    std::vector<std::string> Sections() const;

    // Where the values are kept (a file path, or a registry path on Windows).
    std::string Location() const;
    // False when the store exists but cannot be read at all (no permission,
    // or a folder where the file should be); a store that was never written
    // reads as empty and counts as readable.
    bool Readable() const;

private:
    std::string application_;
};

inline constexpr std::string_view kProfilesSection = "Folders";
inline constexpr std::string_view kBackupSection = "bkdir";
inline constexpr std::string_view kBackupKey = "bkdir";
// The user's own limit on deletions, a whole number (engine/deletions.h):
// `twinmere-cli run` refuses a profile that deletes more items unless
// --max-delete says otherwise, and the windows ask before Begin. In the
// settings file, a section "[limits]" with a line "maxdelete=N".
inline constexpr std::string_view kLimitsSection = "limits";
inline constexpr std::string_view kMaxDeleteKey = "maxdelete";

// The key of list position i: "str" followed by i in decimal ("str0", "str12").
std::string ProfileKey(std::size_t position);

// LoadStoredProfiles: the stored profile lines in list order. Keys are read by the
// number they carry (str9 before str10), so gaps are closed up; keys that are
// not "str" followed by digits are skipped. A value that is no profile line
// is kept as it stands: nothing stored is lost. Never fails: a missing
// section gives an empty list.
std::vector<std::string> LoadProfileLines(const SettingsStore& store);

// StoreProfiles: replaces section "Folders" with the lines under str0...strN-1,
// dense and in list order; an empty list leaves no section. Never throws;
// false when the store could not be written.
bool WriteProfileLines(SettingsStore& store, const std::vector<std::string>& lines);

// The same as profiles: each stored line read as a Profile, which keeps the
// line it was read from, so that writing the list back stores exactly what
// was read for every profile not changed since.
std::vector<Profile> LoadProfiles(const SettingsStore& store);
bool WriteProfiles(SettingsStore& store, const std::vector<Profile>& profiles);

// "C:\\TwinmereBkDir" on Windows, elsewhere TwinmereBkDir in the home folder.
std::string DefaultBackupFolderPath();
// The stored backup folder, or DefaultBackupFolderPath().
std::string LoadBackupFolder(const SettingsStore& store);
bool SaveBackupFolder(SettingsStore& store, std::string_view path);

}  // namespace twinmere
