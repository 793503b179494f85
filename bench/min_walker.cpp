// The practical limit of a comparison: reads the folders both trees have with
// readdir and one lstat (fstatat, no follow) per entry, joins the names of
// each folder pair and compares file times. One thread; prints nothing.
// Usage: twinmere-bench-walk SOURCE TARGET

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct Entry {
    std::string name;
    bool folder;
    long mtime;
    bool operator<(const Entry& o) const { return name < o.name; }
};

std::vector<Entry> List(const std::string& path) {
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
