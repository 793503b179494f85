// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/path_names.h"

#include <algorithm>

namespace twinmere {

bool IsSeparator(char c) {
#ifdef _WIN32
    return c == '\\' || c == '/';
#else
    return c == '/';
#endif
}

std::string WithTrailingSeparator(std::string_view path) {
    std::string out(path);
    // An empty path becomes the separator alone. A path that already ends in any separator the
    // platform accepts is returned unchanged.
    if (out.empty() || !IsSeparator(out.back())) out.push_back(kNativeSeparator);
    return out;
}

// Only a lone separator counts, or on Windows three characters with ':' second and a separator
// third, as in "C:\"; "C:" alone is not a root.
static bool IsRoot(std::string_view path) {
    if (path.size() == 1 && IsSeparator(path[0])) return true;
#ifdef _WIN32
    if (path.size() == 3 && path[1] == ':' && IsSeparator(path[2])) return true;
#endif
    return false;
}

std::string WithoutTrailingSeparator(std::string_view path) {
    // Stopping at one character and at a root keeps "/" whole, trims a drive path with several
    // trailing separators only down to "C:\", and turns "a//" into "a".
    while (path.size() > 1 && IsSeparator(path.back()) && !IsRoot(path))
        path.remove_suffix(1);
    return std::string(path);
}

static std::string_view LastComponent(std::string_view path) {
    // Trailing separators are dropped first, so "a/b/" yields "b" and "/" yields an empty name.
    while (!path.empty() && IsSeparator(path.back()))
        path.remove_suffix(1);
    std::size_t i = path.size();
    while (i > 0 && !IsSeparator(path[i - 1]))
        --i;
    return path.substr(i);
}

std::string ParentOf(std::string_view path) {
    const std::string p = WithoutTrailingSeparator(path);
    std::size_t cut = p.size();
    while (cut > 0 && !IsSeparator(p[cut - 1]))
        --cut;
    if (cut == 0) return {};
    // The only separator is the first character, as in "/a", so the parent is the root, written
    // with the native separator; "/" itself also gives the root.
    if (cut == 1) return std::string(1, kNativeSeparator);
    if (IsRoot(std::string_view(p).substr(0, cut))) return p.substr(0, cut);  // "C:\"
    // Otherwise the separator before the last name is dropped: for "/a/b", cut is 3 and the result
    // is "/a".
    return p.substr(0, cut - 1);
}

std::string FolderHolding(std::string_view path) {
    std::string parent = ParentOf(path);
    return parent.empty() ? std::string(".") : parent;
}

std::string GetFileName(std::string_view path) {
    return std::string(LastComponent(path));
}

std::string GetBaseName(std::string_view path) {
    std::string_view name = LastComponent(path);
    // The last dot splits the name: "archive.tar.gz" gives base "archive.tar" and extension "gz",
    // and ".bashrc" gives an empty base; with no dot, the base is the whole name.
    std::size_t dot = name.rfind('.');
    return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

std::string GetExtensionName(std::string_view path) {
    std::string_view name = LastComponent(path);
    std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1));
}

// Whether two characters of paths name the same: on Windows either
// separator is one, and names are told apart without regard to case.
static bool SamePathCharacter(char a, char b) {
    if (IsSeparator(a) || IsSeparator(b)) return IsSeparator(a) && IsSeparator(b);
#ifdef _WIN32
    // Only ASCII letters are folded; every other byte must match exactly.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return lower(a) == lower(b);
#else
    return a == b;
#endif
}

bool IsSameOrInside(std::string_view inner, std::string_view outer) {
    const std::string o = WithoutTrailingSeparator(outer);
    const std::string i = WithoutTrailingSeparator(inner);
    // The outer path must be a prefix of the inner one, compared character by character with
    // SamePathCharacter.
    if (i.size() < o.size() || !std::equal(o.begin(), o.end(), i.begin(), SamePathCharacter))
        return false;
    // The prefix must end at a name boundary: "/a/bc" is not inside "/a/b", since the next
    // character is 'c'. An outer "/" already ends in a separator, so "/x" is inside it.
    return i.size() == o.size() || IsSeparator(o.back()) || IsSeparator(i[o.size()]);
}

bool IsAbsolutePath(std::string_view path) {
    if (!path.empty() && IsSeparator(path[0])) return true;
#ifdef _WIN32
    // A drive letter without a separator, as in "C:foo", is not absolute.
    if (path.size() >= 3 && path[1] == ':' && IsSeparator(path[2])) return true;
#endif
    return false;
}

std::string AbsolutePath(std::string_view path, std::string_view current) {
    if (path.empty()) return {};
    const std::string joined = IsAbsolutePath(path)
                                   ? std::string(path)
                                   : WithTrailingSeparator(current) + std::string(path);
    std::string out;
    std::size_t at = 0;
    // The root's own separators are kept as they are (a share's two on Windows).
    while (at < joined.size() && IsSeparator(joined[at]))
        out += joined[at++];
    while (at < joined.size()) {
        std::size_t end = at;
        while (end < joined.size() && !IsSeparator(joined[end]))
            ++end;
        const std::string_view part(joined.data() + at, end - at);
        // Empty parts from doubled separators and "." parts are dropped; ".." is copied like any
        // name. On POSIX, "./b//c/" seen from "/home" gives "/home/b/c/".
        if (!part.empty() && part != ".") {
            if (!out.empty() && !IsSeparator(out.back())) out += kNativeSeparator;
            out += part;
        }
        at = end;
        while (at < joined.size() && IsSeparator(joined[at]))
            ++at;
    }
    // A folder typed with a trailing separator keeps it.
    if (IsSeparator(joined.back()) && !out.empty() && !IsSeparator(out.back()))
        out += kNativeSeparator;
    return out;
}

}  // namespace twinmere
