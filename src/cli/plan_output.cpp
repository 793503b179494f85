// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/plan_output.h"

#include <chrono>
#include <cstdio>

namespace twinmere {

namespace {

// The length of the valid UTF-8 sequence at text[i], or 0 when none starts
// there (overlong forms, surrogates and code points above U+10FFFF are not valid).
std::size_t Utf8Length(std::string_view text, std::size_t i) {
    // Bytes are read as unsigned so the comparisons against 0x80 and above hold where char is
    // signed.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b = byte(i);
    if (b < 0x80) return 1;
    std::size_t n;
    // Only the second byte's range depends on the lead byte; every later continuation byte must
    // lie in 80..BF.
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        // A lead byte of E0 needs A0 or more, which refuses overlong forms. ED caps at 9F, which
        // refuses the surrogates D800 to DFFF.
        if (b == 0xE0) low = 0xA0;
        if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        // A lead byte of F0 starting at 90 refuses overlong four-byte forms, and F4 capped at 8F
        // stops at U+10FFFF.
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;
    } else {
        // C0, C1, F5 to FF and a lone continuation byte 80..BF start no sequence.
        return 0;
    }
    // A sequence cut off by the end of the text is invalid, so its bytes are escaped one by one.
    if (i + n > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    return n;
}

void AppendEscape(std::string& out, unsigned value) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\u%04x", value);
    out += hex;
}

}  // namespace

std::string JsonString(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t n = Utf8Length(text, i);
        if (n == 0) {
            AppendEscape(out, 0xDC00 + c);  // a byte that is not UTF-8
            ++i;
            continue;
        }
        if (n > 1) {
            out.append(text.substr(i, n));
        } else if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20) {
            AppendEscape(out, c);
        } else {
            out.push_back(static_cast<char>(c));
        }
        i += n;
    }
    out.push_back('"');
    return out;
}

// By the calendar alone (no gmtime_r, which Windows lacks), so it reads the
// same on every platform and for any year.
std::string IsoTime(std::int64_t secondsSinceEpoch) {
    namespace chrono = std::chrono;
    // Negative counts fall before 1970. floor rounds toward the past, so -1 gives
    // 1969-12-31T23:59:59Z and not a time on 1970-01-01.
    const chrono::sys_seconds at{chrono::seconds(secondsSinceEpoch)};
    const chrono::sys_days day = chrono::floor<chrono::days>(at);
    const chrono::year_month_day date{day};
    const chrono::hh_mm_ss<chrono::seconds> time{at - day};
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), int(time.hours().count()),
                  int(time.minutes().count()), int(time.seconds().count()));
    return text;
}

std::string EntryObject(const PlanEntry& entry, const EntrySize& size) {
    const bool deletion =
        entry.kind == ActionKind::DeleteFolder || entry.kind == ActionKind::DeleteFile;
    // A deletion copies nothing, so its size is the bytes its backup saves.
    const std::int64_t bytes = deletion ? size.backup : size.copy;
    std::string out = "{\"kind\":";
    out.append(JsonString(KindName(entry.kind)));
    out.append(",\"source\":").append(JsonString(entry.from));
    out.append(",\"destination\":").append(deletion ? "null" : JsonString(entry.to));
    out.append(",\"size\":").append(std::to_string(bytes));
    out.append(",\"mtime\":");
    // Without an mtime, as for a folder, the field is written as JSON null rather than a quoted
    // string.
    if (size.mtime)
        out.append("\"").append(IsoTime(*size.mtime)).append("\"");
    else
        out.append("null");
    out.append("}");
    return out;
}

}  // namespace twinmere
