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

}  // namespace walker
