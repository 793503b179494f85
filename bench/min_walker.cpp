// SPDX-License-Identifier: GPL-3.0-or-later
// The practical limit of a comparison: reads the folders both trees have with
// readdir and one lstat (fstatat, no follow) per entry, joins the names of
// each folder pair and compares file times. One thread; prints nothing.
// Usage: twinmere-bench-walk SOURCE TARGET

#include <algorithm>
#include <string>
#include <vector>

#include "walker_listing.h"

namespace {

long Walk(const std::string& s, const std::string& t) {
    return walker::CompareFolderPair(
        s, t, [](const std::string& a, const std::string& b) { return Walk(a, b); });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    return Walk(argv[1], argv[2]) < 0 ? 1 : 0;
}
