// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/profile.h"

#include "model/fields.h"

namespace twinmere {

std::string_view ModeName(Mode mode) {
    switch (mode) {
        case Mode::Backup:
            return "Backup";
        case Mode::Synchronize:
            return "Synchronize";
        case Mode::Customize:
            return "Customize";
    }
    return {};
}

std::string_view ModeMarker(Mode mode) {
    switch (mode) {
        case Mode::Backup:
            return " => ";
        case Mode::Synchronize:
            return " <=> ";
        case Mode::Customize:
            return " +=> ";
    }
    return {};
}

// Backup and Synchronize ignore `current` and return fixed choices; Customize keeps the caller's
// last three choices and forces Single, so a current 1101 gives 0101.
ProfileOptions PresetOptions(Mode mode, const ProfileOptions& current) {
    switch (mode) {
        case Mode::Backup:
            return ProfileOptions{{false, false, false, false}};
        case Mode::Synchronize:
            return ProfileOptions{{true, true, false, true}};
        case Mode::Customize: {
            ProfileOptions options = current;
            options.second[0] = false;  // Customize always runs one way
            return options;
        }
    }
    return current;
}

// Compares against the presets with a default `current`, which Backup and Synchronize never read:
// 0000 gives Backup, 1101 Synchronize, and any other code, such as 1100, gives Customize.
Mode ModeOfOptions(const ProfileOptions& options) {
    if (options == PresetOptions(Mode::Backup)) return Mode::Backup;
    if (options == PresetOptions(Mode::Synchronize)) return Mode::Synchronize;
    return Mode::Customize;
}

ProfileOptions OptionsShownFor(const Profile& profile) {
    // An unreadable marker leaves mode empty; the editor then shows Backup's 0000, not the stored
    // code.
    if (!profile.mode) return PresetOptions(Mode::Backup);
    if (*profile.mode == Mode::Customize) return profile.options;
    return PresetOptions(*profile.mode);
}

std::string OptionCode(const ProfileOptions& options) {
    std::string code;
    for (bool second : options.second)
        code.push_back(second ? '1' : '0');
    return code;
}

ProfileOptions ReadOptionCode(std::string_view code) {
    ProfileOptions options;
    for (std::size_t k = 0; k < options.second.size(); ++k)
        options.second[k] = !(k < code.size() && code[k] == '0');
    return options;
}

bool IsWellFormedCode(std::string_view code) {
    // Stricter than ReadOptionCode: "01" or "0101 " is refused here, though ReadOptionCode would
    // still read both.
    if (code.size() != 4) return false;
    for (char c : code)
        if (c != '0' && c != '1') return false;
    return true;
}

// Example: source "/a", target "/b", Synchronize and 1101 give "|/a| <=> |/b|", then 50 spaces,
// then "|1101|". A profile with no mode is written with Backup's marker.
std::string ComposeProfileLine(const Profile& p) {
    std::string line = "|";
    line.append(p.source).append("|").append(ModeMarker(p.mode.value_or(Mode::Backup)));
    line.append("|").append(p.target);
    line.append("|").append(50, ' ').append("|").append(OptionCode(p.options)).append("|");
    return line;
}

std::string ProfileLine(const Profile& profile) {
    // A stored line wins over the fields, so a profile read and left unchanged is saved byte for
    // byte. Changed fields reach the line only once storedLine is empty.
    return profile.storedLine ? *profile.storedLine : ComposeProfileLine(profile);
}

static std::string TrimSpaces(std::string_view s) {
    // Only the space character is trimmed, not tabs; text of nothing but spaces gives an empty
    // string.
    std::size_t b = s.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    std::size_t e = s.find_last_not_of(' ');
    return std::string(s.substr(b, e - b + 1));
}

// With fewer than three bars the marker is empty. For "|/a| <=> |/b|" the text between the second
// and third bar is " <=> ", trimmed to "<=>".
std::string MarkerOf(std::string_view line) {
    std::size_t bar1 = line.find('|');
    if (bar1 == std::string_view::npos) return {};
    std::size_t bar2 = line.find('|', bar1 + 1);
    if (bar2 == std::string_view::npos) return {};
    std::size_t bar3 = line.find('|', bar2 + 1);
    if (bar3 == std::string_view::npos) return {};
    return TrimSpaces(line.substr(bar2 + 1, bar3 - bar2 - 1));
}

Profile ProfileFromLine(std::string_view line) {
    Profile p;
    p.source = FieldOf(line, 1);
    p.target = FieldOf(line, 2);
    const std::string marker = MarkerOf(line);
    // Compared after trimming, so extra spaces around a hand-edited marker still match; any other
    // text leaves mode empty.
    if (marker == "=>")
        p.mode = Mode::Backup;
    else if (marker == "<=>")
        p.mode = Mode::Synchronize;
    else if (marker == "+=>")
        p.mode = Mode::Customize;
    else
        p.mode = std::nullopt;
    p.options = ReadOptionCode(FieldOf(line, 3));
    p.storedLine = std::string(line);
    return p;
}

bool IsStorablePath(std::string_view path) {
    return path.find('|') == std::string_view::npos;
}

}  // namespace twinmere
