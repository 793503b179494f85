// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The layouts are given in twips; the screen works in pixels, 15 twips each.

#include <QFont>
#include <QRect>
#include <QString>

namespace twinmere::ui {

inline constexpr int kTwipsPerPixel = 15;

constexpr int Px(int twips) {
    return twips / kTwipsPerPixel;
}

// A rectangle given in twips (left, top, width, height), in pixels.
constexpr QRect TwipsRect(int left, int top, int width, int height) {
    return QRect(Px(left), Px(top), Px(width), Px(height));
}

// A font asked for by family name and point size; the system's font
// substitution fills in where the family is missing.
inline QFont DesignFont(const QString& family, qreal points, bool bold = false) {
    QFont font(family);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

}  // namespace twinmere::ui
