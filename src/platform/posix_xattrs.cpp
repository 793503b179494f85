// SPDX-License-Identifier: GPL-3.0-or-later
// Reading and setting the extended attributes (access lists among them) of
// an item that stays where it is: what an attribute update and its undo
// need. Beneath open roots the item is reached from its root without
// following a link, and held by a handle that names it alone.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif

#include <algorithm>
#include <cerrno>

#include "model/path_names.h"
#include "platform/posix_file_system.h"
#include "platform/posix_state.h"
#include "platform/tree_support.h"

namespace twinmere {

using namespace posix;

#ifdef __linux__
namespace {

// An item held for its attributes: by its entry in /proc where there is one
// (a handle that only names its item cannot be asked itself), else opened.
struct HeldItem {
    Fd held;
    std::string self;  // "/proc/self/fd/N", or empty when `opened` stands in
    Fd opened;
    bool folder = false;
    uid_t owner = 0;
    mode_t mode = 0;
};

Result<HeldItem> Hold(PosixFileSystem::State& state, const std::string& item, bool writing) {
    Result<Place> place = PlaceOf(state, item, writing);
    if (!place.ok()) return {place.status.At(item), {}};
    HeldItem h;
    h.held = Fd(::openat(place.value.folder.get(), place.value.name.c_str(),
                         O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!h.held.ok()) return {Status::FromErrno(errno, item), {}};
    struct stat st;
    if (::fstat(h.held.get(), &st) != 0) return {Status::FromErrno(errno, item), {}};
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return {Status::FromErrno(EINVAL, item), {}};
    h.folder = S_ISDIR(st.st_mode);
    h.owner = st.st_uid;
    h.mode = st.st_mode & 07777;
    h.self = "/proc/self/fd/" + std::to_string(h.held.get());
    if (::access(h.self.c_str(), F_OK) == 0) return {Status::Ok(), std::move(h)};
    h.self.clear();
    h.opened = Fd(::openat(place.value.folder.get(), place.value.name.c_str(),
                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat now;
    if (!h.opened.ok() || ::fstat(h.opened.get(), &now) != 0)
        return {Status::FromErrno(errno, item), {}};
    if (now.st_dev != st.st_dev || now.st_ino != st.st_ino)
        return {Status::ChangedSincePlan("Changed", item), {}};
    return {Status::Ok(), std::move(h)};
}

ssize_t List(const HeldItem& h, char* names, std::size_t size) {
    return h.self.empty() ? ::flistxattr(h.opened.get(), names, size)
                          : ::listxattr(h.self.c_str(), names, size);
}
ssize_t Get(const HeldItem& h, const char* name, void* value, std::size_t size) {
    return h.self.empty() ? ::fgetxattr(h.opened.get(), name, value, size)
                          : ::getxattr(h.self.c_str(), name, value, size);
}
int Set(const HeldItem& h, const std::string& name, const std::string& value) {
    return h.self.empty() ? ::fsetxattr(h.opened.get(), name.c_str(), value.data(), value.size(), 0)
                          : ::setxattr(h.self.c_str(), name.c_str(), value.data(), value.size(), 0);
}
int Remove(const HeldItem& h, const std::string& name) {
    return h.self.empty() ? ::fremovexattr(h.opened.get(), name.c_str())
                          : ::removexattr(h.self.c_str(), name.c_str());
}
int Chmod(const HeldItem& h, mode_t mode) {
    return h.self.empty() ? ::fchmod(h.opened.get(), mode) : ::chmod(h.self.c_str(), mode);
}

bool NoneKept(int error) {
    return error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS;
}

// Whether the item's file system keeps attributes of a kind: asking for one
// it does not hold answers "none" where it keeps them, "not supported" where
// it does not.
bool Keeps(const HeldItem& h, const char* name) {
    char byte;
    return Get(h, name, &byte, 0) >= 0 || errno == ENODATA || errno == ERANGE;
}

unsigned KindsKept(const HeldItem& h, bool privileged) {
    unsigned kinds = 0;
    if (Keeps(h, "user.twinmere-probe")) kinds |= ExtendedAttributes::kUser;
    if (Keeps(h, "system.posix_acl_access")) kinds |= ExtendedAttributes::kAccessLists;
    if (privileged && Keeps(h, "trusted.twinmere-probe")) kinds |= ExtendedAttributes::kPrivileged;
    return kinds;
}

Result<ExtendedAttributes> Read(const HeldItem& h, const std::string& item) {
    const bool privileged = ::geteuid() == 0;
    ExtendedAttributes out;
    std::string names;
    for (;;) {
        const ssize_t size = List(h, nullptr, 0);
        if (size < 0) {
            if (NoneKept(errno)) return {Status::Ok(), out};
            return {Status::FromErrno(errno, item), {}};
        }
        names.resize(static_cast<std::size_t>(size));
        const ssize_t n = size == 0 ? 0 : List(h, names.data(), names.size());
        if (n >= 0) {
            names.resize(static_cast<std::size_t>(n));
            break;
        }
        if (errno != ERANGE) return {Status::FromErrno(errno, item), {}};
    }
    out.kinds = KindsKept(h, privileged);
    std::string value;
    for (std::size_t at = 0; at < names.size();) {
        const std::string name(names.c_str() + at);
        at += name.size() + 1;
        if (!(ExtendedAttributeKind(name, privileged) & out.kinds)) continue;
        ssize_t size;
        for (;;) {
            size = Get(h, name.c_str(), nullptr, 0);
            if (size < 0) break;
            value.resize(static_cast<std::size_t>(size));
            size = size == 0 ? 0 : Get(h, name.c_str(), value.data(), value.size());
            if (size >= 0 || errno != ERANGE) break;
        }
        if (size < 0) {
            if (errno == ENODATA) continue;  // removed since it was listed
            return {Status::FromErrno(errno, item), {}};
        }
        value.resize(static_cast<std::size_t>(size));
        out.items.emplace_back(name, value);
    }
    std::sort(out.items.begin(), out.items.end());
    return {Status::Ok(), std::move(out)};
}

}  // namespace
#endif

Result<ExtendedAttributes> PosixFileSystem::ExtendedAttributesOf(const std::string& path) {
#ifdef __linux__
    const std::string item = WithoutTrailingSeparator(path);
    Result<HeldItem> held = Hold(*state_, item, false);
    if (!held.ok()) return {held.status, {}};
    return Read(held.value, item);
#else
    (void)path;
    return {Status::Ok(), {}};
#endif
}

// Plain attributes come before access lists: a list sets the group bits
// from its mask, and the bits were set before this. user.* attributes may
// be changed only on a file one may write (root without its power over
// access rights included), so a file without its owner's write bit gets it
// for that moment.
Status PosixFileSystem::SetExtendedAttributes(const std::string& path,
                                              const ExtendedAttributes& wanted) {
#ifdef __linux__
    const std::string item = WithoutTrailingSeparator(path);
    Result<HeldItem> held = Hold(*state_, item, true);
    if (!held.ok()) return held.status;
    const HeldItem& h = held.value;
    Result<ExtendedAttributes> now = Read(h, item);
    if (!now.ok()) return now.status;
    const unsigned kinds = wanted.kinds & now.value.kinds;
    const ExtendedAttributes want = wanted.Only(kinds), have = now.value.Only(kinds);
    Status failed;
    auto pass = [&](unsigned only) {
        for (const auto& [name, value] : have.items) {
            if (!(ExtendedAttributeKind(name, true) & only) || !failed.ok()) continue;
            const bool kept = std::any_of(want.items.begin(), want.items.end(),
                                          [&](const auto& w) { return w.first == name; });
            if (!kept && Remove(h, name) != 0 && errno != ENODATA)
                failed = Status::FromErrno(errno, item);
        }
        for (const auto& [name, value] : want.items) {
            if (!(ExtendedAttributeKind(name, true) & only) || !failed.ok()) continue;
            const bool same = std::find(have.items.begin(), have.items.end(),
                                        std::pair{name, value}) != have.items.end();
            if (!same && Set(h, name, value) != 0) failed = Status::FromErrno(errno, item);
        }
    };
    const bool lendWrite = !(h.mode & S_IWUSR) && (h.owner == ::geteuid() || ::geteuid() == 0);
    if (lendWrite && Chmod(h, h.mode | S_IWUSR) != 0) return Status::FromErrno(errno, item);
    pass(ExtendedAttributes::kUser | ExtendedAttributes::kPrivileged);
    if (lendWrite && Chmod(h, h.mode) != 0 && failed.ok()) failed = Status::FromErrno(errno, item);
    pass(ExtendedAttributes::kAccessLists);
    return failed;
#else
    (void)path, (void)wanted;
    return Status::Ok();
#endif
}

}  // namespace twinmere
