// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/tree_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

namespace twinmere::tree {

Status Errno() {
    return Status::FromErrno(errno);
}

Status ErrnoAt(const std::string& shown) {
    return Status::FromErrno(errno, shown);
}

bool CannotKeep(int error) {
    return error == ENOSYS || error == EPERM || error == EOPNOTSUPP || error == ENOTSUP;
}

Kind KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return Kind::Folder;
    if (S_ISREG(mode) || S_ISLNK(mode)) return Kind::File;
    return Kind::Other;
}

ItemState StateOfStat(const struct stat& st) {
    ItemState state;
    state.kind = S_ISDIR(st.st_mode)   ? ItemState::Kind::Folder
                 : S_ISREG(st.st_mode) ? ItemState::Kind::File
                 : S_ISLNK(st.st_mode) ? ItemState::Kind::Link
                                       : ItemState::Kind::Other;
    // A folder's size is reported as 0, so a folder's st_size never counts as a change.
    state.size = state.kind == ItemState::Kind::Folder ? 0 : static_cast<std::int64_t>(st.st_size);
    state.mtime = st.st_mtim.tv_sec;
    state.mtimeNanos = st.st_mtim.tv_nsec;
    state.links = st.st_nlink;
    state.attributes = AttributesOf(st);
    state.changed = {st.st_ctim.tv_sec, static_cast<std::int32_t>(st.st_ctim.tv_nsec)};
    return state;
}

Attributes AttributesOf(const struct stat& st) {
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the type:
    // for example, 0100644 gives 0644.
    return {static_cast<std::uint32_t>(st.st_mode & 07777), static_cast<std::uint32_t>(st.st_uid),
            static_cast<std::uint32_t>(st.st_gid)};
}

Status ReadEntries(int dirFd, std::vector<Entry>& out) {
    out.clear();
    // fdopendir takes over the descriptor it is given and closedir closes it, so a duplicate is
    // listed and the caller's dirFd stays open. The duplicate shares dirFd's read position, which
    // is why the listing is rewound before reading.
    int dup = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (dup < 0) return Errno();
    DIR* dir = ::fdopendir(dup);
    if (!dir) {
        Status s = Errno();
        ::close(dup);
        return s;
    }
    std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, ::closedir);
    ::rewinddir(dir);
    for (;;) {
        // readdir returns null both at the end and on failure, so errno is cleared before each
        // call and checked after the loop. An ENOENT skip below is cleared again on the next pass.
        errno = 0;
        dirent* e = ::readdir(dir);
        if (!e) break;
        std::string_view name(e->d_name);
        if (name == "." || name == "..") continue;
        Kind kind = e->d_type == DT_DIR                          ? Kind::Folder
                    : e->d_type == DT_REG || e->d_type == DT_LNK ? Kind::File
                                                                 : Kind::Other;
        // The type is looked up without following links, so a link still counts as a File and is
        // never entered. An entry removed since it was listed is dropped.
        if (e->d_type == DT_UNKNOWN) {
            struct stat st;
            if (::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT) continue;
                return Errno();
            }
            kind = KindOf(st.st_mode);
        }
        out.push_back({std::string(name), kind});
    }
    if (errno) return Errno();
    // std::string compares names byte by byte, which gives the same order on every run whatever
    // order the file system lists them in.
    std::sort(out.begin(), out.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return Status::Ok();
}

Status Rename(int at, const std::string& from, const std::string& to, bool noReplace) {
#ifdef RENAME_NOREPLACE
    if (noReplace) {
        if (::renameat2(at, from.c_str(), at, to.c_str(), RENAME_NOREPLACE) == 0)
            return Status::Ok();
        // EINVAL or ENOSYS means the file system lacks RENAME_NOREPLACE, so the code falls through
        // to the look before a plain rename.
        if (errno != EINVAL && errno != ENOSYS) return Errno();  // else a file system without it
    }
#endif
    // Without the flag, a look just before the rename is the nearest check.
    struct stat st;
    // Any item there counts, including a link that points nowhere, since the look does not follow
    // links.
    if (noReplace && ::fstatat(at, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return Status::FromErrno(EEXIST);
    return ::renameat(at, from.c_str(), at, to.c_str()) == 0 ? Status::Ok() : Errno();
}

Result<Fd> Up(int from, const Identity& expected, const std::string& shown) {
    Fd up(::openat(from, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!up.ok()) return {ErrnoAt(shown), Fd()};
    struct stat st;
    if (::fstat(up.get(), &st) != 0) return {ErrnoAt(shown), Fd()};
    if (Identity::Of(st) != expected)
        return {Status::AtPath(ESTALE, shown, "was moved while it was worked on; the walk stopped"),
                Fd()};
    return {Status::Ok(), std::move(up)};
}

Status NotAFolderNow(const std::string& shown) {
    // O_NOFOLLOW fails with ELOOP on a link and O_DIRECTORY with ENOTDIR on a file, so both are
    // reported as no longer a folder.
    if (errno == ELOOP || errno == ENOTDIR) return Status::NoLongerAFolder(shown);
    return ErrnoAt(shown);
}

std::string Joined(const std::string& folder, const std::string& name) {
    // A slash is added only when the folder lacks one: "a" with "b" gives "a/b", "/" with "b"
    // gives "/b", and "" with "b" gives "/b".
    return folder.empty() || folder.back() != '/' ? folder + "/" + name : folder + name;
}

}  // namespace twinmere::tree
