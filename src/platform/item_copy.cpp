// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/tree_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/tree_support.h"
#include "platform/unique_fd.h"

namespace twinmere {

using namespace tree;

namespace {

bool Changed(const struct stat& a, const struct stat& b) {
    return a.st_size != b.st_size || a.st_mtim.tv_sec != b.st_mtim.tv_sec ||
           a.st_mtim.tv_nsec != b.st_mtim.tv_nsec;
}

// Waits, when the source was changed within the current second, until that
// second has passed: times are compared in whole seconds, so a change later
// in the same second would otherwise go unseen under the copy's stamp.
void LetTheSecondPass(const struct stat& st) {
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    // File times lag the clock by up to a scheduler tick; 50 ms covers that.
    const timespec settled{st.st_mtim.tv_sec + 1, 50'000'000};
    if (now.tv_sec > settled.tv_sec ||
        (now.tv_sec == settled.tv_sec && now.tv_nsec >= settled.tv_nsec) ||
        now.tv_sec < st.st_mtim.tv_sec)  // a time in the future: waiting would not help
        return;
    while (::clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &settled, nullptr) == EINTR) {
    }
}

constexpr int kCopyAttempts = 3;

// The failure of a new file whose name is taken. A folder there is a clash
// the plan could see (a file in the source, a folder in the target) and
// stops the run as before; anything else came since the plan, or is a pipe
// or device no plan lists, and is left to whoever made it.
Status Appeared(int at, const std::string& name, const std::string& shown) {
    struct stat st;
    if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
        return Status::FromErrno(EISDIR, shown);
    return Status::ChangedSincePlan("Appeared", shown);
}

}  // namespace

std::string ShownBeside(const std::string& shown, const std::string& name) {
    std::size_t cut = shown.find_last_of('/');
    return cut == std::string::npos ? name : shown.substr(0, cut + 1) + name;
}

void WarningDesk::SetSink(WarningSink sink) {
    std::lock_guard<std::mutex> lock(mutex_);
    sink_ = std::move(sink);
    told_.clear();
}

void WarningDesk::Warn(const std::string& path, const char* what, int error) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!told_.emplace(path, what).second || !sink_) return;
    sink_(FsWarning{path, what, error, Status::FromErrno(error).description});
}

struct Copier::Output {
    Fd fd;
    bool unnamed = false;   // O_TMPFILE: no name until it is whole
    std::string temp;       // a named temporary in the destination folder
    std::string tempShown;  // its path, as the journal knows it
    bool direct = false;    // written under its own name (Making::Fresh)
};

Status Copier::MakeTemporary(int to, const std::string& shownTo,
                             const std::function<int(const std::string&)>& make, std::string& name,
                             std::string& shown, const std::string* fixed) {
    struct stat st;
    if (::fstat(to, &st) != 0) return Errno();
    const Identity folder = Identity::Of(st);
    for (int tries = 0;; ++tries) {
        name = fixed ? *fixed : RandomTemporaryName();
        shown = fixed ? shownTo : ShownBeside(shownTo, name);
        // Recorded before it exists, so no kill can leave it unrecorded.
        if (Status s = temporaries_.Register(folder, shown, true); !s.ok()) return s;
        int made = make(name);
        if (made < 0) {
            const int error = errno;
            temporaries_.Release(shown);
            if (error == EEXIST && !fixed && tries < 8) continue;
            return Status::FromErrno(error);
        }
        Fd owned(made > 0 ? made : -1);
        if ((made > 0 ? ::fstat(made, &st)
                      : ::fstatat(to, name.c_str(), &st, AT_SYMLINK_NOFOLLOW)) != 0)
            return Errno();  // stays recorded as pending, for a later run to clear
        temporaries_.Confirm(shown, Identity::Of(st));
        owned.release();
        return Status::Ok();
    }
}

Status Copier::OpenOutput(int to, const std::string& toName, const std::string& shownTo,
                          Making making, mode_t mode, Output& out) {
    constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    if (making == Making::Fresh) {
        // Inside a folder no one else can see yet, the file may be made
        // with its own bits at once, saving their change later; writable
        // by its owner all the same, since some servers check every write
        // against the bits rather than the open.
        out.fd.reset(::openat(to, toName.c_str(), kCreate, (mode & 0777) | S_IWUSR));
        out.direct = true;
        return out.fd.ok() ? Status::Ok() : Errno();
    }
#ifdef O_TMPFILE
    if (!unnamedMissing_) {
        out.fd.reset(::openat(to, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        if (out.fd.ok()) {
            out.unnamed = true;
            return Status::Ok();
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
            return Errno();
    }
#endif
    int fd = -1;
    Status s = MakeTemporary(
        to, shownTo,
        [&](const std::string& name) { return fd = ::openat(to, name.c_str(), kCreate, 0600); },
        out.temp, out.tempShown);
    if (s.ok()) out.fd.reset(fd);
    return s;
}

void Copier::DiscardOutput(int to, Output& out) {
    out.fd.reset();
    if (out.direct) return;  // inside a folder that goes as a whole on failure
    if (!out.temp.empty()) {
        DropTemporary(to, out.temp, out.tempShown, false);
        out.temp.clear();
    }
}

// Gives the whole copy its name: an unnamed file is linked in (under its own
// name when that is free, else under a temporary that then replaces what
// stands there); a named temporary is renamed over the destination.
Status Copier::PlaceOutput(int to, const std::string& toName, const std::string& shownTo,
                           const struct stat& source, Output& out, const Replacing* replacing) {
    if (out.direct) return ::close(out.fd.release()) == 0 ? Status::Ok() : Errno();
    if (out.unnamed) {
        const std::string proc = "/proc/self/fd/" + std::to_string(out.fd.get());
        auto link = [&](const std::string& name) {
            int r = ::linkat(AT_FDCWD, proc.c_str(), to, name.c_str(), AT_SYMLINK_FOLLOW);
#ifdef AT_EMPTY_PATH
            if (r != 0 && errno == ENOENT)  // no /proc: the descriptor itself, where allowed
                r = ::linkat(out.fd.get(), "", to, name.c_str(), AT_EMPTY_PATH);
#endif
            return r;
        };
        if (link(toName) == 0) return ::close(out.fd.release()) == 0 ? Status::Ok() : Errno();
        if (errno != EEXIST) return Errno();
        if (replacing && replacing->state.kind == ItemState::Kind::None)
            return Appeared(to, toName, shownTo);
        struct stat st;
        if (::fstat(out.fd.get(), &st) != 0) return Errno();
        // Recorded before it has its name, so no kill can leave it unrecorded.
        for (int tries = 0;; ++tries) {
            out.temp = RandomTemporaryName();
            out.tempShown = ShownBeside(shownTo, out.temp);
            if (Status s = temporaries_.Register(Identity::Of(st), out.tempShown); !s.ok()) {
                out.temp.clear();
                return s;
            }
            if (link(out.temp) == 0) break;
            const int error = errno;
            temporaries_.Release(out.tempShown);
            out.temp.clear();
            if (error != EEXIST || tries == 8) return Status::FromErrno(error);
        }
    }
    if (::close(out.fd.release()) != 0) return Errno();
    Status s = PlaceTemporary(to, out.temp, out.tempShown, toName, shownTo, replacing);
    if (s.ok()) {
        temporaries_.Release(out.tempShown);
        out.temp.clear();
        s = TimesStay(to, toName, source, shownTo);
    }
    return s;
}

Status Copier::PlaceTemporary(int to, std::string& temp, const std::string& tempShown,
                              const std::string& toName, const std::string& shownTo,
                              const Replacing* replacing) {
    if (!replacing) return Rename(to, temp, toName, false);
    struct stat there;
    if (::fstatat(to, toName.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return Errno();
        Status s = Rename(to, temp, toName, true);  // nothing there to replace, and none may come
        return s.number == EEXIST ? Appeared(to, toName, shownTo) : s;
    }
    if (replacing->state.kind == ItemState::Kind::None) return Appeared(to, toName, shownTo);
    if (!replacing->Allows(StateOfStat(there))) return Status::ChangedSincePlan("Changed", shownTo);
#ifdef RENAME_EXCHANGE
    // The look above and the rename below are two calls; another program
    // may save in between. Exchanging the two names, then looking at what
    // was displaced, leaves no moment where such a save could be lost. The
    // file about to be displaced is recorded under the temporary's name
    // first, so that a kill right after the exchange leaves a leftover the
    // next run knows and clears (the file was to be replaced anyway).
    if (temporaries_.RegisterDisplaced(Identity::Of(there), tempShown).ok()) {
        if (::renameat2(to, temp.c_str(), to, toName.c_str(), RENAME_EXCHANGE) == 0)
            return CheckDisplaced(to, temp, tempShown, toName, shownTo, there);
        const int error = errno;
        temporaries_.Release(tempShown);
        if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP)
            return Status::FromErrno(error);
    }
#endif
    return Rename(to, temp, toName, false);
}

Status Copier::CheckDisplaced(int to, std::string& temp, const std::string& tempShown,
                              const std::string& toName, const std::string& shownTo,
                              const struct stat& expected) {
    struct stat displaced;
    if (::fstatat(to, temp.c_str(), &displaced, AT_SYMLINK_NOFOLLOW) == 0 &&
        Identity::Of(displaced) == Identity::Of(expected) && !Changed(displaced, expected)) {
        if (::unlinkat(to, temp.c_str(), 0) != 0 && errno != ENOENT) return Errno();
        temporaries_.Release(tempShown);
        return Status::Ok();
    }
#ifdef RENAME_EXCHANGE
    // Not what was looked at: it goes back where it stood.
    if (::renameat2(to, temp.c_str(), to, toName.c_str(), RENAME_EXCHANGE) == 0) {
        temporaries_.Release(tempShown);
        return Status::ChangedSincePlan("Changed", shownTo);
    }
#endif
    // It could not be put back: it keeps the temporary's name, which no
    // later run may remove as a leftover of ours.
    temporaries_.Release(tempShown);
    temporaries_.Release(tempShown);
    const std::string keptAs = ShownBeside(shownTo, temp);
    temp.clear();
    return Status::AtPath(EAGAIN, shownTo,
                          "changed while it was replaced; what another program saved there was "
                          "kept as " +
                              keptAs);
}

// Sets the times again where a rename changed them: fusefat stamps the
// present time on a file renamed over another.
Status Copier::TimesStay(int at, const std::string& name, const struct stat& source,
                         const std::string& shown) {
    struct stat st;
    if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return ErrnoAt(shown);
    if (st.st_mtim.tv_sec == source.st_mtim.tv_sec && st.st_mtim.tv_nsec == source.st_mtim.tv_nsec)
        return Status::Ok();
    const timespec times[2] = {source.st_atim, source.st_mtim};
    if (::utimensat(at, name.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0) return Status::Ok();
    if (!CannotKeep(errno)) return ErrnoAt(shown);
    warnings_.Warn(shown, "times", errno);
    return Status::Ok();
}

namespace {

#ifdef __linux__
// Which of a source's extended attributes a copy carries, and under which
// word a target that refuses them is told of. Access lists are attributes
// too, but are written after the permission bits (see KeepMetadata); other
// system.* names belong to the file system that made them, and trusted.*
// and security.* can only be read or written whole by root.
enum class AttrKind { None, Plain, AccessList };

constexpr const char* kAccessList = "system.posix_acl_access";
constexpr const char* kDefaultList = "system.posix_acl_default";

// The names are those an attribute update brings over too; a file has no
// default list.
AttrKind KindOfAttr(std::string_view name, bool folder) {
    switch (ExtendedAttributeKind(name, ::geteuid() == 0)) {
        case ExtendedAttributes::kUser:
        case ExtendedAttributes::kPrivileged:
            return AttrKind::Plain;
        case ExtendedAttributes::kAccessLists:
            return folder || name == kAccessList ? AttrKind::AccessList : AttrKind::None;
    }
    return AttrKind::None;
}

const char* WordFor(AttrKind kind) {
    return kind == AttrKind::AccessList ? "ACLs" : "extended attributes";
}

// A source that has no attributes to give, or none this process may read.
bool NoneToRead(int error) {
    return error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS || error == ENODATA;
}

// A target that keeps no attributes, or not this one: no xattr support, no
// room for one of this size, or a name space it does not take.
bool AttrRefused(int error) {
    return CannotKeep(error) || error == E2BIG || error == ERANGE || error == EINVAL ||
           error == EACCES;
}

// The names of the open item's extended attributes, each ending in a null.
// Empty where its file system keeps none; -1 (errno set) on a real failure.
int ListAttrs(int fd, std::vector<char>& names) {
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0) {
            if (!NoneToRead(errno)) return -1;
            names.clear();
            return 0;
        }
        names.resize(static_cast<std::size_t>(size));
        if (size == 0) return 0;
        const ssize_t n = ::flistxattr(fd, names.data(), names.size());
        if (n >= 0) {
            names.resize(static_cast<std::size_t>(n));
            return 0;
        }
        if (errno != ERANGE) return NoneToRead(errno) ? (names.clear(), 0) : -1;
        // It grew between the two calls: asked again.
    }
}

// The value of one attribute; false with errno ENODATA when it went meanwhile.
bool ReadAttr(int fd, const char* name, std::vector<char>& value) {
    for (;;) {
        const ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
        if (size < 0) return false;
        value.resize(static_cast<std::size_t>(size));
        if (size == 0) return true;
        const ssize_t n = ::fgetxattr(fd, name, value.data(), value.size());
        if (n >= 0) {
            value.resize(static_cast<std::size_t>(n));
            return true;
        }
        if (errno != ERANGE) return false;
    }
}
#endif

}  // namespace

// Copies the extended attributes of the open source `from` of one kind onto
// the open copy `to`. One the target refuses is told of, once for this path;
// the copy keeps its data either way. Reading the source failing for another
// reason than having none is a failure of the source (named shownFrom), and
// writing failing otherwise is one of the copy.
Status Copier::KeepAttributes(int from, int to, const std::vector<char>& names, bool accessLists,
                              const std::string& shownFrom, const std::string& shown, bool folder,
                              bool fresh) {
#ifdef __linux__
    std::vector<char> value;
    bool accessListed = false, defaultListed = false;
    for (std::size_t at = 0; at < names.size();) {
        const char* name = names.data() + at;
        const std::string_view text(name);
        at += text.size() + 1;
        const AttrKind kind = KindOfAttr(text, folder);
        if (kind == AttrKind::None || (kind == AttrKind::AccessList) != accessLists) continue;
        if (kind == AttrKind::AccessList)
            (text == kAccessList ? accessListed : defaultListed) = true;
        if (!ReadAttr(from, name, value)) {
            if (errno == ENODATA) continue;  // removed since it was listed
            if (errno == EACCES || errno == EPERM || NoneToRead(errno)) {
                warnings_.Warn(shown, WordFor(kind), errno);
                continue;
            }
            return ErrnoAt(shownFrom);
        }
        if (::fsetxattr(to, name, value.data(), value.size(), 0) == 0) continue;
        if (!AttrRefused(errno)) return ErrnoAt(shown);
        warnings_.Warn(shown, WordFor(kind), errno);
    }
    // A copy made in a folder with a default access list was given that
    // list when it was made. A source without one is reached through its
    // permission bits alone, and so is its copy: the inherited list goes,
    // as it would grant what the source does not. A disk that keeps no
    // lists has none to remove. A folder that stood there already was not
    // made with one: what lists it has are its owner's and stay.
    if (accessLists && fresh) {
        const std::pair<const char*, bool> lists[] = {{kAccessList, !accessListed},
                                                      {kDefaultList, folder && !defaultListed}};
        for (const auto& [name, inherited] : lists) {
            if (!inherited) continue;
            if (::fremovexattr(to, name) == 0 || errno == ENODATA || CannotKeep(errno) ||
                errno == EACCES)
                continue;
            return ErrnoAt(shown);
        }
    }
#else
    (void)from, (void)to, (void)names, (void)accessLists, (void)shownFrom, (void)shown,
        (void)folder, (void)fresh;
#endif
    return Status::Ok();
}

// The order matters: a change of owner drops file capabilities
// (security.capability), so attributes come after it; a read-only copy
// would refuse user.* attributes to anyone but root, so they come before
// the permission bits; an access list sets the group bits from its mask,
// so it comes after them, and the times come last, since every other
// change moves them.
Status Copier::KeepMetadata(int from, int fd, const struct stat& st, const std::string& shownFrom,
                            const std::string& shown, bool folder, bool fresh) {
    // A copy often has its owner (made by root) and its bits (made with
    // them) already; on a share each change costs a round trip, and even a
    // local one touches the disk.
    struct stat made;
    const bool owned =
        ::fstat(fd, &made) == 0 && made.st_uid == st.st_uid && made.st_gid == st.st_gid;
    if (::geteuid() == 0 && !owned && ::fchown(fd, st.st_uid, st.st_gid) != 0) {
        if (!CannotKeep(errno)) return ErrnoAt(shown);
        warnings_.Warn(shown, "owner", errno);
    }
    std::vector<char> names;  // of the source's attributes, listed once for both kinds
#ifdef __linux__
    if (ListAttrs(from, names) != 0) return ErrnoAt(shownFrom);
#endif
    if (Status s = KeepAttributes(from, fd, names, false, shownFrom, shown, folder, fresh); !s.ok())
        return s;
    // A change of owner clears set-user-ID: the bits are set again after one.
    if ((!owned || (made.st_mode & 07777) != (st.st_mode & 07777)) &&
        ::fchmod(fd, st.st_mode & 07777) != 0) {
        if (!CannotKeep(errno)) return ErrnoAt(shown);
        warnings_.Warn(shown, "permissions", errno);
    }
    if (Status s = KeepAttributes(from, fd, names, true, shownFrom, shown, folder, fresh); !s.ok())
        return s;
    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(fd, times) != 0) {
        if (!CannotKeep(errno)) return ErrnoAt(shown);
        warnings_.Warn(shown, "times", errno);
    }
    return Status::Ok();
}

Status Copier::KeepFolderMetadata(int from, int to, const std::string& shownFrom,
                                  const std::string& shownTo) {
    struct stat st;
    if (::fstat(from, &st) != 0) return ErrnoAt(shownFrom);
    if (!S_ISDIR(st.st_mode)) return Status::FromErrno(ENOTDIR, shownFrom);
    return KeepMetadata(from, to, st, shownFrom, shownTo, true, true);
}

// Moves the bytes of `in` to `out`, counting in `copied` how far into the
// source it went. A file with holes (fewer blocks than its size needs: a
// disk image, a database) has only its data copied, the holes skipped by
// seeking past them and the size set at the end, so its copy takes no more
// room than it does; any other file is copied straight through, with no
// look at where its data lies.
Status Copier::CopyBytes(int in, int out, const struct stat& st, off_t& copied,
                         const std::string& shownFrom, const std::string& shownTo) {
    constexpr std::size_t kChunk = std::size_t{8} << 20;
    bool holes = st.st_blocks * 512 < st.st_size;
    for (;;) {
        std::size_t most = kChunk;
#if defined(SEEK_DATA) && defined(SEEK_HOLE)
        if (holes) {
            const off_t data = ::lseek(in, copied, SEEK_DATA);
            if (data < 0 && errno == ENXIO) {
                // Nothing but a hole up to the end (or the file shrank: the
                // size is compared after the copy either way).
                const off_t end = ::lseek(in, 0, SEEK_END);
                if (end < 0) return ErrnoAt(shownFrom);
                copied = std::max(copied, end);
                break;
            }
            const off_t hole = data < 0 ? -1 : ::lseek(in, data, SEEK_HOLE);
            if (hole < 0) {
                // No such seeking here: the rest is copied straight through.
                if (::lseek(in, copied, SEEK_SET) < 0) return ErrnoAt(shownFrom);
                holes = false;
            } else {
                if (::lseek(in, data, SEEK_SET) < 0) return ErrnoAt(shownFrom);
                if (::lseek(out, data, SEEK_SET) < 0) return ErrnoAt(shownTo);
                copied = data;
                most = static_cast<std::size_t>(std::min<off_t>(hole - data, off_t{kChunk}));
            }
        }
#endif
        bool reading = false;
        const ssize_t n = hooks_.chunk(in, out, most, reading);
        if (n < 0) return ErrnoAt(reading ? shownFrom : shownTo);
        if (n == 0) break;
        copied += n;
    }
    // A hole at the end is no data to write: the size alone makes it.
    if (holes && ::ftruncate(out, copied) != 0) return ErrnoAt(shownTo);
    return Status::Ok();
}

namespace {

// The path the system gives an open folder, or empty where it cannot tell.
std::string PathOfFolder(int fd) {
    char buffer[4096];
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(self.c_str(), buffer, sizeof buffer);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer || buffer[0] != '/') return {};
    return std::string(buffer, static_cast<std::size_t>(n));
}

}  // namespace

void Copier::RememberLinkedCopy(const struct stat& source, int to, const std::string& toName) {
    if (source.st_nlink < 2) return;
    const std::string folder = PathOfFolder(to);
    struct stat made;
    if (folder.empty() || ::fstatat(to, toName.c_str(), &made, AT_SYMLINK_NOFOLLOW) != 0) return;
    linkedCopies_[{source.st_dev, source.st_ino}] = {folder + "/" + toName, made};
}

void Copier::LinkedCopiesMoved(int to, const std::string& from, const std::string& toName) {
    if (linkedCopies_.empty()) return;
    const std::string folder = PathOfFolder(to);
    if (folder.empty()) return;
    const std::string before = folder + "/" + from + "/", after = folder + "/" + toName + "/";
    for (auto& [identity, copy] : linkedCopies_)
        if (copy.path.starts_with(before)) copy.path = after + copy.path.substr(before.size());
}

std::optional<Status> Copier::LinkToEarlierCopy(const struct stat& st, int to,
                                                const std::string& toName,
                                                const std::string& shownTo, Making making,
                                                const Replacing* replacing) {
    auto earlier = linkedCopies_.find({st.st_dev, st.st_ino});
    if (earlier == linkedCopies_.end()) return std::nullopt;
    // The copy is reached by its path, then known by its identity: whatever
    // a path may lead to, only that very copy, unchanged, gets one more name,
    // and only while the source still holds what it was copied from.
    const struct stat& made = earlier->second.made;
    Fd copy(::open(earlier->second.path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat now, folder;
    if (!copy.ok() || ::fstat(copy.get(), &now) != 0 || ::fstat(to, &folder) != 0 ||
        !S_ISREG(now.st_mode) || now.st_dev != made.st_dev || now.st_ino != made.st_ino ||
        Changed(now, made) || now.st_dev != folder.st_dev || st.st_size != now.st_size ||
        st.st_mtim.tv_sec != now.st_mtim.tv_sec || st.st_mtim.tv_nsec != now.st_mtim.tv_nsec)
        return std::nullopt;
    const std::string self = "/proc/self/fd/" + std::to_string(copy.get());
    auto link = [&](const std::string& n) {
        return ::linkat(AT_FDCWD, self.c_str(), to, n.c_str(), AT_SYMLINK_FOLLOW);
    };
    if (making == Making::Fresh) {
        if (link(toName) == 0) return Status::Ok();
        return errno == EEXIST ? std::optional<Status>(Appeared(to, toName, shownTo))
                               : std::nullopt;
    }
    std::string temp, tempShown;
    if (!MakeTemporary(to, shownTo, link, temp, tempShown).ok()) return std::nullopt;
    if (Status s = PlaceTemporary(to, temp, tempShown, toName, shownTo, replacing); !s.ok()) {
        if (!temp.empty()) DropTemporary(to, temp, tempShown, false);  // else not ours now
        return s.At(shownTo);
    }
    temporaries_.Release(tempShown);
    return Status::Ok();
}

Status Copier::CopyRegular(int from, const std::string& name, int to, const std::string& toName,
                           const std::string& shownFrom, const std::string& shownTo, Making making,
                           const Replacing* replacing) {
    for (int attempt = 1;; ++attempt) {
        // Each failure names the file whose side failed: the source when
        // reading it did, else the copy by its own name (never a temporary's).
        Fd in(::openat(from, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!in.ok()) return ErrnoAt(shownFrom);
        struct stat before, after;
        if (::fstat(in.get(), &before) != 0) return ErrnoAt(shownFrom);
        if (!S_ISREG(before.st_mode)) return Status::FromErrno(EINVAL, shownFrom);
        if (before.st_nlink > 1)
            if (std::optional<Status> linked =
                    LinkToEarlierCopy(before, to, toName, shownTo, making, replacing))
                return *linked;
        Output out;
        if (Status s = OpenOutput(to, toName, shownTo, making, before.st_mode, out); !s.ok())
            return s.At(shownTo);
        auto discard = [&] {
            DiscardOutput(to, out);
            if (out.direct) ::unlinkat(to, toName.c_str(), 0);
        };
        auto fail = [&](Status s) {
            discard();
            return s;
        };
        off_t copied = 0;
        if (Status s = CopyBytes(in.get(), out.fd.get(), before, copied, shownFrom, shownTo);
            !s.ok())
            return fail(s);
        if (::fstat(in.get(), &after) != 0) return fail(ErrnoAt(shownFrom));
        bool moved = Changed(before, after) || copied != after.st_size;
        if (!moved) {
            LetTheSecondPass(after);
            struct stat settled;
            if (::fstat(in.get(), &settled) != 0) return fail(ErrnoAt(shownFrom));
            moved = Changed(after, settled);
        }
        if (moved) {
            discard();
            if (attempt < kCopyAttempts) continue;
            return Status::AtPath(EAGAIN, shownFrom,
                                  "kept changing while it was copied; it was not copied, so a "
                                  "later run copies it");
        }
        if (Status s =
                KeepMetadata(in.get(), out.fd.get(), before, shownFrom, shownTo, false, true);
            !s.ok())
            return fail(s);
        Status placed = PlaceOutput(to, toName, shownTo, before, out, replacing).At(shownTo);
        if (placed.ok()) {
            RememberLinkedCopy(before, to, toName);
            return placed;
        }
        const int error = placed.number;
        discard();
        // Linking an unnamed file is refused here (no /proc, no privilege for
        // the descriptor itself): this file system gets named temporaries.
        if (out.unnamed && error != EEXIST && !unnamedMissing_ &&
            (error == ENOENT || error == EPERM || error == EOPNOTSUPP || error == EXDEV ||
             error == EMLINK)) {
            unnamedMissing_ = true;
            --attempt;
            continue;
        }
        return placed;
    }
}

Status Copier::CopyLink(int from, const std::string& name, const struct stat& st, int to,
                        const std::string& toName, const std::string& shownFrom,
                        const std::string& shownTo, Making making, const Replacing* replacing) {
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    for (;;) {
        ssize_t n = ::readlinkat(from, name.c_str(), target.data(), target.size());
        if (n < 0) return ErrnoAt(shownFrom);
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            break;
        }
        target.resize(target.size() * 2);  // it grew since it was looked at
    }
    std::string temp, tempShown;
    const std::string* made = &toName;
    if (making == Making::Fresh) {
        if (::symlinkat(target.c_str(), to, toName.c_str()) != 0) return ErrnoAt(shownTo);
    } else {
        Status s = MakeTemporary(
            to, shownTo,
            [&](const std::string& n) { return ::symlinkat(target.c_str(), to, n.c_str()); }, temp,
            tempShown);
        if (!s.ok()) return s.At(shownTo);
        made = &temp;
    }
    auto fail = [&](Status s) {
        if (temp.empty())
            ::unlinkat(to, made->c_str(), 0);
        else
            DropTemporary(to, temp, tempShown, false);
        return s;
    };
    if (::geteuid() == 0 &&
        ::fchownat(to, made->c_str(), st.st_uid, st.st_gid, AT_SYMLINK_NOFOLLOW) != 0) {
        if (!CannotKeep(errno)) return fail(ErrnoAt(shownTo));
        warnings_.Warn(shownTo, "owner", errno);
    }
    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (::utimensat(to, made->c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
        // sshfs sets a link's times on what it points to: for a link that
        // points nowhere that is ENOENT, while the link itself stands whole.
        struct stat there;
        const int error = errno;
        const bool linkStands = error == ENOENT &&
                                ::fstatat(to, made->c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
                                S_ISLNK(there.st_mode);
        if (!CannotKeep(error) && !linkStands) return fail(Status::FromErrno(error, shownTo));
        warnings_.Warn(shownTo, "times", error);
    }
    if (temp.empty()) return Status::Ok();
    if (Status s = PlaceTemporary(to, temp, tempShown, toName, shownTo, replacing); !s.ok())
        return fail(s.At(shownTo));
    if (Status s = TimesStay(to, toName, st, shownTo); !s.ok()) return s;
    temporaries_.Release(tempShown);
    return Status::Ok();
}

Status Copier::CopyItem(int from, const std::string& name, int to, const std::string& toName,
                        const std::string& shownFrom, const std::string& shownTo, Making making,
                        const Replacing* replacing) {
    struct stat st;
    if (::fstatat(from, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return ErrnoAt(shownFrom);
    if (S_ISLNK(st.st_mode))
        return CopyLink(from, name, st, to, toName, shownFrom, shownTo, making, replacing);
    if (!S_ISREG(st.st_mode))
        return Status::FromErrno(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, shownFrom);
    return CopyRegular(from, name, to, toName, shownFrom, shownTo, making, replacing);
}

}  // namespace twinmere
