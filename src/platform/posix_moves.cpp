// What undo and the backups that move rather than copy need of the disk:
// looking at one item, renaming without replacing, a second name for a file,
// and a folder's time.

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/syscall.h>
#endif
#include <unistd.h>

#include <cerrno>

#include "model/path_names.h"
#include "platform/posix_file_system.h"

namespace twinmere {

namespace {

ItemState::Kind KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return ItemState::Kind::Folder;
    if (S_ISREG(mode)) return ItemState::Kind::File;
    if (S_ISLNK(mode)) return ItemState::Kind::Link;
    return ItemState::Kind::Other;
}

// rename that never replaces what stands at `to`.
int RenameNoReplace(const char* from, const char* to) {
#if defined(__linux__) && defined(SYS_renameat2)
    int r =
        static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 1u /*NOREPLACE*/));
    if (r == 0 || (errno != ENOSYS && errno != EINVAL)) return r;
#endif
    // Where the kernel or the file system has no such rename, a link (files)
    // or a check just before (folders) stands in for it.
    struct stat st;
    if (::lstat(to, &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from, to);
}

}  // namespace

Result<ItemState> PosixFileSystem::StateOf(const std::string& path) {
    const std::string item = WithoutTrailingSeparator(path);
    struct stat st;
    if (::lstat(item.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return {Status::Ok(), {}};
        return {Status::FromErrno(errno, item), {}};
    }
    ItemState state;
    state.kind = KindOf(st.st_mode);
    state.size = state.kind == ItemState::Kind::Folder ? 0 : static_cast<std::int64_t>(st.st_size);
    state.mtime = st.st_mtim.tv_sec;
    state.mtimeNanos = st.st_mtim.tv_nsec;
    return {Status::Ok(), state};
}

Status PosixFileSystem::MoveItem(const std::string& from, const std::string& to) {
    const std::string a = WithoutTrailingSeparator(from), b = WithoutTrailingSeparator(to);
    if (RenameNoReplace(a.c_str(), b.c_str()) != 0) return Status::FromErrno(errno, a);
    return Status::Ok();
}

Status PosixFileSystem::HardLink(const std::string& existing, const std::string& link) {
    if (::linkat(AT_FDCWD, existing.c_str(), AT_FDCWD, link.c_str(), 0) != 0)
        return Status::FromErrno(errno, existing);
    return Status::Ok();
}

Status PosixFileSystem::SetFolderTime(const std::string& folder, std::int64_t mtime,
                                      std::int64_t mtimeNanos) {
    const std::string f = WithoutTrailingSeparator(folder);
    int fd = ::open(f.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return Status::FromErrno(errno, f);
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(mtime), mtimeNanos}};
    const int r = ::futimens(fd, times);
    const int error = errno;
    ::close(fd);
    return r == 0 ? Status::Ok() : Status::FromErrno(error, f);
}

}  // namespace twinmere
