// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/visible_text.h"

#include <cstdint>
#include <cstdio>

namespace twinmere {

namespace {

// The length of the valid UTF-8 sequence at text[i] and its code point, or
// 0 when the bytes there are not one (overlong forms and surrogates included).
std::size_t DecodeAt(std::string_view text, std::size_t i, char32_t& code) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    // Checked before any continuation byte is read, so a sequence cut off at the end of the text
    // reads no byte past it.
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(k) & 0x3F);
    }
    // The least value for each length rejects overlong forms: C0 80 decodes to 0, below 0x80, and
    // gives 0. Points beyond 0x10FFFF and UTF-16 surrogates give 0 as well.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

// Every other code point passes through VisibleText unchanged.
bool Hidden(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

template <class Visit>
void ForEachCharacter(std::string_view text, Visit visit) {
    for (std::size_t i = 0; i < text.size();) {
        char32_t code = 0;
        const std::size_t length = DecodeAt(text, i, code);
        // char32_t(-1) lies above every point DecodeAt accepts, so it can only mean a byte that is
        // not UTF-8. Such a byte is passed alone, and the walk moves on by one byte.
        visit(text.substr(i, length ? length : 1), length ? code : char32_t(-1));
        i += length ? length : 1;
    }
}

}  // namespace

std::string VisibleText(std::string_view text) {
    if (!NeedsVisibleForm(text)) return std::string(text);
    std::string shown;
    shown.reserve(text.size() + 16);
    ForEachCharacter(text, [&](std::string_view bytes, char32_t code) {
        // 16 bytes hold the longest form, "<U+10FFFF>", with its terminating null.
        char buffer[16];
        // Example: byte 0xFF shows as "<0xFF>", a line break as "<U+000A>", and U+202E as
        // "<U+202E>".
        if (code == char32_t(-1)) {
            std::snprintf(buffer, sizeof buffer, "<0x%02X>", static_cast<unsigned char>(bytes[0]));
            shown += buffer;
        } else if (Hidden(code)) {
            std::snprintf(buffer, sizeof buffer, "<U+%04X>", static_cast<unsigned>(code));
            shown += buffer;
        } else {
            shown += bytes;
        }
    });
    return shown;
}

bool NeedsVisibleForm(std::string_view text) {
    bool needs = false;
    ForEachCharacter(text, [&](std::string_view, char32_t code) {
        needs = needs || code == char32_t(-1) || Hidden(code);
    });
    return needs;
}

}  // namespace twinmere
