// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the file-system seam tells of the items on a disk (listings, states,
// attributes, places) and what a copy or a deletion may touch there.

#include <compare>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace twinmere {

// An item's permission bits (the low twelve of its mode) and its owner.
struct Attributes {
    std::uint32_t mode = 0;
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
    bool operator==(const Attributes&) const = default;
};

// An item's extended attributes that a run brings over: user.* ones, its
// access lists (system.posix_acl_*) and, run as root, trusted.* and
// security.* ones; in name order. `kinds` says which of those its file
// system keeps, so that a side that cannot hold a kind is never compared
// by it.
struct ExtendedAttributes {
    enum Kind : unsigned { kUser = 1, kAccessLists = 2, kPrivileged = 4 };
    std::vector<std::pair<std::string, std::string>> items;  // name, value
    unsigned kinds = 0;
    // Those of the kinds in `kinds` alone.
    ExtendedAttributes Only(unsigned kinds) const;
};
// Which kind a name is of; 0 for names a run leaves alone.
unsigned ExtendedAttributeKind(std::string_view name, bool privileged);

struct FileItem {
    std::string name;
    std::int64_t mtime = 0;       // whole seconds since the epoch
    std::int64_t size = 0;        // bytes; for a link, whatever the file system reports
    bool link = false;            // a symbolic link; otherwise a regular file
    std::int32_t mtimeNanos = 0;  // past mtime, where the file system keeps them
    Attributes attributes = {};
};

// One folder read once: its real subfolders and its files (regular files and
// links, never followed), each list in ascending byte order of names. Pipes,
// sockets and devices are neither copied nor deleted: they are only named.
struct FolderListing {
    std::vector<std::string> folders;
    std::vector<FileItem> files;
    std::vector<std::string> specials;  // pipes, sockets and devices
    // The whole seconds between two times the folder's file system can keep:
    // 1, or 2 on FAT, which keeps modification times in two-second steps.
    std::int64_t timeStep = 1;
    // Reading it had to wait for the disk (false where the platform cannot
    // tell): the comparison reads with many threads at once when most do.
    bool fromDisk = false;
    // The folder lies on a file system whose every request goes to another
    // machine or program (NFS, SMB, FUSE), so listings wait however warm
    // its caches: the comparison reads it with many threads from the start.
    bool remote = false;
    // Its file system takes names that differ only in case for one name
    // (FAT, exFAT, SMB shares), as a probe of the folder found.
    bool caseBlind = false;
    // The folder's own attributes.
    Attributes attributes = {};
    // Its file system keeps each item's permission bits (FAT, exFAT, NTFS
    // through ntfs-3g and SMB shares show made-up ones), and whether this
    // run may set owners there (as root, on a local disk).
    bool keepsBits = true;
    bool keepsOwners = false;
    // A folder renamed there keeps what it holds (fusefat's lose it), so a
    // folder's spelling can be changed in place.
    bool renamesFolders = true;
};

// A moment as the file system stamps changes: seconds and nanoseconds since
// the epoch.
struct ChangeStamp {
    std::int64_t seconds = 0;
    std::int32_t nanos = 0;
    auto operator<=>(const ChangeStamp&) const = default;
};

// What stands at a path, looked at without following a link.
struct ItemState {
    enum class Kind { None, Folder, File, Link, Other };
    Kind kind = Kind::None;
    std::int64_t size = 0;
    std::int64_t mtime = 0;       // whole seconds since the epoch
    std::int64_t mtimeNanos = 0;  // and the nanoseconds past it
    std::uint64_t links = 1;      // names of a file (hard links); not part of what it is
    Attributes attributes = {};   // not part of what it is either
    ChangeStamp changed = {};     // when its status last changed (a write, a new name); nor this
    bool operator==(const ItemState& o) const {
        return kind == o.kind && size == o.size && mtime == o.mtime && mtimeNanos == o.mtimeNanos;
    }
};

// A folder's identity and place: its device and inode, the device and
// inode of each folder above it (nearest first, up to the root it was reached
// from), and its path from the root of the file system that holds it, as the
// mount table tells it (empty where the platform has no such table).
struct FolderPlace {
    using Id = std::pair<std::uint64_t, std::uint64_t>;  // (device, inode)
    Id id{};
    std::vector<Id> ancestors;
    std::string pathOnDevice;
};
// Whether two modification times tell of different content, where the
// coarser of the two file systems keeps times in steps of `step` seconds: a
// copy's time may have been rounded by up to one step either way.
inline bool TimesDiffer(std::int64_t a, std::int64_t b, std::int64_t step) {
    return (a > b ? a - b : b - a) >= step;
}
// Whether two times of files of one size tell only of a change of clocks:
// FAT keeps local times, so a stick written before daylight-saving time
// began or ended reads one hour off after it. Only on a side that keeps
// times in two-second steps (FAT) is that hour, give or take a step, taken
// for no change; elsewhere a time is kept as a count from the epoch.
inline bool OnlyAClockShift(std::int64_t a, std::int64_t b, std::int64_t step) {
    constexpr std::int64_t kHour = 3600;
    const std::int64_t apart = a > b ? a - b : b - a;
    return step == 2 && apart > kHour - step && apart < kHour + step;
}
// Whether a is earlier than b by at least one step.
inline bool IsEarlier(std::int64_t a, std::int64_t b, std::int64_t step) {
    return b - a >= step;
}

// What a copy may replace where it puts its item. A plan's New File and New
// Folder may replace nothing, its Overwrite File only the file the plan saw
// there: another program may have saved something at that name since. Any
// other item found there is left as it is and the copy fails with
// kChangedSincePlan. Without one (a backup's fresh name, an undo) a copy
// replaces whatever file stands there.
struct Replacing {
    ItemState state;         // kind None: nothing may stand there
    bool timesKnown = true;  // false: only the kind is checked
    // Whether `now` is the item this allows to be replaced.
    bool Allows(const ItemState& now) const {
        return now.kind == state.kind && (!timesKnown || now == state);
    }
};

// What a folder's deletion may remove. The plan saw the folder, not what
// it holds; another program may write into it until the deletion gets there.
struct DeleteTerms {
    // The folder's copy just made in the backup folder: an item goes only
    // when its copy there is alike (kind, size, time; a link's target).
    std::string savedCopy;
    // When the plan was made (seconds and nanoseconds since the epoch): an
    // item whose status changed at or after it (a new name, a write) stays.
    // 0: no such limit.
    std::int64_t unchangedSince = 0;
    std::int64_t unchangedSinceNanos = 0;
};

// Something a copy could not keep while its data was kept whole: the
// permission bits, the times, the extended attributes, the access lists or
// (run as root) the owner of path.
struct FsWarning {
    std::string path;
    std::string what;  // "permissions", "times", "owner", "extended attributes" or "ACLs"
    std::int32_t number = 0;
    std::string description;
};
using WarningSink = std::function<void(const FsWarning&)>;

}  // namespace twinmere
