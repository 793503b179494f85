// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Exclude patterns: globs that leave items out of a plan, a run or an undo,
// matched against an item's path relative to a profile's folders, its names
// joined by "/" ("photos/2020/a.jpg"), the same on the source and the target
// side. Pure text: no disk access.
//
// Where a pattern applies follows .gitignore, as rsync and its peers do for
// a plain name: a pattern without a "/" (a trailing one aside) matches a name
// at any depth ("*.tmp", "cache"); one with a "/" at its start or inside is
// anchored at the pair's folders ("/cache", "photos/raw").
//
//   *        any run of characters within one name
//   **       any run of characters across names; "**/" at the start of the
//            pattern or after a "/" also matches nothing, so "**/cache"
//            matches a "cache" at the top as well as at any depth
//   ?        one character, never "/"
//   [...]    one character of a set: "[abc]", "[a-z]"; "[!...]" or "[^...]"
//            for one not in it; a "]" right after the opening bracket (or
//            its "!") stands for itself; never "/"
//   \c       the character c itself
//   a trailing "/" matches folders only; a leading "/" anchors a pattern
//   that holds no other "/" at the pair's folders.
//
// Characters are bytes: names that are not valid UTF-8 match byte for byte.
// On Windows, as its file systems do, letters match in either case
// (CaseBlindKey), and "\" is a separator as "/" is, not an escape: no name
// there holds "*" or "?", and "[[]" stands for "[".

#include <bitset>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace twinmere {

class ExcludePatterns {
public:
    // Adds a pattern. Returns what is wrong with it ("'[' without a closing
    // ']'"), or an empty text when it was added.
    std::string Add(std::string_view pattern);

    bool empty() const { return patterns_.empty(); }
    std::size_t size() const { return patterns_.size(); }

    // Whether the item at `relative` (names joined by "/", no "/" at either
    // end) is left out.
    bool Excludes(std::string_view relative, bool folder) const;

    // False when no item below the folder at `relative` ("" for the
    // profile's folder itself) can be left out, whatever its name; true when
    // one might be. Lets a walk skip looking inside folders no pattern reaches.
    bool MayExcludeBelow(std::string_view relative) const;

private:
    struct Token {
        enum class Kind : unsigned char {
            Char,     // one given character
            Any,      // ?
            Set,      // [...]
            Star,     // *: any run without "/"
            AnyRun,   // **: any run
            Folders,  // "**/": nothing, or any run that ends in "/"
        };
        Kind kind = Kind::Char;
        char c = 0;
        std::bitset<256> set;  // for Set: the characters it matches
    };
    struct Pattern {
        std::vector<Token> tokens;
        bool foldersOnly = false;
    };

    // States of a pattern's matcher: 0 none, kArrived reached by a step or
    // from the start, kLooped reached by repeating a run token.
    static constexpr unsigned char kArrived = 1, kLooped = 2;
    static void Close(const Pattern& p, std::vector<unsigned char>& states);
    static void Step(const Pattern& p, const std::vector<unsigned char>& from, char c,
                     std::vector<unsigned char>& to);
    // Runs the matcher over text; the states reached afterwards.
    static std::vector<unsigned char> Run(const Pattern& p, std::string_view text);

    std::vector<Pattern> patterns_;
};

// The patterns an exclude file holds: one per line; empty lines and lines
// whose first character is "#" are skipped, and a carriage return before a
// line's end is dropped. Other spaces are part of the pattern.
std::vector<std::string> ExcludeFileLines(std::string_view text);

}  // namespace twinmere
