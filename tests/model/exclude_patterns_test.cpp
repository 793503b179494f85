// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/exclude_patterns.h"

#include <gtest/gtest.h>
#if __has_include(<fnmatch.h>)
#include <fnmatch.h>
#endif

#include <string>
#include <vector>

namespace twinmere {
namespace {

ExcludePatterns One(const std::string& pattern) {
    ExcludePatterns p;
    EXPECT_EQ(p.Add(pattern), "") << pattern;
    return p;
}

struct Case {
    const char* pattern;
    const char* path;
    bool folder;
    bool excluded;
};

template <std::size_t N>
void ExpectEach(const Case (&cases)[N]) {
    for (const Case& c : cases) {
        ExcludePatterns p = One(c.pattern);
        EXPECT_EQ(p.Excludes(c.path, c.folder), c.excluded)
            << "pattern '" << c.pattern << "' path '" << c.path << "' folder " << c.folder;
    }
}

TEST(ExcludePatterns, EachFormMatchesWhatItSays) {
    const Case cases[] = {
        // A pattern without "/" matches a name at any depth.
        {"cache", "cache", true, true},
        {"cache", "cache", false, true},
        {"cache", "a/cache", true, true},
        {"cache", "a/b/cache", false, true},
        {"cache", "a/xcache", true, false},
        {"cache", "cache/x", false, false},  // what is inside is left out with the folder
        // A "/" at the start or inside anchors it at the pair's folders.
        {"/cache", "cache", true, true},
        {"/cache", "a/cache", true, false},
        {"a/b.txt", "a/b.txt", false, true},
        {"a/b.txt", "x/a/b.txt", false, false},
        {"/a/b.txt", "a/b.txt", false, true},
        {"/a/b.txt", "x/a/b.txt", false, false},
        // * stays within one name.
        {"*.tmp", "x.tmp", false, true},
        {"*.tmp", ".tmp", false, true},
        {"*.tmp", "d/x.tmp", false, true},
        {"*.tmp", "d/e/x.tmp", false, true},
        {"/*.tmp", "d/x.tmp", false, false},
        {"*/x.tmp", "d/x.tmp", false, true},
        {"*/x.tmp", "d/e/x.tmp", false, false},
        {"a*b", "a/b", false, false},
        {"a*b", "aXYZb", false, true},
        {"a*b", "d/aXYZb", false, true},
        // ** crosses names; "**/" may match nothing.
        {"**/*.tmp", "x.tmp", false, true},
        {"**/*.tmp", "d/e/x.tmp", false, true},
        {"**/cache/", "cache", true, true},
        {"**/cache/", "a/b/cache", true, true},
        {"**/cache", "a/xcache", true, false},
        {"a/**/b", "a/b", false, true},
        {"a/**/b", "a/x/y/b", false, true},
        {"a/**/b", "a/xb", false, false},
        {"a/**", "a/x/y", false, true},
        {"a/**", "a", true, false},
        {"a**z", "a/b/z", false, true},
        {"a**z", "d/a/b/z", false, true},  // no "/": from any name's start
        {"**", "anything/at/all", false, true},
        {"**.log", "d/e.log", false, true},
        // ? is one character, never "/".
        {"?.txt", "a.txt", false, true},
        {"?.txt", "ab.txt", false, false},
        {"?", "d/x", false, true},
        {"?", "d/xy", false, false},
        {"a?b", "a/b", false, false},
        // Sets and ranges.
        {"[abc].txt", "b.txt", false, true},
        {"[abc].txt", "d.txt", false, false},
        {"[a-c]x", "cx", false, true},
        {"[!a-c]x", "cx", false, false},
        {"[!a-c]x", "dx", false, true},
        {"[!a]*", "a/bcd", false, true},
        {"[!a]*", "a/acd", false, false},
        {"[^a-c]x", "dx", false, true},
        {"[]]", "]", false, true},
        {"[!]]", "]", false, false},
        {"[a-]", "-", false, true},
        {"a[!x]b", "a/b", false, false},  // not even a negated set matches "/"
#ifndef _WIN32                            // where "\\" separates names (see below)
        // Escapes.
        {"\\*", "*", false, true},
        {"\\*", "x", false, false},
        {"\\[x]", "[x]", false, true},
#endif
        // A trailing "/" is for folders only.
        {"build/", "build", true, true},
        {"build/", "build", false, false},
        {"build/", "src/build", true, true},
        {"build/", "src/build", false, false},
        {"/build/", "src/build", true, false},
        {"**/build/", "src/build", false, false},
        // Names that are not UTF-8 match byte for byte.
        {"caf\xe9*", "caf\xe9-old", false, true},
        {"?", "\xff", false, true},
        // Bars and line breaks are characters like any other.
        {"a|b*", "a|b\nc", false, true},
    };
    ExpectEach(cases);
}

// Windows' file systems take a name in any case for one name, and its users
// write paths with "\\"; elsewhere a letter's case tells names apart and
// "\\" escapes the character after it.
TEST(ExcludePatterns, CaseAndBackslashFollowTheSystem) {
#ifdef _WIN32
    const bool windows = true;
#else
    const bool windows = false;
#endif
    const Case cases[] = {
        {"*.TMP", "b.tmp", false, windows},
        {"*.tmp", "B.TMP", false, windows},
        {"/CACHE", "cache", true, windows},
        {"/CACHE", "sub/cache", true, false},
        {"[A-C]x", "bx", false, windows},
        {"\xd0\xa1\xd0\x9d\xd0\x95\xd0\x93", "\xd1\x81\xd0\xbd\xd0\xb5\xd0\xb3", false,
         windows},  // СНЕГ, снег
        {"Photos\\raw", "photos/raw", true, windows},
        {"photos\\raw", "photos/raw", true, windows},
        {"photos\\raw", "x/photos/raw", true, false},  // anchored there
        {"\\*.tmp", "x.tmp", false, windows},
    };
    ExpectEach(cases);
    EXPECT_EQ(One("Photos\\raw").MayExcludeBelow("PHOTOS"), true);
    EXPECT_EQ(One("/Photos/raw").MayExcludeBelow("PHOTOS"), windows);
}

TEST(ExcludePatterns, AnyPatternOfSeveralExcludes) {
    ExcludePatterns p;
    EXPECT_TRUE(p.empty());
    EXPECT_FALSE(p.Excludes("a", false));
    ASSERT_EQ(p.Add("*.o"), "");
    ASSERT_EQ(p.Add("tmp/"), "");
    EXPECT_EQ(p.size(), 2u);
    EXPECT_TRUE(p.Excludes("x.o", false));
    EXPECT_TRUE(p.Excludes("tmp", true));
    EXPECT_FALSE(p.Excludes("tmp", false));
    EXPECT_FALSE(p.Excludes("x.c", false));
}

TEST(ExcludePatterns, MalformedPatternsAreRefusedWithAReason) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "at least one name"},
        {"/", "at least one name"},
        {"//", "at least one name"},
        {"[abc", "without a closing ']'"},
        {"[]", "without a closing ']'"},
        {"[!]", "without a closing ']'"},
#ifndef _WIN32
        {"a\\", "backslash"},
#endif
    };
    for (const auto& [pattern, says] : cases) {
        ExcludePatterns p;
        std::string why = p.Add(pattern);
        EXPECT_NE(why.find(says), std::string::npos) << "'" << pattern << "': " << why;
        EXPECT_TRUE(p.empty());
    }
}

TEST(ExcludePatterns, MayExcludeBelowOnlyWherePatternsReach) {
    struct Below {
        const char* pattern;
        const char* folder;
        bool may;
    };
    const Below cases[] = {
        {"*.tmp", "", true},         {"*.tmp", "src", true},
        {"/*.tmp", "src", false},    {"**/*.tmp", "a/b/c", true},
        {"src/*.o", "src", true},    {"src/*.o", "lib", false},
        {"src/*.o", "src/x", false}, {"a/**/b", "a/x/y", true},
        {"build/", "build", true},    // a build folder may lie inside
        {"/build/", "build", false},  // the folder itself, not below
        {"s*/x", "sub", true},       {"s*/x", "other", false},
    };
    for (const Below& c : cases) {
        ExcludePatterns p = One(c.pattern);
        EXPECT_EQ(p.MayExcludeBelow(c.folder), c.may)
            << "pattern '" << c.pattern << "' folder '" << c.folder << "'";
    }
    EXPECT_FALSE(ExcludePatterns().MayExcludeBelow(""));
}

#if __has_include(<fnmatch.h>)  // Windows has no fnmatch to compare with
// Without "**", a pattern means what fnmatch(3) gives with FNM_PATHNAME, on
// the whole path when the pattern holds a "/", else on the path from the
// start of any of its names: the two agree on every pattern and path built
// from a small alphabet.
TEST(ExcludePatterns, AgreesWithFnmatchWhereBothApply) {
    const std::vector<std::string> patterns = {
        "a",     "a*",    "*a",     "a?b",    "*/b",   "a/*",    "?/?",  "[ab]*", "[!a]/b",
        "*[/]*", "a*/*b", "[a-b]?", "\\a*",   "*.*",   "*b*/a",  "[]a]", "a/b/",  "/a",
        "?*?",   "[^b]",  "*/*/*",  "a[-b]*", "b\\*a", "[a-]/?", "**/a", "a/**"};
    const std::string alphabet[] = {"a", "b", "/", ".", "-", "]", "*"};
    std::vector<std::string> paths = {""};
    for (int length = 1; length <= 4; ++length) {
        std::vector<std::string> longer;
        for (const std::string& p : paths)
            if (p.size() == static_cast<std::size_t>(length - 1))
                for (const std::string& c : alphabet)
                    longer.push_back(p + c);
        paths.insert(paths.end(), longer.begin(), longer.end());
    }
    int compared = 0;
    for (const std::string& pattern : patterns) {
        if (pattern.find("**") != std::string::npos) continue;
        std::string bare = pattern;
        const bool foldersOnly = bare.size() > 1 && bare.back() == '/';
        if (foldersOnly) bare.pop_back();
        const bool anchored = bare.find('/') != std::string::npos;
        if (bare.front() == '/') bare.erase(0, 1);
        ExcludePatterns p = One(pattern);
        for (const std::string& path : paths) {
            // Relative paths never start or end with "/" nor hold an empty name.
            if (path.empty() || path.front() == '/' || path.back() == '/' ||
                path.find("//") != std::string::npos)
                continue;
            bool expected = ::fnmatch(bare.c_str(), path.c_str(), FNM_PATHNAME) == 0;
            for (std::size_t i = 0; !anchored && i < path.size(); ++i)
                if (path[i] == '/' &&
                    ::fnmatch(bare.c_str(), path.c_str() + i + 1, FNM_PATHNAME) == 0)
                    expected = true;
            EXPECT_EQ(p.Excludes(path, true), expected) << "'" << pattern << "' '" << path << "'";
            EXPECT_EQ(p.Excludes(path, false), expected && !foldersOnly);
            ++compared;
        }
    }
    EXPECT_GT(compared, 10000);
}
#endif

TEST(ExcludeFileLines, SkipsEmptyLinesAndCommentsAndKeepsSpaces) {
    EXPECT_EQ(ExcludeFileLines("*.tmp\n\n# a comment\r\nbuild/\r\n trailing space \nlast"),
              (std::vector<std::string>{"*.tmp", "build/", " trailing space ", "last"}));
    EXPECT_TRUE(ExcludeFileLines("").empty());
    EXPECT_TRUE(ExcludeFileLines("\n\r\n#x\n").empty());
}

}  // namespace
}  // namespace twinmere
