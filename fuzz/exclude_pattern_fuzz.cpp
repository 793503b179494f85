// SPDX-License-Identifier: GPL-3.0-or-later
// Exclude patterns agree with a plain backtracking reading of their rules on
// any pattern and path (a pattern with a "/" at its start or inside matched
// against the whole path, one without from the start of any of the path's
// names), and MayExcludeBelow never says no above an item that is excluded.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "model/exclude_patterns.h"

namespace {

// The set at p[i] == '['; its end (past the ']') and whether c is in it.
std::optional<std::pair<std::size_t, bool>> InSet(std::string_view p, std::size_t i, char c) {
    // The set opens at p[i]; a "!" or "^" right after the "[" negates it, and a "]" as the first
    // member is taken as a member, not as the end.
    std::size_t j = i + 1;
    const bool negate = j < p.size() && (p[j] == '!' || p[j] == '^');
    if (negate) ++j;
    bool found = false;
    for (bool first = true; j < p.size(); first = false) {
        // A "/" is never in a set, even a negated one, so a set cannot cross from one name into
        // the next.
        if (p[j] == ']' && !first) return std::make_pair(j + 1, c != '/' && found != negate);
        auto one = [&] {
            if (p[j] == '\\' && j + 1 < p.size()) ++j;
            return static_cast<unsigned char>(p[j++]);
        };
        const unsigned char low = one();
        unsigned char high = low;
        // A "-" makes a range only when a member follows it, so "[a-]" holds "a" and "-".
        if (j + 1 < p.size() && p[j] == '-' && p[j + 1] != ']') {
            ++j;
            high = one();
        }
        const auto u = static_cast<unsigned char>(c);
        if (low <= u && u <= high) found = true;
    }
    // A set with no closing "]" gives nothing, and the Reference then matches nothing at that "[".
    return std::nullopt;
}

// Matches pattern position pi against path position si by backtracking, memoized on the pair so
// that runs of stars stay polynomial.
class Reference {
public:
    Reference(std::string_view pattern, std::string_view path) : p_(pattern), s_(path) {}
    bool Match(std::size_t pi, std::size_t si) {
        const auto key = std::make_pair(pi, si);
        if (auto it = memo_.find(key); it != memo_.end()) return it->second;
        const bool m = Compute(pi, si);
        memo_[key] = m;
        return m;
    }

private:
    bool Compute(std::size_t pi, std::size_t si) {
        const std::size_t n = s_.size();
        if (pi == p_.size()) return si == n;
        const char c = p_[pi];
        if (c == '\\') return si < n && s_[si] == p_[pi + 1] && Match(pi + 2, si + 1);
        if (c == '?') return si < n && s_[si] != '/' && Match(pi + 1, si + 1);
        if (c == '[') {
            if (si == n) return false;
            auto set = InSet(p_, pi, s_[si]);
            return set && set->second && Match(set->first, si + 1);
        }
        if (c != '*') return si < n && s_[si] == c && Match(pi + 1, si + 1);
        std::size_t end = pi;
        while (end < p_.size() && p_[end] == '*')
            ++end;
        // A lone star ends its tries at the first "/": "a*" matches "ab" but not "ab/c".
        if (end - pi == 1) {
            for (std::size_t k = si;; ++k) {
                if (Match(end, k)) return true;
                if (k == n || s_[k] == '/') return false;
            }
        }
        const bool nameStart = pi == 0 || p_[pi - 1] == '/';
        if (nameStart && end < p_.size() && p_[end] == '/') {
            if (Match(end + 1, si)) return true;
            for (std::size_t k = si; k < n; ++k)
                if (s_[k] == '/' && Match(end + 1, k + 1)) return true;
            return false;
        }
        // Any other run of two or more stars spans "/" as well.
        for (std::size_t k = si; k <= n; ++k)
            if (Match(end, k)) return true;
        return false;
    }

    std::string_view p_, s_;
    std::map<std::pair<std::size_t, std::size_t>, bool> memo_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The pattern, a NUL, then the path (a relative path: no "/" at either
    // end, no empty name).
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = in.find('\0');
    // Keeps the pattern to at most 64 bytes and the path to at most 128.
    if (nul == std::string_view::npos || nul > 64 || size - nul > 129) return 0;
    const std::string_view pattern = in.substr(0, nul), path = in.substr(nul + 1);
    if (path.empty() || path.front() == '/' || path.back() == '/' ||
        path.find("//") != std::string_view::npos || path.find('\0') != std::string_view::npos)
        return 0;

    twinmere::ExcludePatterns patterns;
    // Inputs for which Add returns anything non-empty are not checked.
    if (!patterns.Add(pattern).empty()) return 0;
    std::string_view bare = pattern;
    bool anchored = false;
    while (!bare.empty() && bare.front() == '/') {
        anchored = true;
        bare.remove_prefix(1);
    }
    bool foldersOnly = false;
    while (!bare.empty() && bare.back() == '/') {
        foldersOnly = true;
        bare.remove_suffix(1);
    }
    // A "/" left inside the trimmed pattern anchors it just as a leading one does.
    anchored = anchored || bare.find('/') != std::string_view::npos;
    bool expected = Reference(bare, path).Match(0, 0);
    // An unanchored pattern is tried again from the start of each later name: "b" is found in
    // "a/b".
    for (std::size_t i = 0; !anchored && !expected && i < path.size(); ++i)
        if (path[i] == '/') expected = Reference(bare, path.substr(i + 1)).Match(0, 0);
    if (patterns.Excludes(path, true) != expected) __builtin_trap();
    // A trailing "/" keeps the pattern from excluding anything passed as a non-folder.
    if (patterns.Excludes(path, false) != (expected && !foldersOnly)) __builtin_trap();
    if (expected) {
        // Every folder above an excluded path, the root "" included, must allow excluding below
        // it.
        for (std::size_t i = 0; i < path.size(); ++i)
            if (path[i] == '/' && !patterns.MayExcludeBelow(path.substr(0, i))) __builtin_trap();
        if (!patterns.MayExcludeBelow("")) __builtin_trap();
    }
    return 0;
}
