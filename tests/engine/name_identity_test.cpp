// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/name_identity.h"

#include <gtest/gtest.h>

#include "model/target_names.h"

namespace twinmere {
namespace {

// Each file gets zeros and false for every field but its name, so only the names and caseBlind
// reach the matcher. caseBlind marks a side whose file system does not tell case apart.
FolderListing Listing(std::vector<std::string> folders, std::vector<std::string> files,
                      bool caseBlind) {
    FolderListing listing;
    listing.folders = std::move(folders);
    for (std::string& name : files)
        listing.files.push_back({std::move(name), 0, 0, false, 0});
    listing.caseBlind = caseBlind;
    return listing;
}

// Names are kept in order, so the checks below also test the order the matcher leaves.
std::vector<std::string> FileNames(const FolderListing& listing) {
    std::vector<std::string> names;
    for (const FileItem& f : listing.files)
        names.push_back(f.name);
    return names;
}

std::vector<std::string> NamesLeftAlone(const std::vector<NameLeftAlone>& items) {
    std::vector<std::string> names;
    for (const NameLeftAlone& item : items)
        names.push_back(item.name);
    return names;
}

// Every case matches a case-telling source against a case-blind target. The matcher edits both
// listings in place, so each case checks them after the call as well as the names left alone and
// the target spellings it respelled.
TEST(NameIdentityTest, ACaseBlindTargetPairsNamesItTakesForOne) {
    const struct {
        std::vector<std::string> source, target;
        std::vector<std::string> sourceAfter, targetAfter, leftAlone;
        // For example, the fourth case: neither "A.txt" nor "a.txt" is the target's "a.TXT".
        // "A.txt" comes first in byte order and wins, the target's file takes that name, and
        // "a.TXT" is reported as respelled.
        std::vector<std::string> respelled;  // the target's own spellings given another
    } cases[] = {
        // A rename in case only: the target's item answers to the source's name.
        {{"Photo.JPG"}, {"photo.jpg"}, {"Photo.JPG"}, {"Photo.JPG"}, {}, {"photo.jpg"}},
        // Two source names that are one there: the one the target holds stays.
        {{"A.txt", "a.txt"}, {"a.txt"}, {"a.txt"}, {"a.txt"}, {"A.txt"}, {}},
        // ... else the first in byte order.
        {{"A.txt", "a.txt"}, {}, {"A.txt"}, {}, {"a.txt"}, {}},
        {{"A.txt", "a.txt"}, {"a.TXT"}, {"A.txt"}, {"A.txt"}, {"a.txt"}, {"a.TXT"}},
        // Names the target cannot take.
        {{"a:b", "ok"}, {}, {"ok"}, {}, {"a:b"}, {}},
        // What the target holds under a refused name stays, untouched.
        {{"con.txt", "ok"}, {"CON.TXT", "ok"}, {"ok"}, {"ok"}, {"con.txt"}, {}},
        // A target-only name is left as it is.
        {{"x"}, {"Y"}, {"x"}, {"Y"}, {}, {}},
    };
    for (const auto& c : cases) {
        FolderListing source = Listing({}, c.source, false);
        FolderListing target = Listing({}, c.target, true);
        const NameMatch match = MatchNamesAsTargetSees(source, target);
        EXPECT_EQ(FileNames(source), c.sourceAfter);
        EXPECT_EQ(FileNames(target), c.targetAfter);
        EXPECT_EQ(NamesLeftAlone(match.leftAlone), c.leftAlone);
        std::vector<std::string> respelled;
        for (const Respelled& item : match.respelled) {
            // A pair only counts as respelled when both spellings give the same CaseBlindKey.
            EXPECT_EQ(CaseBlindKey(item.name), CaseBlindKey(item.onTarget));
            respelled.push_back(item.onTarget);
        }
        EXPECT_EQ(respelled, c.respelled);
    }
}

// The source's folder "Docs" and file "docs" collide on the target. The folder stays, the file is
// left alone with the reason checked below, and the target's folder "DOCS" is respelled to "Docs".
TEST(NameIdentityTest, FoldersAndFilesShareOneNameSpace) {
    FolderListing source = Listing({"Docs"}, {"docs"}, false);
    FolderListing target = Listing({"DOCS"}, {"b"}, true);
    const NameMatch match = MatchNamesAsTargetSees(source, target);
    const std::vector<NameLeftAlone>& alone = match.leftAlone;
    EXPECT_EQ(source.folders, std::vector<std::string>{"Docs"});
    EXPECT_TRUE(source.files.empty());
    EXPECT_EQ(target.folders, std::vector<std::string>{"Docs"});
    ASSERT_EQ(match.respelled.size(), 1u);
    EXPECT_EQ(match.respelled[0].onTarget, "DOCS");
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone[0].reason,
              "the target's file system takes it for \"Docs\", which does not tell case apart");
}

// With caseBlind false, nothing is paired or refused. Even "b:c" stays, although "a:b" was left
// alone on a case-blind target.
TEST(NameIdentityTest, ATargetThatTellsCaseApartIsComparedByBytes) {
    FolderListing source = Listing({}, {"A.txt", "a.txt", "b:c"}, false);
    FolderListing target = Listing({}, {"a.TXT"}, false);
    const NameMatch match = MatchNamesAsTargetSees(source, target);
    EXPECT_TRUE(match.leftAlone.empty());
    EXPECT_TRUE(match.respelled.empty());
    EXPECT_EQ(FileNames(source), (std::vector<std::string>{"A.txt", "a.txt", "b:c"}));
    EXPECT_EQ(FileNames(target), std::vector<std::string>{"a.TXT"});
}

// Two target names that differ only in case show that this folder tells case apart. Nothing is
// left alone, and the target listing is unchanged.
TEST(NameIdentityTest, TwoTargetNamesOfOneKeyAreLeftAsTheyAre) {
    // The probe was wrong about this folder: nothing is paired by case.
    FolderListing twin = Listing({}, {"A", "a"}, true);
    FolderListing from = Listing({}, {"A"}, false);
    EXPECT_TRUE(MatchNamesAsTargetSees(from, twin).leftAlone.empty());
    EXPECT_EQ(FileNames(twin), (std::vector<std::string>{"A", "a"}));
}

}  // namespace
}  // namespace twinmere
