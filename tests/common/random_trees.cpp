// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/random_trees.h"

#include "common/test_support.h"

namespace twinmere::testing {

// Each kept name becomes one item under s and one under t, and only a pair with a folder on both
// sides recurses. Draws come from rng_ in a fixed order, so the same Rng state gives the same
// trees, and reordering the draws changes them all.
void TreeMaker::Pair(const std::string& s, const std::string& t, int depth) {
    // The names differ only in case, by a dot or a dash, by a space or a non-ASCII letter, or by
    // numbers whose byte order (1, 10, 2) is not their numeric order.
    static const char* kNames[] = {"a",
                                   "B",
                                   "b",
                                   "c.txt",
                                   "d d",
                                   "e-1",
                                   "e.1",
                                   "f",
                                   "ü",
                                   "zz",
                                   "same-prefix-1",
                                   "same-prefix-10",
                                   "same-prefix-2"};
    for (const char* name : kNames) {
        // Values 0, 1 and 2 pass this test, so three names in ten are absent from both sides.
        if (rng_.Below(10) < 3) continue;
        // A common folder in four names of ten while depth allows, so the trees branch.
        Kind sk = depth < 3 && rng_.Below(10) < 4 ? Kind::Folder : RandomKind();
        Kind tk = sk == Kind::Folder && rng_.Below(10) < 8 ? sk : RandomKind();
        // At depth 3 no target folder is made, so recursion ends there; a source folder may still
        // come from RandomKind, and Make fills it.
        if (depth >= 3 && tk == Kind::Folder) tk = Kind::File;
        if (sk == Kind::Folder && tk == Kind::Folder) {
            MakeFolder(s + "/" + name);
            MakeFolder(t + "/" + name);
            Pair(s + "/" + name, t + "/" + name, depth + 1);
            continue;
        }
        Make(s + "/" + name, sk);
        Make(t + "/" + name, tk);
    }
}

TreeMaker::Kind TreeMaker::RandomKind() {
    // Of the twelve values: none 1, folder 3, file link 1, folder link 1, file 6.
    switch (rng_.Below(12)) {
        case 0:
            return Kind::None;
        case 1:
        case 2:
        case 3:
            return Kind::Folder;
        case 4:
            return Kind::FileLink;
        case 5:
            return Kind::FolderLink;
        default:
            return Kind::File;
    }
}

void TreeMaker::Make(const std::string& path, Kind kind) {
    static const std::int64_t kTimes[] = {1000, 2000, 3000};
    switch (kind) {
        case Kind::None:
            break;
        case Kind::Folder:
            MakeFolder(path);
            // This adds zero to two inner files, each holding one byte and a random time.
            for (std::uint64_t n = rng_.Below(3); n > 0; --n)
                WriteFile(path + "/inner" + std::to_string(n), "x", kTimes[rng_.Below(3)]);
            break;
        case Kind::File: {
            // Up to three bytes of two letters: equal sizes often hold different bytes.
            std::string content(rng_.Below(4), 'x');
            for (char& c : content)
                c = rng_.Below(2) ? 'y' : 'x';
            WriteFile(path, content, kTimes[rng_.Below(3)]);
            break;
        }
        case Kind::FileLink:
            MakeLink(elsewhere_ + "/file", path);
            SetMtime(path, kTimes[rng_.Below(3)]);
            break;
        case Kind::FolderLink:
            MakeLink(elsewhere_, path);
            SetMtime(path, kTimes[rng_.Below(3)]);
            break;
    }
}

}  // namespace twinmere::testing
