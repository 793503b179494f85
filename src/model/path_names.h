// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The name functions of the file-system object, and the one rule for
// joining a separator to a folder path. Pure text: no disk access.

#include <string>
#include <string_view>

namespace twinmere {

#ifdef _WIN32
inline constexpr char kNativeSeparator = '\\';
#else
inline constexpr char kNativeSeparator = '/';
#endif

bool IsSeparator(char c);

// The path followed by the native separator, unless it already ends in one.
std::string WithTrailingSeparator(std::string_view path);

// The path without trailing separators, except that a root keeps its own.
std::string WithoutTrailingSeparator(std::string_view path);

// The folder holding path: everything before its last component, "/" for an
// item at the root, empty for a bare name.
std::string ParentOf(std::string_view path);
// The folder to open to reach path's item: its parent, or the current
// folder (".") for a bare name.
std::string FolderHolding(std::string_view path);

// GetFileName: the last path component.
std::string GetFileName(std::string_view path);
// GetBaseName: the last component without everything from its last dot.
std::string GetBaseName(std::string_view path);
// GetExtensionName: what follows the last component's last dot; empty when there is none.
std::string GetExtensionName(std::string_view path);

// True when path starts at a root ("/", or a drive or share on Windows).
bool IsAbsolutePath(std::string_view path);

// Path as seen from `current`, an absolute folder: a relative path joined to
// it, without its "." components and doubled separators. ".." stays, since a
// link may stand before it; an empty path stays empty.
std::string AbsolutePath(std::string_view path, std::string_view current);

// True when `inner` names the same folder as `outer` or one below it, judged
// on the text of two absolute, normalised paths.
bool IsSameOrInside(std::string_view inner, std::string_view outer);

}  // namespace twinmere
