// SPDX-License-Identifier: GPL-3.0-or-later
// Where a path lies among the open roots, and the place an operation acts on.

#include "platform/posix_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#ifdef __linux__
#include <sys/statfs.h>
#endif
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <sstream>

#include "model/path_names.h"
#include "platform/tree_support.h"

namespace twinmere {

namespace {

// The type of the file system a device holds, as /proc/self/mountinfo names it.
std::string MountType(dev_t dev) {
    std::ifstream in("/proc/self/mountinfo");
    const std::string wanted = std::to_string(major(dev)) + ":" + std::to_string(minor(dev));
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string id, parent, numbers;
        fields >> id >> parent >> numbers;
        if (numbers != wanted) continue;
        std::size_t dash = line.find(" - ");
        if (dash == std::string::npos) return {};
        std::istringstream rest(line.substr(dash + 3));
        std::string type;
        rest >> type;
        return type;
    }
    return {};
}

#ifdef __linux__
// File system types as statfs(2) numbers them; the kernel's headers lack some.
constexpr std::uint32_t kMsdos = 0x4d44, kExfat = 0x2011BAB0, kFuse = 0x65735546, kNfs = 0x6969,
                        kSmb = 0x517B, kSmb2 = 0xFE534D42, kCifs = 0xFF534D42;

// FAT keeps modification times in two-second steps, whether the kernel or a
// FUSE program (fusefat) serves it. `fuseType` is the mount's type for FUSE.
std::int64_t TimeStepOfType(std::uint32_t magic, const std::string& fuseType) {
    static const std::set<std::string> fat = {"fuse.fusefat", "fuse.vfat", "fuse.msdos",
                                              "fuse.fat"};
    return magic == kMsdos || fat.count(fuseType) ? 2 : 1;
}

// Whether every request to the file system goes to a server: another
// machine (NFS, SMB) or a program of this one (FUSE: sshfs, rclone...).
bool IsRemoteType(std::uint32_t magic) {
    for (std::uint32_t remote : {kFuse, kNfs, kSmb, kSmb2, kCifs})
        if (magic == remote) return true;
    return false;
}

// Types known to rename a folder without what it holds: fusefat keeps the
// folder's new entry and drops its contents. (Runs find it out with a probe
// too, but a plan, which writes nothing, cannot probe.)
bool LosesRenamedFolders(const std::string& fuseType) {
    return fuseType == "fuse.fusefat";
}

// Types whose every folder is case-blind, for a folder that has no name to try.
bool CaseBlindType(std::uint32_t magic, const std::string& fuseType) {
    static const std::set<std::string> blind = {"fuse.fusefat", "fuse.vfat",  "fuse.msdos",
                                                "fuse.fat",     "fuse.exfat", "fuseblk.exfat"};
    for (std::uint32_t type : {kMsdos, kExfat, kCifs, kSmb2, kSmb})
        if (magic == type) return true;
    return blind.count(fuseType) > 0;
}

// Types that show every item with the same made-up permission bits and
// owner, from the mount's options, and take a change of them without
// keeping it: FAT and exFAT, NTFS through ntfs-3g (a FUSE block device
// mount) unless mounted with its own permissions, and SMB shares. Setting
// bits there would be planned again by every run.
bool ShowsMadeUpBits(std::uint32_t magic, const std::string& fuseType) {
    static const std::set<std::string> madeUp = {
        "fuse.fusefat",  "fuse.vfat", "fuse.msdos",   "fuse.fat",        "fuse.exfat",
        "fuseblk.exfat", "fuseblk",   "fuse.ntfs-3g", "fuseblk.ntfs-3g", "fuse.ntfs"};
    for (std::uint32_t type : {kMsdos, kExfat, kCifs, kSmb2, kSmb})
        if (magic == type) return true;
    return madeUp.count(fuseType) > 0;
}
#endif

}  // namespace

std::optional<PosixFileSystem::State::Located> PosixFileSystem::State::Locate(
    const std::string& path) {
    Root* best = nullptr;
    for (Root& r : roots)
        if (IsSameOrInside(path, r.path) && (!best || r.path.size() > best->path.size())) best = &r;
    if (!best) return std::nullopt;
    const std::string p = WithoutTrailingSeparator(path);
    std::size_t skip = best->path.size();
    while (skip < p.size() && IsSeparator(p[skip]))
        ++skip;
    return Located{best, p.substr(std::min(skip, p.size()))};
}

// A duplicate, which shares the reading position of what it duplicates: a
// place's folder is only ever named in *at calls, never listed through.
Fd PosixFileSystem::State::HeldOrRoot(const Root& root, const std::string& rel) {
    if (rel.empty()) return Fd(::fcntl(root.fd.get(), F_DUPFD_CLOEXEC, 0));
    std::lock_guard<std::mutex> lock(heldMutex);
    if (!held.fd.ok() || held.rel != rel || held.root != root.path) return Fd();
    return Fd(::fcntl(held.fd.get(), F_DUPFD_CLOEXEC, 0));
}

bool ServedRemotely(int fd) {
#ifdef __linux__
    struct statfs sf;
    return ::fstatfs(fd, &sf) == 0 && IsRemoteType(static_cast<std::uint32_t>(sf.f_type));
#else
    (void)fd;
    return false;
#endif
}

PosixFileSystem::State::DeviceTraits PosixFileSystem::State::TraitsOf(int fd, dev_t dev) {
    std::lock_guard<std::mutex> lock(devicesMutex);
    auto it = devices.find(dev);
    if (it != devices.end()) return it->second;
    DeviceTraits traits;
#ifdef __linux__
    struct statfs sf;
    if (::fstatfs(fd, &sf) == 0) {
        const auto magic = static_cast<std::uint32_t>(sf.f_type);
        const std::string fuseType = magic == kFuse ? MountType(dev) : std::string();
        traits.timeStep = TimeStepOfType(magic, fuseType);
        traits.remote = IsRemoteType(magic);
        traits.caseBlind = CaseBlindType(magic, fuseType);
        traits.keepsBits = !ShowsMadeUpBits(magic, fuseType);
        traits.keepsOwners = traits.keepsBits && !traits.remote && ::geteuid() == 0;
        traits.renamesFolders = !LosesRenamedFolders(fuseType);
    }
#else
    (void)fd;
    (void)dev;
#endif
    devices[dev] = traits;
    return traits;
}

namespace {

std::string InOtherCase(std::string name) {
    for (char& c : name)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return name;
}

// A listed name with its letters in the other case that is not listed
// itself, or empty.
std::string OtherCaseOfAName(const FolderListing& listing) {
    auto listed = [&](const std::string& name) {
        auto file = std::lower_bound(
            listing.files.begin(), listing.files.end(), name,
            [](const FileItem& item, const std::string& n) { return item.name < n; });
        return (file != listing.files.end() && file->name == name) ||
               std::binary_search(listing.folders.begin(), listing.folders.end(), name);
    };
    auto tryName = [&](const std::string& name) {
        std::string other = InOtherCase(name);
        return other != name && !listed(other) ? other : std::string();
    };
    for (const std::string& name : listing.folders)
        if (std::string other = tryName(name); !other.empty()) return other;
    for (const FileItem& file : listing.files)
        if (std::string other = tryName(file.name); !other.empty()) return other;
    return {};
}

// For a folder that lists no name to try: its own name in the other case,
// looked up in the folder above when that is on the same file system.
// Whether that folder lists the name so spelled settles what the lookup
// found: on a case-blind disk even the item numbers differ by spelling.
std::optional<bool> ProbeByOwnName(int fd, dev_t dev, const std::string& ownName) {
    const std::string other = InOtherCase(ownName);
    if (ownName.empty() || other == ownName) return std::nullopt;
    Fd above(::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st;
    if (!above.ok() || ::fstat(above.get(), &st) != 0 || st.st_dev != dev) return std::nullopt;
    if (::fstatat(above.get(), other.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? std::optional<bool>(false) : std::nullopt;
    DIR* names = ::fdopendir(above.release());
    if (!names) return std::nullopt;
    bool listed = false;
    while (const dirent* e = ::readdir(names))
        listed = listed || other == e->d_name;
    ::closedir(names);
    return !listed;
}

}  // namespace

bool PosixFileSystem::State::CaseBlindOf(int fd, dev_t dev, const FolderListing& listing,
                                         const std::string& ownName, bool byType) {
    std::lock_guard<std::mutex> lock(devicesMutex);
    auto it = caseBlind.find(dev);
    if (it != caseBlind.end()) return it->second;
    const std::string other = OtherCaseOfAName(listing);
    if (!other.empty()) {
        struct stat st;
        if (::fstatat(fd, other.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            return caseBlind[dev] = true;
        if (errno == ENOENT) return caseBlind[dev] = false;
    } else if (std::optional<bool> blind = ProbeByOwnName(fd, dev, ownName)) {
        return caseBlind[dev] = *blind;
    }
    return byType;
}

namespace posix {

using tree::Errno;

Status Outside(const std::string& path) {
    return Status::AtPath(EACCES, path,
                          "lies outside the folders this run works in; it was left alone");
}

Result<Fd> OpenFolderAt(PosixFileSystem::State& state, const std::string& path) {
    if (state.rootsOpen) {
        if (auto at = state.Locate(path)) {
            if (!at->root->fd.ok()) return {Status::FromErrno(ENOENT), Fd()};
            return OpenFolderBeneath(at->root->fd.get(), at->rel, state.walk,
                                     WithoutTrailingSeparator(path));
        }
    }
    Fd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.ok()) return {Errno(), Fd()};
    return {Status::Ok(), std::move(fd)};
}

Result<Place> PlaceOf(PosixFileSystem::State& state, const std::string& path, bool writing) {
    const std::string p = WithoutTrailingSeparator(path);
    if (p.empty()) return {Status::FromErrno(ENOENT), {}};
    if (state.rootsOpen) {
        std::optional<PosixFileSystem::State::Located> at = state.Locate(p);
        if (!at && writing) return {Outside(p), {}};
        if (at && at->rel.empty() && writing)
            return {Status::AtPath(EPERM, p,
                                   "is a folder this run works in as a whole; it was left alone"),
                    {}};
        if (at && !at->rel.empty()) {
            if (!at->root->fd.ok()) return {Status::FromErrno(ENOENT), {}};
            const std::size_t cut = at->rel.find_last_of('/');
            const std::string above = cut == std::string::npos ? "" : at->rel.substr(0, cut);
            std::string name = cut == std::string::npos ? at->rel : at->rel.substr(cut + 1);
            if (name == "." || name == "..")
                return {Status::AtPath(EXDEV, p, "leads out of the folder it lies in"), {}};
            if (Fd held = state.HeldOrRoot(*at->root, above); held.ok())
                return {Status::Ok(), Place{std::move(held), std::move(name)}};
            Result<Fd> folder =
                OpenFolderBeneath(at->root->fd.get(), above, state.walk, FolderHolding(p));
            if (!folder.ok()) return {folder.status, {}};
            return {Status::Ok(), Place{std::move(folder.value), std::move(name)}};
        }
    }
    Fd folder(::open(FolderHolding(p).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.ok()) return {Errno(), {}};
    return {Status::Ok(), Place{std::move(folder), GetFileName(p)}};
}

bool StatItem(PosixFileSystem::State& state, const std::string& path, struct stat& st) {
    if (path.empty()) return false;
    Result<Place> place = PlaceOf(state, path, false);
    return place.ok() && ::fstatat(place.value.folder.get(), place.value.name.c_str(), &st,
                                   AT_SYMLINK_NOFOLLOW) == 0;
}

Status RemoveItem(PosixFileSystem::State& state, const std::string& path) {
    Result<Place> place = PlaceOf(state, path, true);
    if (!place.ok()) return place.status;
    const int folder = place.value.folder.get();
    const std::string& name = place.value.name;
    struct stat st;
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Errno();
    if (S_ISDIR(st.st_mode)) return state.copier.DeleteTree(folder, name, path);
    return ::unlinkat(folder, name.c_str(), 0) == 0 ? Status::Ok() : Errno();
}

namespace {

// A share mounted again numbers its items afresh (sshfs has no numbers of
// the server's to give, and exfat-fuse counts anew on every mount): a
// connection lost mid-run and mounted again leaves no temporary of the run
// with the number it was recorded under. There, and only there, a file or
// folder the run made, at the very place recorded under the random name the
// run gave it, is taken for the temporary it was: no other program chooses
// that name. A user's file displaced under such a name is known by its
// number alone: what stands there may be what another program saved.
bool NumbersAfresh(PosixFileSystem::State& state, int folderFd, const struct stat& item,
                   const Leftover& l, const std::string& name) {
    return !l.displaced && (S_ISREG(item.st_mode) || S_ISDIR(item.st_mode)) &&
           IsTemporaryName(name) && state.TraitsOf(folderFd, item.st_dev).remote;
}

}  // namespace

std::optional<Identity> StillRecorded(PosixFileSystem::State& state, const Leftover& l) {
    auto at = state.Locate(l.path);
    if (!at || at->rel.empty() || !at->root->fd.ok()) return std::nullopt;
    Result<Place> place = PlaceOf(state, l.path, false);
    struct stat item, folder;
    if (!place.ok() || ::fstatat(place.value.folder.get(), place.value.name.c_str(), &item,
                                 AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    const bool numbered = Identity::Of(item) == l.id ||
                          (l.pending && ::fstat(place.value.folder.get(), &folder) == 0 &&
                           Identity::Of(folder) == l.id);
    if (!numbered && !NumbersAfresh(state, place.value.folder.get(), item, l, place.value.name))
        return std::nullopt;
    return Identity::Of(item);
}

}  // namespace posix
}  // namespace twinmere
