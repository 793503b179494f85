// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/exclude_patterns.h"

#include <algorithm>

#include "model/target_names.h"

namespace twinmere {

namespace {

// Reads the set that starts at s[i] == '['; returns the position after its
// closing ']', or npos when it has none.
std::size_t ReadSet(std::string_view s, std::size_t i, std::bitset<256>& set) {
    std::size_t j = i + 1;
    bool negate = false;
    if (j < s.size() && (s[j] == '!' || s[j] == '^')) {
        negate = true;
        ++j;
    }
    // One character of the set at s[j], escaped or not; moves j past it.
    auto next = [&](unsigned char& c) {
        if (s[j] == '\\' && j + 1 < s.size()) ++j;
        c = static_cast<unsigned char>(s[j++]);
    };
    for (bool first = true; j < s.size(); first = false) {
        if (s[j] == ']' && !first) {
            if (negate) set.flip();
            set.reset('/');
            return j + 1;
        }
        unsigned char low;
        next(low);
        unsigned char high = low;
        if (j + 1 < s.size() && s[j] == '-' && s[j + 1] != ']') {
            ++j;
            next(high);
        }
        for (unsigned c = low; c <= high; ++c)
            set.set(c);
    }
    return std::string_view::npos;
}

// Windows takes a name in any case for one name, and its users write paths
// with "\": both the patterns and the paths they are matched against are
// read so there, with letters of one case and "\" as a separator.
#ifdef _WIN32
std::string InWindowsTerms(std::string_view text) {
    std::string slashed(text);
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    return CaseBlindKey(slashed);
}
#endif

}  // namespace

std::string ExcludePatterns::Add(std::string_view given) {
#ifdef _WIN32
    const std::string text = InWindowsTerms(given);
#else
    const std::string_view text = given;
#endif
    Pattern p;
    std::string_view s = text;
    bool anchored = false;
    while (!s.empty() && s.front() == '/') {
        anchored = true;
        s.remove_prefix(1);
    }
    while (!s.empty() && s.back() == '/') {
        p.foldersOnly = true;
        s.remove_suffix(1);
    }
    if (s.empty()) return "a pattern needs at least one name";
    // A "/" inside anchors the pattern at the pair's folders too; without
    // one it matches a name at any depth, as if "**/" stood before it.
    anchored = anchored || s.find('/') != std::string_view::npos;
    using Kind = Token::Kind;
    if (!anchored) {
        Token anyDepth;
        anyDepth.kind = Kind::Folders;
        p.tokens.push_back(anyDepth);
    }
    for (std::size_t i = 0; i < s.size();) {
        const char c = s[i];
        Token t;
        if (c == '\\') {
            if (i + 1 == s.size()) return "a pattern cannot end in a backslash";
            t.c = s[i + 1];
            i += 2;
        } else if (c == '*') {
            std::size_t end = i;
            while (end < s.size() && s[end] == '*')
                ++end;
            const bool nameStart = i == 0 || s[i - 1] == '/';
            if (end - i == 1) {
                t.kind = Kind::Star;
            } else if (nameStart && end < s.size() && s[end] == '/') {
                t.kind = Kind::Folders;
                ++end;  // the "/" belongs to it
            } else {
                t.kind = Kind::AnyRun;
            }
            i = end;
        } else if (c == '?') {
            t.kind = Kind::Any;
            ++i;
        } else if (c == '[') {
            t.kind = Kind::Set;
            i = ReadSet(s, i, t.set);
            if (i == std::string_view::npos) return "'[' without a closing ']'";
        } else {
            t.c = c;
            ++i;
        }
        p.tokens.push_back(t);
    }
    patterns_.push_back(std::move(p));
    return {};
}

void ExcludePatterns::Close(const Pattern& p, std::vector<unsigned char>& states) {
    // Run tokens may match nothing, so each one reached also reaches the
    // next; "**/" only where it was reached afresh, since once it has taken
    // characters it must end with a "/".
    for (std::size_t i = 0; i < p.tokens.size(); ++i) {
        if (!states[i]) continue;
        const Token::Kind k = p.tokens[i].kind;
        if (k == Token::Kind::Star || k == Token::Kind::AnyRun ||
            (k == Token::Kind::Folders && (states[i] & kArrived)))
            states[i + 1] |= kArrived;
    }
}

void ExcludePatterns::Step(const Pattern& p, const std::vector<unsigned char>& from, char c,
                           std::vector<unsigned char>& to) {
    std::fill(to.begin(), to.end(), 0);
    const auto u = static_cast<unsigned char>(c);
    for (std::size_t i = 0; i < p.tokens.size(); ++i) {
        if (!from[i]) continue;
        const Token& t = p.tokens[i];
        switch (t.kind) {
            case Token::Kind::Char:
                if (c == t.c) to[i + 1] |= kArrived;
                break;
            case Token::Kind::Any:
                if (c != '/') to[i + 1] |= kArrived;
                break;
            case Token::Kind::Set:
                if (t.set[u]) to[i + 1] |= kArrived;
                break;
            case Token::Kind::Star:
                if (c != '/') to[i] |= kLooped;
                break;
            case Token::Kind::AnyRun:
                to[i] |= kLooped;
                break;
            case Token::Kind::Folders:
                to[i] |= kLooped;
                if (c == '/') to[i + 1] |= kArrived;
                break;
        }
    }
    Close(p, to);
}

std::vector<unsigned char> ExcludePatterns::Run(const Pattern& p, std::string_view text) {
    std::vector<unsigned char> states(p.tokens.size() + 1, 0), next(states.size());
    states[0] = kArrived;
    Close(p, states);
    for (char c : text) {
        Step(p, states, c, next);
        states.swap(next);
        if (std::none_of(states.begin(), states.end(), [](unsigned char s) { return s != 0; }))
            break;
    }
    return states;
}

bool ExcludePatterns::Excludes(std::string_view path, bool folder) const {
#ifdef _WIN32
    const std::string relative = InWindowsTerms(path);
#else
    const std::string_view relative = path;
#endif
    return std::any_of(patterns_.begin(), patterns_.end(), [&](const Pattern& p) {
        return (folder || !p.foldersOnly) && Run(p, relative).back() != 0;
    });
}

bool ExcludePatterns::MayExcludeBelow(std::string_view relative) const {
    if (relative.empty()) return !patterns_.empty();
#ifdef _WIN32
    std::string inside = InWindowsTerms(relative);
#else
    std::string inside(relative);
#endif
    inside += '/';
    // A matcher still alive after the folder's path and a "/" may go on to
    // match some name below it.
    return std::any_of(patterns_.begin(), patterns_.end(), [&](const Pattern& p) {
        std::vector<unsigned char> states = Run(p, inside);
        return std::any_of(states.begin(), states.end(), [](unsigned char s) { return s != 0; });
    });
}

std::vector<std::string> ExcludeFileLines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        lines.emplace_back(line);
    }
    return lines;
}

}  // namespace twinmere
