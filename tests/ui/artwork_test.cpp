// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/artwork.h"

#include <gtest/gtest.h>

#include <QBitmap>
#include <QImage>

namespace twinmere::art {
namespace {

// The two colours the striped grounds alternate: even pixel rows take the light one, odd rows the
// dark.
const QColor kLightStripe(0x00, 0x21, 0xA8);  // &H00A82100&
const QColor kDarkStripe(0x00, 0x0F, 0x5F);   // &H005F0F00&

QColor At(const QPixmap& picture, int x, int y) {
    return picture.toImage().pixelColor(x, y);
}

// Each picture must match the size its window lays out; main buttons are 100 by 39 whatever their
// label, hot state or place.
TEST(Artwork, PicturesHaveTheirLayoutSizes) {
    EXPECT_EQ(MainBackground().size(), QSize(576, 402));
    EXPECT_EQ(MainButton("New", false, {40, 137}).size(), QSize(100, 39));
    EXPECT_EQ(MainButton("About", true, {444, 244}).size(), QSize(100, 39));
    EXPECT_EQ(DialogButton(false).size(), QSize(68, 32));
    EXPECT_EQ(DialogButton(true).size(), QSize(68, 32));
    EXPECT_EQ(EditorBackground().size(), QSize(375, 425));
    EXPECT_EQ(PreviewBackground().size(), QSize(800, 600));
    EXPECT_EQ(ProgressBackground().size(), QSize(375, 240));
    for (const QPixmap& icon :
         {FolderWithPictureIcon(), FolderWithFilmIcon(), OpenFolderPicture()}) {
        EXPECT_EQ(icon.size(), QSize(32, 32));
    }
    EXPECT_TRUE(AppIcon().availableSizes().contains(QSize(32, 32)));
    EXPECT_TRUE(AppIcon().availableSizes().contains(QSize(256, 256)));
}

// Every picture is opaque, so each one paints its own ground instead of letting the window show
// through.
TEST(Artwork, NoPictureReliesOnTransparency) {
    for (const QPixmap& p : {MainBackground(), MainButton("Go !", true, {54, 291}),
                             DialogButton(true), EditorBackground(), ProgressBackground(),
                             FolderWithFilmIcon(), OpenFolderPicture(), AppIcon().pixmap(48)}) {
        EXPECT_FALSE(p.hasAlphaChannel());
    }
}

TEST(Artwork, HandCursorIsTwoColourWithItsHotSpotAtTheFingertip) {
    const QCursor hand = HandCursor();
    EXPECT_EQ(hand.hotSpot(), QPoint(9, 9));
    const QImage bits = hand.bitmap().toImage();
    const QImage mask = hand.mask().toImage();
    ASSERT_EQ(bits.size(), QSize(32, 32));
    // The fingertip is drawn white, the finger's top edge above it black.
    EXPECT_EQ(mask.pixelColor(9, 9), QColor(Qt::black));  // drawn
    EXPECT_EQ(bits.pixelColor(9, 9), QColor(Qt::white));
    EXPECT_EQ(bits.pixelColor(9, 8), QColor(Qt::black));
    EXPECT_EQ(mask.pixelColor(9, 7), QColor(Qt::white));  // outside the hand
}

TEST(Artwork, StripesAlternateOnEveryStripedGround) {
    const QPixmap preview = PreviewBackground();
    // Rows cover both parities, the middle and the last of the 600 rows; columns cover the left
    // edge, the middle and the right edge.
    for (int y : {0, 1, 2, 301, 599}) {
        for (int x : {0, 533, 799}) {
            // For example y 301 is odd and must be dark, while y 0 is even and must be light.
            EXPECT_EQ(At(preview, x, y), y % 2 == 0 ? kLightStripe : kDarkStripe) << x << "," << y;
        }
    }
    // The editor's gap between panels and the progress window below its panel.
    EXPECT_EQ(At(EditorBackground(), 200, 230), kLightStripe);
    EXPECT_EQ(At(EditorBackground(), 200, 231), kDarkStripe);
    EXPECT_EQ(At(ProgressBackground(), 2, 120), kLightStripe);
    EXPECT_EQ(At(ProgressBackground(), 370, 239), kDarkStripe);
    // The shared button's surround lines up with them.
    EXPECT_EQ(At(DialogButton(false), 0, 0), kLightStripe);
    EXPECT_EQ(At(DialogButton(true), 67, 31), kDarkStripe);
}

TEST(Artwork, PanelsAreWhiteWhereTheirContentsGo) {
    const QPixmap editor = EditorBackground();
    // The sampled white points reach column 8, column 365 and row 419, while column 7, row 420 and
    // the heading bar on row 6 are not white.
    for (const QPoint& p : {QPoint(8, 60), QPoint(365, 60), QPoint(200, 200), QPoint(365, 419)}) {
        EXPECT_EQ(At(editor, p.x(), p.y()), QColor(Qt::white)) << p.x() << "," << p.y();
    }
    EXPECT_NE(At(editor, 7, 60), QColor(Qt::white));
    EXPECT_NE(At(editor, 200, 420), QColor(Qt::white));
    EXPECT_NE(At(editor, 200, 6), QColor(Qt::white));  // the heading bar

    const QPixmap progress = ProgressBackground();
    // Both edges of the progress panels stay white on rows 34, 70 and 108, while row 109 is not.
    for (int y : {34, 70, 108}) {
        EXPECT_EQ(At(progress, 9, y), QColor(Qt::white));
        EXPECT_EQ(At(progress, 367, y), QColor(Qt::white));
    }
    EXPECT_NE(At(progress, 200, 109), QColor(Qt::white));
    // The heading band is light grey where its gaps take the counts.
    const QColor band = At(progress, 100, 20);
    EXPECT_EQ(band, At(progress, 300, 20));
    EXPECT_GT(band.lightness(), 180);
    EXPECT_LT(band.lightness(), 255);
    EXPECT_EQ(band.saturation(), 0);
}

TEST(Artwork, ProgressSentenceLeavesItsGapsForTheCounts) {
    const QImage progress = ProgressBackground().toImage();
    // Reports whether any dark pixel, lightness below 100, lies in columns left to right within
    // rows 9 to 33.
    auto inkIn = [&](int left, int right) {
        for (int x = left; x <= right; ++x) {
            for (int y = 9; y <= 33; ++y) {
                if (progress.pixelColor(x, y).lightness() < 100) return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(inkIn(19, 79));     // "There are"
    EXPECT_FALSE(inkIn(82, 121));   // the total goes here
    EXPECT_TRUE(inkIn(124, 278));   // "tasks in all,now is no."
    EXPECT_FALSE(inkIn(281, 319));  // the done count goes here
    EXPECT_TRUE(inkIn(322, 322));   // "!"
    EXPECT_FALSE(inkIn(326, 367));
}

TEST(Artwork, MainBackgroundHasItsWhiteRuleUnderTheBand) {
    const QPixmap main = MainBackground();
    // Row 52 is white across the full 576-pixel width, and row 51 just above it is not.
    for (int x : {0, 300, 575}) {
        EXPECT_EQ(At(main, x, 52), QColor(Qt::white));
        EXPECT_NE(At(main, x, 51), QColor(Qt::white));
    }
    EXPECT_GT(At(main, 2, 30).blue(), At(main, 2, 30).red());  // the blue band
}

TEST(Artwork, MainButtonCornersRepeatTheBackground) {
    const QImage main = MainBackground().toImage();
    // Two button places and both hot states are checked, since each button copies the ground from
    // its own place.
    for (const QPoint& where : {QPoint(40, 137), QPoint(463, 164)}) {
        for (bool hot : {false, true}) {
            const QImage button = MainButton("Log", hot, where).toImage();
            // Corner pixels equal the ground at the same offset from the place: for (40,137),
            // pixel (99,0) matches the ground's (139,137).
            EXPECT_EQ(button.pixel(0, 0), main.pixel(where));
            EXPECT_EQ(button.pixel(99, 0), main.pixel(where + QPoint(99, 0)));
            EXPECT_NE(button.pixel(50, 19), main.pixel(where + QPoint(50, 19)));
        }
    }
    // Resting blue, hot orange-gold, at the capsule's middle edge.
    const QColor rest = MainButton("New", false, {40, 137}).toImage().pixelColor(8, 19);
    const QColor hot = MainButton("New", true, {40, 137}).toImage().pixelColor(8, 19);
    EXPECT_GT(rest.blue(), rest.red());
    EXPECT_GT(hot.red(), hot.blue());
}

}  // namespace
}  // namespace twinmere::art
