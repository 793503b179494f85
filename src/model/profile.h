// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A profile: one pair of folders and the rules for making them alike. In
// memory it is a Profile value; it becomes the stored profile line
// |source| marker |target|<50 spaces>|code| only at the settings store.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace twinmere {

enum class Mode { Backup, Synchronize, Customize };

// The four options, each a choice between a first value (code "0") and a
// second (code "1"), in the order of the option code: direction, overwrite,
// target's lacking, target's excess.
struct ProfileOptions {
    std::array<bool, 4> second{};  // true = the option's second value

    bool Double() const { return second[0]; }         // Direction: Single / Double
    bool OnlyOlder() const { return second[1]; }      // Overwrite: Directly / Only Older
    bool IgnoreLacking() const { return second[2]; }  // Target's lacking: Copy / Ignore
    bool IgnoreExcess() const { return second[3]; }   // Target's excess: Delete / Ignore
    bool operator==(const ProfileOptions&) const = default;
};

struct Profile {
    Profile() = default;
    Profile(std::string source, std::string target, std::optional<Mode> mode = Mode::Backup,
            ProfileOptions options = {}, std::optional<std::string> storedLine = {})
        : source(std::move(source)),
          target(std::move(target)),
          mode(mode),
          options(options),
          storedLine(std::move(storedLine)) {}

    std::string source;
    std::string target;
    // The mode the marker names; none when a stored line carries a marker
    // that is none of the three (the editor then opens in its initial state).
    std::optional<Mode> mode = Mode::Backup;
    // What a run uses: the stored code as it is, whatever the mode says.
    ProfileOptions options;
    // The line exactly as it was stored, so that saving the list again gives
    // back what was read, hand edits (even an empty value) included. None for
    // a profile made or changed since; such a profile is stored as composed.
    std::optional<std::string> storedLine;

    bool operator==(const Profile&) const = default;
};

std::string_view ModeName(Mode mode);    // "Backup", "Synchronize", "Customize"
std::string_view ModeMarker(Mode mode);  // " => ", " <=> ", " +=> "

// The options a mode button selects: Backup 0000, Synchronize 1101, Customize
// starts from Single and keeps the other three as they are.
ProfileOptions PresetOptions(Mode mode, const ProfileOptions& current = {});

// The mode whose preset the options are, Customize for any other choice.
Mode ModeOfOptions(const ProfileOptions& options);

// The options the change editor shows for a profile: the preset of Backup and
// Synchronize whatever their stored code says, the stored choices of
// Customize, and the initial Backup state for an unknown marker.
ProfileOptions OptionsShownFor(const Profile& profile);

// The four-character option code, "0" for a first value, "1" for a second.
std::string OptionCode(const ProfileOptions& options);

// Reads an option code as stored codes are read: position k takes its first
// value when its character is "0" and its second otherwise, a missing
// character included.
ProfileOptions ReadOptionCode(std::string_view code);

// True for exactly four characters, each "0" or "1": the only codes a person
// typing one may mean.
bool IsWellFormedCode(std::string_view code);

// The one parser and the one composer of profile lines, for the settings
// store (and the command line's raw listing).
Profile ProfileFromLine(std::string_view line);
std::string ProfileLine(const Profile& profile);

// The line composed from the profile's fields, ignoring what was stored.
std::string ComposeProfileLine(const Profile& profile);

// The marker of a line, trimmed: the text between its second and third bar.
std::string MarkerOf(std::string_view line);

// True when the path can be stored in a profile line without shifting its fields.
bool IsStorablePath(std::string_view path);

}  // namespace twinmere
