#include <gtest/gtest.h>

#include "model/profile.h"

namespace twinmere {
namespace {

const std::string kFifty(50, ' ');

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
    std::string code;  // the options the editor shows, as a code
};

TEST(ProfileLine, ReadsBackLikeTheChangeEditor) {
    const ReadCase cases[] = {
        {"|/s| => |/t|" + kFifty + "|0000|", Mode::Backup, "0000"},
        // A hand-altered Backup or Synchronize code opens with the preset.
        {"|/s| => |/t|" + kFifty + "|1111|", Mode::Backup, "0000"},
        {"|/s| <=> |/t|" + kFifty + "|0000|", Mode::Synchronize, "1101"},
        {"|/s| +=> |/t|" + kFifty + "|0110|", Mode::Customize, "0110"},
        // Missing characters count as not "0": the second value.
        {"|/s| +=> |/t|" + kFifty + "|01|", Mode::Customize, "0111"},
        {"|/s| +=> |/t|", Mode::Customize, "1111"},
        // An unknown marker keeps the editor's initial Backup state.
        {"|/s| ?? |/t|" + kFifty + "|0110|", std::nullopt, "0000"},
    };
    for (const auto& c : cases) {
        ReadBack r = ReadProfileLine(c.line);
        EXPECT_EQ(r.source, "/s") << c.line;
        EXPECT_EQ(r.target, "/t") << c.line;
        EXPECT_EQ(r.mode, c.mode) << c.line;
        EXPECT_EQ(OptionCode(r.options), c.code) << c.line;
    }
}

TEST(ProfileLine, AlteredSynchronizeLineWritesPresetCodeBack) {
    ReadBack r = ReadProfileLine("|/s| <=> |/t|" + kFifty + "|0000|");
    Profile confirmed{r.source, r.target, *r.mode, r.options};
    EXPECT_EQ(ComposeProfileLine(confirmed), "|/s| <=> |/t|" + kFifty + "|1101|");
}

TEST(ProfileLine, BarInPathIsNotStorable) {
    EXPECT_TRUE(IsStorablePath("/home/ann/work"));
    EXPECT_FALSE(IsStorablePath("/home/ann/a|b"));
}

}  // namespace
}  // namespace twinmere
