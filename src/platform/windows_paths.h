// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Paths and errors between the engine's terms and Windows' own: names as
// UTF-8 text on one side and UTF-16 on the other, without losing any name
// Windows can hold, and Windows' error codes as the engine's failures.
// Built on Windows only.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/status.h"

namespace twinmere::windows {

// The UTF-16 name as UTF-8. A lone surrogate, which NTFS takes in a name
// though it is no character, is written as the three bytes UTF-8 would give
// its number (WTF-8), so that every name comes back as itself.
std::string NarrowName(std::wstring_view wide);
// The inverse of NarrowName; a byte that starts no sequence is taken for the
// code unit of its own value, so no text is refused.
std::wstring WideName(std::string_view narrow);
// The path, made absolute from the current folder if need be, with every
// separator a backslash and the \\?\ prefix that lifts the length limit.
std::wstring LongPath(const std::string& path);
// The path a system call gives back (\\?\C:\... or \\?\UNC\server\...) as a
// user writes it.
std::string UsualPath(std::wstring_view wide);

// The system's error code as a Status: the number the engine decides by and
// Windows' own message, naming path.
Status FromWindowsError(std::uint32_t error, const std::string& path);
// The engine's error number for Windows' error code.
int ErrnoOf(std::uint32_t error);

}  // namespace twinmere::windows
