// SPDX-License-Identifier: GPL-3.0-or-later
// What undo and the backups that move rather than copy need of the disk:
// looking at one item, renaming without replacing, a second name for a file,
// and a folder's time. Beneath open roots each path is reached from its root
// without following a link, as every other operation's is.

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
#include "platform/posix_state.h"
#include "platform/tree_support.h"

namespace twinmere {

using namespace posix;

namespace {

// renameat that never replaces what stands at the new place.
int RenameNoReplace(int fromDir, const char* from, int toDir, const char* to) {
#if defined(__linux__) && defined(SYS_renameat2)
    int r = static_cast<int>(::syscall(SYS_renameat2, fromDir, from, toDir, to, 1u /*NOREPLACE*/));
    if (r == 0 || (errno != ENOSYS && errno != EINVAL)) return r;
#endif
    // Where the kernel or the file system has no such rename, a look just
    // before stands in for it.
    struct stat st;
    if (::fstatat(toDir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::renameat(fromDir, from, toDir, to);
}

// Which of the two items a rename or link from the open folder `fromDir` to
// the open folder `toDir` failed on, by what the system answered: a name
// that could not be added (no room, taken, too long) is the new one's;
// missing permission is the one whose folder cannot be written; anything
// else the item itself. A link needs only its new folder written; a rename
// both.
const std::string& FailedSide(int error, int fromDir, const std::string& from, int toDir,
                              const std::string& to, bool renaming) {
    switch (error) {
        case EEXIST:
        case ENOTEMPTY:
        case ENOSPC:
        case EDQUOT:
        case EMLINK:
        case ENAMETOOLONG:
            return to;
        case EACCES:
        case EPERM:
            return (!renaming || ::faccessat(fromDir, ".", W_OK | X_OK, AT_EACCESS) == 0) &&
                           ::faccessat(toDir, ".", W_OK | X_OK, AT_EACCESS) != 0
                       ? to
                       : from;
        default:
            return from;
    }
}

}  // namespace

// A moved item is the same item, with the same time: fusefat stamps the
// present time on a file it renames, so on FAT the time is looked at and
// set back. Elsewhere a rename leaves it, and no look is spent on it. The
// move is done either way: a time not set back only makes the next plan
// look at the file again.
void PosixFileSystem::KeepTime(int dir, const char* name, const struct stat& before) {
    if (S_ISDIR(before.st_mode) || state_->TraitsOf(dir, before.st_dev).timeStep == 1) return;
    struct stat now;
    if (::fstatat(dir, name, &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        (now.st_mtim.tv_sec == before.st_mtim.tv_sec &&
         now.st_mtim.tv_nsec == before.st_mtim.tv_nsec))
        return;
    const timespec times[2] = {before.st_atim, before.st_mtim};
    (void)::utimensat(dir, name, times, AT_SYMLINK_NOFOLLOW);
}

Result<ItemState> PosixFileSystem::StateOf(const std::string& path) {
    const std::string item = WithoutTrailingSeparator(path);
    struct stat st;
    if (!StatItem(*state_, item, st)) {
        if (errno == ENOENT || errno == ENOTDIR) return {Status::Ok(), {}};
        return {Status::FromErrno(errno, item), {}};
    }
    return {Status::Ok(), tree::StateOfStat(st)};
}

Status PosixFileSystem::MoveItem(const std::string& from, const std::string& to) {
    const std::string a = WithoutTrailingSeparator(from), b = WithoutTrailingSeparator(to);
    Result<Place> source = PlaceOf(*state_, a, true);
    if (!source.ok()) return source.status.At(a);
    Result<Place> target = PlaceOf(*state_, b, true);
    if (!target.ok()) return target.status.At(b);
    struct stat st;
    const bool known = ::fstatat(source.value.folder.get(), source.value.name.c_str(), &st,
                                 AT_SYMLINK_NOFOLLOW) == 0;
    if (known && S_ISDIR(st.st_mode) &&
        !state_->copier.FolderRenamesKeep(target.value.folder.get(), FolderHolding(b)))
        return Status::AtPath(EXDEV, a,
                              "would lose what it holds if renamed on this file system; it is "
                              "copied instead");
    const int fromDir = source.value.folder.get(), toDir = target.value.folder.get();
    const char *fromName = source.value.name.c_str(), *toName = target.value.name.c_str();
    if (RenameNoReplace(fromDir, fromName, toDir, toName) == 0) {
        if (known) KeepTime(toDir, toName, st);
        return Status::Ok();
    }
    // A folder moved to another folder has its ".." rewritten, which needs
    // write permission on the folder itself: a read-only folder of the
    // user's own is opened for that one rename and closed again, so that
    // where the backup folder is never changes the outcome (a copy and a
    // deletion on another file system take such a folder as well).
    const int error = errno;
    auto failed = [&](int e) {
        return Status::FromErrno(e, FailedSide(e, fromDir, a, toDir, b, true));
    };
    if ((error != EACCES && error != EPERM) || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & S_IWUSR))
        return failed(error);
    Fd folder(::openat(fromDir, fromName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.ok() || ::fchmod(folder.get(), (st.st_mode & 07777) | S_IWUSR) != 0)
        return failed(error);
    const bool moved = RenameNoReplace(fromDir, fromName, toDir, toName) == 0;
    const int again = errno;
    (void)::fchmod(folder.get(), st.st_mode & 07777);  // its own mode again, wherever it is now
    return moved ? Status::Ok() : failed(again);
}

Status PosixFileSystem::HardLink(const std::string& existing, const std::string& link) {
    Result<Place> source = PlaceOf(*state_, existing, false);
    if (!source.ok()) return source.status.At(existing);
    Result<Place> target = PlaceOf(*state_, link, true);
    if (!target.ok()) return target.status.At(link);
    if (::linkat(source.value.folder.get(), source.value.name.c_str(), target.value.folder.get(),
                 target.value.name.c_str(), 0) != 0) {
        const int error = errno;
        return Status::FromErrno(error, FailedSide(error, source.value.folder.get(), existing,
                                                   target.value.folder.get(), link, false));
    }
    return Status::Ok();
}

Status PosixFileSystem::SetAttributes(const std::string& path, const Attributes& wanted,
                                      bool owner) {
    const std::string item = WithoutTrailingSeparator(path);
    Result<Place> place = PlaceOf(*state_, item, true);
    if (!place.ok()) return place.status.At(item);
    // The item is held by a handle that names it alone: a link swapped in
    // at its name after the look is never followed to whatever it names.
    Fd held(::openat(place.value.folder.get(), place.value.name.c_str(),
                     O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!held.ok()) return Status::FromErrno(errno, item);
    struct stat st;
    if (::fstat(held.get(), &st) != 0) return Status::FromErrno(errno, item);
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return Status::FromErrno(EINVAL, item);
    if (owner && ::geteuid() == 0 &&
        ::fchownat(held.get(), "", wanted.uid, wanted.gid, AT_EMPTY_PATH) != 0)
        return Status::FromErrno(errno, item);
    // A change of owner clears the set-user and set-group bits: the bits
    // come after it. A handle that only names its item cannot be given
    // bits itself; its entry in /proc can, and leads to that same item.
    const std::string self = "/proc/self/fd/" + std::to_string(held.get());
    if (::chmod(self.c_str(), wanted.mode & 07777) == 0) return Status::Ok();
    if (errno != ENOENT) return Status::FromErrno(errno, item);
    // No /proc: the item is opened for reading instead, and must be the one held.
    Fd opened(::openat(place.value.folder.get(), place.value.name.c_str(),
                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat now;
    if (!opened.ok() || ::fstat(opened.get(), &now) != 0) return Status::FromErrno(errno, item);
    if (now.st_dev != st.st_dev || now.st_ino != st.st_ino)
        return Status::ChangedSincePlan("Changed", item);
    if (::fchmod(opened.get(), wanted.mode & 07777) != 0) return Status::FromErrno(errno, item);
    return Status::Ok();
}

Status PosixFileSystem::SetFolderTime(const std::string& folder, std::int64_t mtime,
                                      std::int64_t mtimeNanos) {
    const std::string f = WithoutTrailingSeparator(folder);
    Result<Fd> opened = OpenFolderAt(*state_, f);
    if (!opened.ok()) return opened.status.At(f);
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(mtime), mtimeNanos}};
    if (::futimens(opened.value.get(), times) != 0) return Status::FromErrno(errno, f);
    return Status::Ok();
}

}  // namespace twinmere
