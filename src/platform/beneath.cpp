// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/beneath.h"

#include <fcntl.h>
#ifdef __linux__
#include <linux/openat2.h>
#include <sys/syscall.h>
#endif

#include <atomic>
#include <cerrno>

namespace twinmere {

namespace {

// Set once openat2 has been found missing (an old kernel, or a sandbox that
// refuses it), so later walks go straight to the component walk.
std::atomic<bool> kernelWalkMissing{false};

// A stretch of components joined for one openat2, well below PATH_MAX.
constexpr std::size_t kStretch = 2048;

Status Refused(int error, const std::string& shown) {
    switch (error) {
        case ELOOP:
            return Status::AtPath(error, shown,
                                  "leads through a link; it was not followed and nothing there "
                                  "was touched");
        case EXDEV:
            return Status::AtPath(error, shown, "leads out of the folder it lies in");
        default:
            return Status::FromErrno(error);
    }
}

#ifdef __linux__
int OpenStretch(int at, const std::string& stretch) {
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    for (int tries = 0;; ++tries) {
        int fd = static_cast<int>(::syscall(SYS_openat2, at, stretch.c_str(), &how, sizeof how));
        // EAGAIN: a rename elsewhere raced the walk; the kernel asks for a retry.
        if (fd >= 0 || errno != EAGAIN || tries == 8) return fd;
    }
}
#endif

}  // namespace

std::vector<std::string_view> PathComponents(std::string_view rel) {
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    while (from <= rel.size()) {
        std::size_t cut = rel.find('/', from);
        if (cut == std::string_view::npos) cut = rel.size();
        if (cut > from) parts.push_back(rel.substr(from, cut - from));
        from = cut + 1;
    }
    return parts;
}

Result<Fd> OpenFolderBeneath(int at, std::string_view rel, Walk walk, const std::string& shown) {
    const std::vector<std::string_view> parts = PathComponents(rel);
    for (std::string_view p : parts)
        if (p == "." || p == "..") return {Refused(EXDEV, shown), Fd()};
    // The walk starts from `at` itself; each step opens a folder of its own.
    Fd current;
    auto from = [&] { return current.ok() ? current.get() : at; };
    std::size_t i = 0;
    while (i < parts.size()) {
        int fd = -1;
#ifdef __linux__
        if (walk == Walk::Kernel && !kernelWalkMissing.load(std::memory_order_relaxed)) {
            std::string stretch(parts[i]);
            std::size_t next = i + 1;
            for (; next < parts.size() && stretch.size() + 1 + parts[next].size() < kStretch;
                 ++next) {
                stretch += '/';
                stretch += parts[next];
            }
            fd = OpenStretch(from(), stretch);
            if (fd < 0 && (errno == ENOSYS || errno == EPERM || errno == E2BIG)) {
                kernelWalkMissing = true;
                continue;
            }
            if (fd < 0) return {Refused(errno, shown), Fd()};
            i = next;
        }
#endif
        if (fd < 0) {
            const std::string name(parts[i]);
            fd = ::openat(from(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) {
                // A link met with O_DIRECTORY | O_NOFOLLOW may answer ENOTDIR.
                struct stat st;
                int error = errno;
                if (error == ENOTDIR &&
                    ::fstatat(from(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISLNK(st.st_mode))
                    error = ELOOP;
                return {Refused(error, shown), Fd()};
            }
            ++i;
        }
        current.reset(fd);
    }
    // The folder `at` itself: a folder of its own, not a duplicate, which
    // would share the reading position of `at` (a second listing would find
    // nothing).
    if (!current.ok()) current.reset(::openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!current.ok()) return {Status::FromErrno(errno), Fd()};
    return {Status::Ok(), std::move(current)};
}

}  // namespace twinmere
