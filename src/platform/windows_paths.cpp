// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/windows_paths.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cerrno>
#include <vector>

namespace twinmere::windows {

namespace {

// Writes the code point in one to four bytes according to its range: U+00E9 is below 0x800 and
// becomes 0xC3 0xA9. Surrogate values take the three-byte branch like any other value.
void AppendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Above the basic plane the value is split into a surrogate pair: U+1F600 gives 0xF600 after the
// subtraction, then 0xD83D and 0xDE00.
void AppendUtf16(std::wstring& out, std::uint32_t c) {
    if (c < 0x10000) {
        out += static_cast<wchar_t>(c);
    } else {
        c -= 0x10000;
        out += static_cast<wchar_t>(0xD800 | (c >> 10));
        out += static_cast<wchar_t>(0xDC00 | (c & 0x3FF));
    }
}

bool IsHigh(wchar_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLow(wchar_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace

// Only a high unit followed by a low one is combined; every other unit, a lone surrogate included,
// is encoded by its own value.
std::string NarrowName(std::wstring_view wide) {
    std::string out;
    out.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const wchar_t c = wide[i];
        // The i + 1 < size test keeps a high unit at the end from reading past the name.
        if (IsHigh(c) && i + 1 < wide.size() && IsLow(wide[i + 1])) {
            AppendUtf8(out, 0x10000 + ((static_cast<std::uint32_t>(c) - 0xD800) << 10) +
                                (static_cast<std::uint32_t>(wide[i + 1]) - 0xDC00));
            ++i;
        } else {
            AppendUtf8(out, static_cast<std::uint32_t>(c));  // a lone surrogate as itself
        }
    }
    return out;
}

// The lead byte sets the sequence length, and each following byte must be a continuation byte. A
// three-byte sequence for a surrogate decodes to that unit again, so lone surrogates from
// NarrowName come back unchanged.
std::wstring WideName(std::string_view narrow) {
    std::wstring out;
    out.reserve(narrow.size());
    std::size_t i = 0;
    while (i < narrow.size()) {
        const auto lead = static_cast<unsigned char>(narrow[i]);
        const std::size_t length = lead < 0x80    ? 1
                                   : lead >= 0xF0 ? 4
                                   : lead >= 0xE0 ? 3
                                   : lead >= 0xC0 ? 2
                                                  : 0;
        std::uint32_t c = length == 1   ? lead
                          : length == 2 ? lead & 0x1F
                          : length == 3 ? lead & 0x0F
                                        : lead & 0x07;
        bool whole = length > 0 && i + length <= narrow.size();
        for (std::size_t k = 1; whole && k < length; ++k) {
            const auto next = static_cast<unsigned char>(narrow[i + k]);
            whole = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        // A broken or cut-off sequence, or a value past U+10FFFF, consumes only its lead byte,
        // which becomes one unit.
        if (!whole || c > 0x10FFFF) {
            out += static_cast<wchar_t>(lead);
            ++i;
            continue;
        }
        AppendUtf16(out, c);
        i += length;
    }
    return out;
}

// Slashes become backslashes before the prefix test, so an already prefixed path passes through
// with only that change.
std::wstring LongPath(const std::string& path) {
    std::wstring wide = WideName(path);
    for (wchar_t& c : wide)
        if (c == L'/') c = L'\\';
    if (wide.rfind(L"\\\\?\\", 0) == 0) return wide;
    // The full path resolves "." and ".." and a drive's current folder; the
    // prefix then keeps it from being read again, so names of any length
    // and with any characters the disk takes are reached.
    std::vector<wchar_t> full(wide.size() + MAX_PATH);
    // When the buffer is too small, GetFullPathNameW returns the size it needs, and the loop grows
    // to that size and asks again. A zero return is a failure, and the prefix is then put on the
    // unresolved path.
    for (;;) {
        const DWORD n =
            GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (n == 0) return L"\\\\?\\" + wide;
        if (n < full.size()) {
            std::wstring result(full.data(), n);
            // A network path \\server\share becomes \\?\UNC\server\share, the prefixed form for
            // shares.
            if (result.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + result.substr(2);
            return L"\\\\?\\" + result;
        }
        full.resize(n + 1);
    }
}

// Undoes LongPath's two prefixes; any other text is only converted.
std::string UsualPath(std::wstring_view wide) {
    if (wide.rfind(L"\\\\?\\UNC\\", 0) == 0) return "\\\\" + NarrowName(wide.substr(8));
    if (wide.rfind(L"\\\\?\\", 0) == 0) return NarrowName(wide.substr(4));
    return NarrowName(wide);
}

// Any code not listed maps to EIO.
int ErrnoOf(std::uint32_t error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return ENOENT;
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS:
            return EEXIST;
        case ERROR_DIRECTORY:
            return ENOTDIR;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
            return EACCES;
        case ERROR_PRIVILEGE_NOT_HELD:
            return EPERM;
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_FUNCTION:
            return ENOTSUP;
        case ERROR_NOT_SAME_DEVICE:
            return EXDEV;
        case ERROR_TOO_MANY_LINKS:
            return EMLINK;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
            return EINVAL;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_BUSY:
            return EBUSY;
        case ERROR_DIR_NOT_EMPTY:
            return ENOTEMPTY;
        default:
            return EIO;
    }
}

// Language 0 lets the system choose the message's language. Trailing line breaks, spaces and
// periods are trimmed, so "Access is denied." with its line break becomes "Access is denied"; an
// empty result falls back to the code's number.
Status FromWindowsError(std::uint32_t error, const std::string& path) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = n ? NarrowName(std::wstring_view(text, n)) : "";
    // The buffer the system allocated is freed with LocalFree, even when the message came back
    // empty.
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    if (message.empty()) message = "Windows error " + std::to_string(error);
    return Status{ErrnoOf(error), std::move(message), path, {}, {}};
}

}  // namespace twinmere::windows
