#pragma once
// A profile lives as one line of text: |source| marker |target|<50 spaces>|code|

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace twinmere {

enum class Mode { Backup, Synchronize, Customize };

// Each option is a choice between a first value (code "0") and a second (code "1"),
// in the order direction, overwrite, lacking, excess.
struct ProfileOptions {
    std::array<bool, 4> second{};  // true = the second value is selected
    bool operator==(const ProfileOptions&) const = default;
};

struct Profile {
    std::string source;
    std::string target;
    Mode mode = Mode::Backup;
    ProfileOptions options;
};

std::string_view ModeMarker(Mode mode);  // " => ", " <=> ", " +=> "

// The options a mode button selects: Backup 0000, Synchronize 1101, Customize
// starts from Single and keeps the other three as they are.
ProfileOptions PresetOptions(Mode mode, const ProfileOptions& current = {});

// The four-character option code, "0" for a first value, "1" for a second.
std::string OptionCode(const ProfileOptions& options);

std::string ComposeProfileLine(const Profile& profile);
// The same line from its parts, the code as given (the command line's --pair).
std::string ComposeProfileLine(std::string_view source, Mode mode, std::string_view target,
                               std::string_view code);

// Reads a line back the way the change editor does: the marker picks the mode
// and its preset; only a Customize line has its code read. An unknown marker
// gives no mode (the editor keeps its initial Backup state).
struct ReadBack {
    std::string source;
    std::string target;
    std::optional<Mode> mode;
    ProfileOptions options;
};
ReadBack ReadProfileLine(std::string_view line);

// The marker of a line, trimmed: the text between its second and third bar.
std::string MarkerOf(std::string_view line);

// True when the path can be stored in a profile line without shifting its fields.
bool IsStorablePath(std::string_view path);

}  // namespace twinmere
