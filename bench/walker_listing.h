// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the bench's own walkers read of one folder: readdir and one lstat
// (fstatat, no follow) per entry, sorted by name so that two sides can be
// joined. Kept in one place so that the one-thread and the pooled walker do
// exactly the same work per folder.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

namespace walker {

struct Entry {
    std::string name;
    bool folder;
    long mtime;
    bool operator<(const Entry& o) const { return name < o.name; }
};

inline std::vector<Entry> List(const std::string& path) {
    std::vector<Entry> out;
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return out;
    while (dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.' && (!e->d_name[1] || (e->d_name[1] == '.' && !e->d_name[2])))
            continue;
        struct stat st;
        if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
            out.push_back({e->d_name, S_ISDIR(st.st_mode), st.st_mtim.tv_sec});
    }
    ::closedir(dir);
    std::sort(out.begin(), out.end());
    return out;
}

// Reads the folders s and t and joins their listings by name: counts the
// names one side lacks and the files whose kind or time differ, and hands
// each folder both sides have to `common` (paths of both sides), which
// returns how many differ below it (0 when it only queues the pair).
template <class Common>
long CompareFolderPair(const std::string& s, const std::string& t, Common common) {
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
                differing += common(s + "/" + i->name, t + "/" + j->name);
            else
                differing += i->folder != j->folder || i->mtime != j->mtime;
            ++i, ++j;
        }
    }
    return differing + (a.end() - i) + (b.end() - j);
}

}  // namespace walker
