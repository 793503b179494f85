#include "model/profile.h"

#include "model/fields.h"

namespace twinmere {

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

std::string OptionCode(const ProfileOptions& options) {
    std::string code;
    for (bool second : options.second)
        code.push_back(second ? '1' : '0');
    return code;
}

std::string ComposeProfileLine(std::string_view source, Mode mode, std::string_view target,
                               std::string_view code) {
    std::string line = "|";
    line.append(source).append("|").append(ModeMarker(mode)).append("|").append(target);
    line.append("|").append(50, ' ').append("|").append(code).append("|");
    return line;
}

std::string ComposeProfileLine(const Profile& p) {
    return ComposeProfileLine(p.source, p.mode, p.target, OptionCode(p.options));
}

static std::string TrimSpaces(std::string_view s) {
    std::size_t b = s.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    std::size_t e = s.find_last_not_of(' ');
    return std::string(s.substr(b, e - b + 1));
}

std::string MarkerOf(std::string_view line) {
    std::size_t bar1 = line.find('|');
    if (bar1 == std::string_view::npos) return {};
    std::size_t bar2 = line.find('|', bar1 + 1);
    if (bar2 == std::string_view::npos) return {};
    std::size_t bar3 = line.find('|', bar2 + 1);
    if (bar3 == std::string_view::npos) return {};
    return TrimSpaces(line.substr(bar2 + 1, bar3 - bar2 - 1));
}

ReadBack ReadProfileLine(std::string_view line) {
    ReadBack r;
    r.source = getword(line, 1);
    r.target = getword(line, 2);
    std::string marker = MarkerOf(line);
    if (marker == "=>") {
        r.mode = Mode::Backup;
        r.options = PresetOptions(Mode::Backup);
    } else if (marker == "<=>") {
        r.mode = Mode::Synchronize;
        r.options = PresetOptions(Mode::Synchronize);
    } else if (marker == "+=>") {
        r.mode = Mode::Customize;
        std::string code = getword(line, 3);
        for (std::size_t k = 0; k < 4; ++k)
            r.options.second[k] = !(k < code.size() && code[k] == '0');
    }
    return r;
}

bool IsStorablePath(std::string_view path) {
    return path.find('|') == std::string_view::npos;
}

}  // namespace twinmere
