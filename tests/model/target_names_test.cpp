// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/target_names.h"

#include <gtest/gtest.h>

namespace twinmere {
namespace {

// Capital and small letters share a key across Latin-1, Latin Extended-A, Greek and Cyrillic. A
// trailing space and the signs × and ÷ keep names apart. Bytes that are not UTF-8 are kept as they
// are, so equal invalid bytes give equal keys and "\xC3" and "\xE3" do not.
TEST(CaseBlindKeyTest, NamesOneOnACaseBlindDiskShareAKey) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"Photo.JPG", "photo.jpg", true},
        {"ÉTÉ.txt", "été.txt", true},  // Latin-1
        {"ŁÓDŹ", "łódź", true},        // Latin Extended-A
        {"ΑΘΗΝΑ", "αθηνα", true},      // Greek
        {"МОСКВА", "москва", true},    // Cyrillic
        {"Ÿ", "ÿ", true},
        {"a.txt", "a.txt ", false},
        {"×", "÷", false},               // signs, not letters
        {"\xC3\x28", "\xC3\x28", true},  // not UTF-8: kept as it is
        {"\xC3", "\xE3", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CaseBlindKey(c.a) == CaseBlindKey(c.b), c.same) << c.a << " / " << c.b;
}

// Refused names include those with a reserved character or a line break, and those ending in a dot
// or a space. Device names are refused even with an extension or a space before the dot ("nul
// .txt"), but "com0" and "console" are not. Length counts characters rather than bytes: 255 x's
// pass, 256 fail, and 127 x's plus "é" make 128 characters.
TEST(WhyWindowsRefusesTest, NamesWindowsCannotHold) {
    const struct {
        std::string name;
        bool refused;
    } cases[] = {
        {"notes.txt", false},
        {"a:b", true},
        {"what?", true},
        {"x\"y", true},
        {"a|b", true},
        {"back\\slash", true},
        {"star*", true},
        {"<tag>", true},
        {std::string("line\nbreak"), true},
        {"trailing.", true},
        {"trailing ", true},
        {".hidden", false},
        {"con", true},
        {"AUX.txt", true},
        {"com1.log", true},
        {"lpt9", true},
        {"com0", false},
        {"console", false},
        {"nul .txt", true},
        {std::string(255, 'x'), false},
        {std::string(256, 'x'), true},
        {std::string(127, 'x') + "é", false},  // 128 characters in 129 bytes
    };
    for (const auto& c : cases)
        EXPECT_EQ(!WhyWindowsRefuses(c.name).empty(), c.refused) << c.name;
    // The reason names the character it found, in quotes.
    EXPECT_EQ(WhyWindowsRefuses("a:b"), "it holds \":\"");
}

}  // namespace
}  // namespace twinmere
