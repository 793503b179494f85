// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/target_names.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>

namespace twinmere {

namespace {

// One UTF-8 sequence at `at`: its code point and length, or length 0 when
// the bytes there are not UTF-8.
struct Decoded {
    char32_t point = 0;
    // 1 to 4; 0 marks a byte that starts no sequence, a sequence cut off by the end, or a bad
    // continuation byte.
    std::size_t length = 0;
};

Decoded DecodeAt(std::string_view s, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(at);
    // Only the lead byte sets the length: below 0x80 one byte, 110xxxxx two, 1110xxxx three,
    // 11110xxx four. A continuation byte, or 0xF8 and above, gives 0.
    std::size_t length = lead < 0x80           ? 1
                         : (lead >> 5) == 0x6  ? 2
                         : (lead >> 4) == 0xE  ? 3
                         : (lead >> 3) == 0x1E ? 4
                                               : 0;
    if (length == 0 || at + length > s.size()) return {};
    // The mask 0x7F >> length keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three,
    // 0x07 for four. Example: C3 A9 gives 0xC3 & 0x1F = 3, then 3 << 6 | 0x29 = 0xE9.
    char32_t point = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return {};
        point = point << 6 | (byte(at + i) & 0x3F);
    }
    return {point, length};
}

void Encode(char32_t p, std::string& out) {
    if (p < 0x80) {
        out += static_cast<char>(p);
    } else if (p < 0x800) {
        out += static_cast<char>(0xC0 | p >> 6);
        out += static_cast<char>(0x80 | (p & 0x3F));
    } else if (p < 0x10000) {
        out += static_cast<char>(0xE0 | p >> 12);
        out += static_cast<char>(0x80 | (p >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (p & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | p >> 18);
        out += static_cast<char>(0x80 | (p >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (p >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (p & 0x3F));
    }
}

// Upper case to lower case for the letters the key covers.
char32_t Lower(char32_t p) {
    if (p >= U'A' && p <= U'Z') return p + 32;
    // Example: Ä, 0xC4, becomes 0xE4. 0xD7, the multiplication sign, is no letter and is skipped.
    if (p >= 0xC0 && p <= 0xDE && p != 0xD7) return p + 32;    // Latin-1
    // In these stretches capitals and small letters alternate. The capital sits on even points
    // here, and on odd points from 0x139 to 0x148, so adding one gives its small letter.
    if (p >= 0x100 && p <= 0x137 && p % 2 == 0) return p + 1;  // Latin Extended-A
    if (p >= 0x139 && p <= 0x148 && p % 2 == 1) return p + 1;
    if (p >= 0x14A && p <= 0x177 && p % 2 == 0) return p + 1;
    if (p == 0x178) return 0xFF;
    if (p >= 0x179 && p <= 0x17E && p % 2 == 1) return p + 1;
    if (p >= 0x391 && p <= 0x3AB && p != 0x3A2) return p + 32;  // Greek
    if (p >= 0x400 && p <= 0x40F) return p + 80;                // Cyrillic
    if (p >= 0x410 && p <= 0x42F) return p + 32;
    return p;
}

bool IsDeviceName(std::string_view name) {
    // The part before the first dot counts: "aux.txt" is AUX to Windows.
    std::string stem(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    for (char& c : stem)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static const std::array<std::string_view, 4> plain = {"CON", "PRN", "AUX", "NUL"};
    if (std::find(plain.begin(), plain.end(), stem) != plain.end()) return true;
    // COM and LPT count only with one digit from 1 to 9: "com3.txt" is a device name, "COM0" and
    // "COM10" are not.
    return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
           stem[3] >= '1' && stem[3] <= '9';
}

// Characters of UTF-16, as Windows counts a name's length.
std::size_t WideLength(std::string_view name) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < name.size();) {
        const Decoded d = DecodeAt(name, at);
        // A point above 0xFFFF takes a surrogate pair, two units. A byte that is not UTF-8 counts
        // as one unit, and the walk moves on by one byte.
        count += d.point >= 0x10000 ? 2 : 1;
        at += d.length == 0 ? 1 : d.length;
    }
    return count;
}

}  // namespace

std::string CaseBlindKey(std::string_view name) {
    std::string key;
    key.reserve(name.size());
    for (std::size_t at = 0; at < name.size();) {
        const Decoded d = DecodeAt(name, at);
        // A byte that is not UTF-8 is copied unchanged and the walk goes on with the next byte, so
        // a name with a broken sequence still gets a key.
        if (d.length == 0) {
            key += name[at++];
            continue;
        }
        Encode(Lower(d.point), key);
        at += d.length;
    }
    return key;
}

std::string WhyWindowsRefuses(std::string_view name) {
    // The first reason found is the one given: every byte is checked for control and reserved
    // characters before the trailing dot or space, the device name and the length. Example: "a:b."
    // gives "it holds ":"".
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20) return "it holds a control character";
        if (std::string_view("\"*:<>?\\|").find(c) != std::string_view::npos)
            return std::string("it holds \"") + c + "\"";
    }
    if (!name.empty() && (name.back() == '.' || name.back() == ' '))
        return name.back() == '.' ? "it ends in a dot" : "it ends in a space";
    if (IsDeviceName(name)) return "it is the name of a device on Windows";
    if (WideLength(name) > 255) return "it is longer than 255 characters";
    return {};
}

}  // namespace twinmere
