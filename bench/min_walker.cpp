// The practical limit of a comparison: reads the folders both trees have with
// readdir and one lstat (fstatat, no follow) per entry, joins the names of
// each folder pair and compares file times. One thread; prints nothing.
// Usage: twinmere-bench-walk SOURCE TARGET

#include <algorithm>
#include <string>
#include <vector>

#include "walker_listing.h"

namespace {

using walker::Entry;
using walker::List;

long Walk(const std::string& s, const std::string& t) {
    std::vector<Entry> a = List(s), b = List(t);
    long differing = 0;
    auto i = a.begin(), j = b.begin();
    while (i != a.end() && j != b.end()) {
        if (i->name < j->name) {
            ++differing, ++i;
        } else if (j->name < i->name) {
            ++differing, ++j;
        } else {
            if (i->folder && j->folder)
                differing += Walk(s + "/" + i->name, t + "/" + j->name);
            else
                differing += i->folder != j->folder || i->mtime != j->mtime;
            ++i, ++j;
        }
    }
    return differing + (a.end() - i) + (b.end() - j);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    return Walk(argv[1], argv[2]) < 0 ? 1 : 0;
}
