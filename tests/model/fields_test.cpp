// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "model/fields.h"

namespace twinmere {
namespace {

// One row: a text, a field number n counted from 1, and what FieldOf should return, which is empty
// where the text has no such field.
struct GetwordCase {
    const char* text;
    int n;
    const char* expected;
};

// Field n is the text between bar 2n-1 and bar 2n: in "|a||b|" field 2 is "b", between bars three
// and four; in "|a|||b|" bars three and four are adjacent, so field 2 is empty, and field 3 lacks
// a sixth bar.
TEST(Getword, FieldsBetweenBarPairs) {
    const GetwordCase cases[] = {
        {"no bar at all", 1, ""},
        {"|only one", 1, ""},
        {"|a||b|", 1, "a"},
        {"|a||b|", 2, "b"},
        {"|a||b|", 3, ""},   // fewer bars than the field needs
        {"|a|||b|", 2, ""},  // two adjacent bars enclose nothing
        {"|a|||b|", 3, ""},
        {"|a| x |b|", 2, "b"},
        {"| spaced |", 1, " spaced "},  // no trimming
        {"|C:\\Work| => |D:\\Copy|   |0000|", 3, "0000"},
        {"|x|", 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FieldOf(c.text, c.n), c.expected) << c.text << " field " << c.n;
}

// The 70000-character path puts the later bars past position 65535, so the reading must not lose
// them.
TEST(Getword, ReadsFieldsBeyondSixteenBitPositions) {
    std::string longPath(70000, 'p');
    std::string line = "|" + longPath + "| => |t|" + std::string(50, ' ') + "|0000|";
    EXPECT_EQ(FieldOf(line, 1), longPath);
    EXPECT_EQ(FieldOf(line, 2), "t");
    EXPECT_EQ(FieldOf(line, 3), "0000");
}

}  // namespace
}  // namespace twinmere
