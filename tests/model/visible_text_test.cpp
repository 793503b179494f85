// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/visible_text.h"

#include <gtest/gtest.h>

namespace twinmere {
namespace {

struct Case {
    std::string text;
    std::string shown;
};

// Control characters (C0, DEL, C1) and the direction marks U+202E, U+2066, U+2069 and U+061C
// become "<U+XXXX>". Each byte of a stray, cut-off, overlong or surrogate sequence becomes
// "<0xXX>", while letters, spaces and four-byte emoji pass unchanged.
TEST(VisibleTextTest, ShowsWhatWouldHideOrForgeAndKeepsTheRest) {
    const Case cases[] = {
        {"photo.jpg", "photo.jpg"},
        {"日本語 ñ é.txt", "日本語 ñ é.txt"},
        {"a\r\n|New File|", "a<U+000D><U+000A>|New File|"},
        {"tab\there", "tab<U+0009>here"},
        {std::string("nul\0x", 5), "nul<U+0000>x"},
        {"del\x7F", "del<U+007F>"},
        {"c1\xC2\x85", "c1<U+0085>"},
        {"gpj\xE2\x80\xAE.exe", "gpj<U+202E>.exe"},
        {"\xE2\x81\xA6x\xE2\x81\xA9", "<U+2066>x<U+2069>"},
        {"\xD8\x9C", "<U+061C>"},
        {"bad\xFFname", "bad<0xFF>name"},
        {"cut\xE2\x80", "cut<0xE2><0x80>"},
        {"overlong\xC0\xAF", "overlong<0xC0><0xAF>"},
        {"surrogate\xED\xA0\x80", "surrogate<0xED><0xA0><0x80>"},
        {"emoji \xF0\x9F\x93\xB7", "emoji \xF0\x9F\x93\xB7"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VisibleText(c.text), c.shown) << c.shown;
        // NeedsVisibleForm must be true exactly when VisibleText changes the text.
        EXPECT_EQ(NeedsVisibleForm(c.text), c.text != c.shown) << c.shown;
    }
}

}  // namespace
}  // namespace twinmere
