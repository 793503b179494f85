// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "model/profile.h"

namespace twinmere {
namespace {

const std::string kFifty(50, ' ');

TEST(OptionCode, StoredCodesReadMissingOrOtherCharactersAsTheSecondValue) {
    EXPECT_EQ(ReadOptionCode("0"), (ProfileOptions{{false, true, true, true}}));
    EXPECT_EQ(ReadOptionCode(""), (ProfileOptions{{true, true, true, true}}));
    EXPECT_EQ(ReadOptionCode("0x00"), (ProfileOptions{{false, true, false, false}}));
    EXPECT_EQ(ReadOptionCode("OOOO"), (ProfileOptions{{true, true, true, true}}));
    EXPECT_EQ(OptionCode(ReadOptionCode("0110")), "0110");
}

TEST(OptionCode, OnlyFourZerosOrOnesAreWellFormed) {
    for (const char* good : {"0000", "1101", "0110"})
        EXPECT_TRUE(IsWellFormedCode(good)) << good;
    for (const char* bad : {"OOOO", "00x0", "abcd", "000", "00000", "", " 000"})
        EXPECT_FALSE(IsWellFormedCode(bad)) << bad;
}

TEST(ProfileLine, ComposesEachModeWithItsMarkerAndCode) {
    Profile backup{"C:\\Work", "D:\\Copy", Mode::Backup, PresetOptions(Mode::Backup)};
    EXPECT_EQ(ComposeProfileLine(backup), "|C:\\Work| => |D:\\Copy|" + kFifty + "|0000|");

    Profile sync{"/a", "/b", Mode::Synchronize, PresetOptions(Mode::Synchronize)};
    EXPECT_EQ(ComposeProfileLine(sync), "|/a| <=> |/b|" + kFifty + "|1101|");

    Profile custom{"/a", "/b", Mode::Customize, ProfileOptions{{false, true, true, false}}};
    EXPECT_EQ(ComposeProfileLine(custom), "|/a| +=> |/b|" + kFifty + "|0110|");
}

TEST(ProfileLine, CustomizePresetKeepsChoicesButForcesSingle) {
    ProfileOptions chosen{{true, true, false, true}};
    EXPECT_EQ(OptionCode(PresetOptions(Mode::Customize, chosen)), "0101");
}

struct ReadCase {
    std::string line;
    std::optional<Mode> mode;
    std::string shown;  // the options the change editor shows, as a code
    std::string run;    // the options a run uses, as a code
};

TEST(ProfileLine, ReadsBackLikeTheChangeEditorAndRunsTheStoredCode) {
    const ReadCase cases[] = {
        {"|/s| => |/t|" + kFifty + "|0000|", Mode::Backup, "0000", "0000"},
        // A hand-altered Backup or Synchronize code opens with the preset,
        // while a run uses what is stored.
        {"|/s| => |/t|" + kFifty + "|1111|", Mode::Backup, "0000", "1111"},
        {"|/s| <=> |/t|" + kFifty + "|0000|", Mode::Synchronize, "1101", "0000"},
        {"|/s| +=> |/t|" + kFifty + "|0110|", Mode::Customize, "0110", "0110"},
        // Missing characters count as not "0": the second value.
        {"|/s| +=> |/t|" + kFifty + "|01|", Mode::Customize, "0111", "0111"},
        {"|/s| +=> |/t|", Mode::Customize, "1111", "1111"},
        // An unknown marker keeps the editor's initial Backup state.
        {"|/s| ?? |/t|" + kFifty + "|0110|", std::nullopt, "0000", "0110"},
    };
    for (const auto& c : cases) {
        Profile r = ProfileFromLine(c.line);
        EXPECT_EQ(r.source, "/s") << c.line;
        EXPECT_EQ(r.target, "/t") << c.line;
        EXPECT_EQ(r.mode, c.mode) << c.line;
        EXPECT_EQ(OptionCode(OptionsShownFor(r)), c.shown) << c.line;
        EXPECT_EQ(OptionCode(r.options), c.run) << c.line;
        // Whatever was stored is stored again as it was.
        EXPECT_EQ(ProfileLine(r), c.line);
    }
}

TEST(ProfileLine, AlteredSynchronizeLineWritesPresetCodeBack) {
    Profile r = ProfileFromLine("|/s| <=> |/t|" + kFifty + "|0000|");
    EXPECT_EQ(OptionCode(r.options), "0000");  // what a run of it uses
    Profile confirmed{r.source, r.target, r.mode, OptionsShownFor(r), {}};
    EXPECT_EQ(ProfileLine(confirmed), "|/s| <=> |/t|" + kFifty + "|1101|");
}

TEST(ProfileLine, BarInPathIsNotStorable) {
    EXPECT_TRUE(IsStorablePath("/home/ann/work"));
    EXPECT_FALSE(IsStorablePath("/home/ann/a|b"));
}

}  // namespace
}  // namespace twinmere
