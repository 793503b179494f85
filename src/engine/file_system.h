// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every disk access of the engine goes through this interface, so the engine
// runs the same under the windows, the command line and the tests, and a test
// can wrap the real one to make an operation fail.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace twinmere {

// The number of a Status for an item that is no longer what the plan saw
// (changed, appeared or gone since): it is left as it is, and a run goes on
// with the rest, since the change is not the user's mistake.
inline constexpr std::int32_t kChangedSincePlan = -2;

// What went wrong, in terms that mean the same on every platform: the
// engine decides by these, never by one platform's error numbers, while
// reports show the system's own number and message.
enum class Failure {
    None,
    NotFound,          // nothing at the path, or a folder on the way missing
    Exists,            // something already stands at the name
    NotAFolder,        // a folder was needed on the way
    NoSpace,           // the disk, or the user's quota on it, is full
    Access,            // the user may not read or write there
    Refused,           // the operation is not permitted there (EPERM)
    NotSupported,      // the file system has no such operation
    CrossDevice,       // the two paths lie on different file systems
    TooManyLinks,      // the file has as many names as its disk allows
    NameNotTaken,      // the disk takes no such name: bad characters, too long
    Busy,              // in use, or locked, by another program
    ChangedSincePlan,  // not what the plan saw (kChangedSincePlan)
    Other,
};

// The outcome of an operation: number 0, or the system error code, its
// message and, where known, the path of the item that failed and what
// happened there.
struct [[nodiscard]] Status {
    std::int32_t number = 0;
    std::string description;
    std::string path;
    std::string detail;  // e.g. "changed while it was copied"
    // What was being done, and on which side: "reading a source file",
    // "saving into the backup folder". Empty where the caller says it.
    std::string doing;

    bool ok() const { return number == 0; }
    // The kind of this failure, from the system's number.
    Failure failure() const;
    static Status Ok() { return {}; }
    static Status FromErrno(int error);
    static Status FromErrno(int error, std::string path);
    // The system's message for error, at path, with what happened there.
    static Status AtPath(int error, const std::string& path, const std::string& what);
    static Status Error(std::int32_t number, std::string description) {
        return Status{number, std::move(description), {}, {}, {}};
    }
    // `path` is not what the plan saw: how is "Changed", "Appeared" or "Gone".
    static Status ChangedSincePlan(const std::string& how, std::string path) {
        const std::string left = how == "Gone" ? "" : ", left as it is";
        return Status{
            kChangedSincePlan, how + " since the plan was made" + left, std::move(path), {}, {}};
    }
    bool changedSincePlan() const { return number == kChangedSincePlan; }
    // The same failure, naming `item` unless it already names a path.
    Status At(const std::string& item) const;
    // The same failure, saying what was being done unless it already says.
    Status Doing(const std::string& what) const;
    // "Permission denied: /data/photos/a.jpg" (and the detail after it), or
    // the description alone when no path is known.
    std::string Describe() const;
    // One line for a terminal, what was done first and the reason last:
    // "reading a source file: /data/photos/a.jpg: Permission denied".
    std::string Line() const;
};

template <class T>
struct [[nodiscard]] Result {
    Status status;
    T value{};
    bool ok() const { return status.ok(); }
};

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

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // True when a folder, or a link to one, stands at path; a trailing
    // separator is allowed. Used on the folders a user names (profiles, the
    // backup folder), which count as given even when they are links; beneath
    // an open root a link is never followed. Never fails.
    virtual bool FolderExists(const std::string& path) = 0;
    // True when a regular file or a link stands at path. Never fails.
    virtual bool FileExists(const std::string& path) = 0;
    // True when anything at all stands at path (a dangling link included).
    virtual bool PathExists(const std::string& path) = 0;

    // Must be safe to call from many threads at once: the comparison reads
    // folders ahead of its walk on a pool of threads. A wrapper keeps its
    // state behind a lock.
    // Every item is listed whatever its name, except the temporaries that a
    // run no longer running left behind (see OpenRoots).
    virtual Result<FolderListing> ListFolder(const std::string& path) = 0;

    // Makes destination a full copy of the folder source, at any depth. A new
    // folder is built under one temporary name beside it and renamed into
    // place whole; an existing one is completed in place, its files replaced
    // through a temporary and a rename, unless `replacing` says that nothing
    // may stand there. Links are copied as links. A failure names the item
    // that failed: the source item when reading it failed, else the item of
    // the copy (never a temporary's name).
    // With `skipped`, an item inside that cannot be copied (a file, or a
    // folder that cannot be read) is left out, its failure added there, and
    // the copy goes on with the rest; the folder is then put in place with
    // all that could be copied. Without it the first such failure ends the
    // copy and nothing of a new folder is left.
    virtual Status CopyFolder(const std::string& source, const std::string& destination,
                              const Replacing* replacing, std::vector<Status>* skipped) = 0;
    Status CopyFolder(const std::string& source, const std::string& destination,
                      const Replacing* replacing) {
        return CopyFolder(source, destination, replacing, nullptr);
    }
    Status CopyFolder(const std::string& source, const std::string& destination) {
        return CopyFolder(source, destination, nullptr, nullptr);
    }
    // Copies a file or link to destination, a full path or an existing folder
    // ending in a separator. Keeps the modification time and permission bits
    // (and, run as root, the owner); an existing file is replaced only once
    // the new copy is whole. A source that keeps changing while it is copied
    // fails the copy rather than stamp its time on other content. With
    // `replacing`, what stands at the destination is looked at just before the
    // copy takes its place, and whatever is displaced is checked once more.
    // A failure names the source when reading it failed, else destination.
    virtual Status CopyFile(const std::string& source, const std::string& destination,
                            const Replacing* replacing) = 0;
    Status CopyFile(const std::string& source, const std::string& destination) {
        return CopyFile(source, destination, nullptr);
    }
    // Gives the folder at destination, made new and filled item by item,
    // what a whole copy of the folder at source (CopyFolder) has of it: the
    // permission bits, times, extended attributes and access lists, and (run
    // as root) the owner. Called once it is full, since filling it moves its
    // times and a read-only folder could not be filled. What the file system
    // cannot keep is told through the warning sink.
    virtual Status KeepFolderMetadata(const std::string& source,
                                      const std::string& destination) = 0;
    // Removes the folder and everything in it, at any depth, read-only items
    // included; a link inside is removed, never followed. Fails on a link at
    // path itself. Never enters another file system mounted inside: that
    // folder and those above it stay. `terms` narrow what goes (see
    // DeleteTerms), so that what appeared or changed since stays; whatever
    // stays is named in a kChangedSincePlan failure, after all the rest is
    // removed.
    virtual Status DeleteFolder(const std::string& path, const DeleteTerms& terms) = 0;
    Status DeleteFolder(const std::string& path) { return DeleteFolder(path, {}); }
    // Removes the file or link, also when it is read-only; nothing else.
    virtual Status DeleteFile(const std::string& path) = 0;
    // Creates the folder with any missing parents; returns the created folder's path.
    virtual Result<std::string> CreateFolder(const std::string& path) = 0;
    // The absolute path with links resolved as far as the path exists.
    virtual Result<std::string> CanonicalPath(const std::string& path) = 0;
    // Where the folder at path really lies (links in path followed), so that
    // two paths can be told to name one folder, or one inside the other, even
    // through bind mounts or a file system mounted twice.
    virtual Result<FolderPlace> FolderPlaceOf(const std::string& folder) = 0;

    // The text a link holds (the path it points to), never followed. Fails
    // when nothing stands at path or it is not a link.
    virtual Result<std::string> ReadLink(const std::string& path) = 0;
    // Whether two regular files hold the same bytes: reads both from the
    // start and stops at the first difference (a shorter file differs).
    // Links are not followed; a failure to open or read either is an error.
    virtual Result<bool> SameContent(const std::string& a, const std::string& b) = 0;

    // What stands at path (kind None, and no failure, when nothing does).
    virtual Result<ItemState> StateOf(const std::string& path) = 0;
    // Moves a file, link or folder to `to` in one rename, never replacing
    // anything there (EEXIST). Fails with EXDEV when the two places lie on
    // different file systems, or for a folder where renaming one does not
    // keep what it holds (fusefat); the caller then copies.
    virtual Status MoveItem(const std::string& from, const std::string& to) = 0;
    // Gives the file at `existing` a second name `link` (a hard link), so the
    // one content stands at both until one is removed. Fails (EXDEV, EPERM,
    // ENOTSUP) where the file system has no such links.
    virtual Status HardLink(const std::string& existing, const std::string& link) = 0;
    // Gives the file or folder at path (never a link, never followed) the
    // permission bits of `wanted` and, run as root, its owner too when
    // `owner` is set.
    virtual Status SetAttributes(const std::string& path, const Attributes& wanted, bool owner) = 0;
    // The extended attributes of the file or folder at path (never a link,
    // never followed); none, with no kinds, where its file system keeps none.
    virtual Result<ExtendedAttributes> ExtendedAttributesOf(const std::string& path) = 0;
    // Gives the file or folder at path the attributes of `wanted`: those of
    // its kinds it lacks or holds with other values are set, and those of its
    // kinds not wanted are removed. Attributes of other kinds stay.
    virtual Status SetExtendedAttributes(const std::string& path,
                                         const ExtendedAttributes& wanted) = 0;
    // Sets a folder's modification time, the link-free way.
    virtual Status SetFolderTime(const std::string& folder, std::int64_t mtime,
                                 std::int64_t mtimeNanos) = 0;

    // Opens the folders a plan build or a run works in, each as the user
    // named it (links in these paths are followed), and keeps them open until
    // CloseRoots. While they are open, every path beneath one of them is
    // resolved from the opened folder one component at a time, and an
    // operation meeting a link or leaving the tree on the way fails with a
    // Status naming the path; a write or removal beneath no root is refused.
    // A root that does not exist yet (or is no folder) is left unopened, so
    // nothing beneath it is found; CreateFolder opens it when it makes it.
    // Temporaries that runs no longer running left beneath the roots are
    // found here, hidden from listings, and removed by RemoveLeftovers.
    // Fails, opening none, when an existing folder cannot be opened.
    virtual Status OpenRoots(const std::vector<std::string>& roots) = 0;
    // Closes the roots, releasing their locks. Without open roots every
    // operation works on the plain path.
    virtual void CloseRoots() = 0;
    // Takes an exclusive advisory lock on the open root (on the folder
    // itself: nothing is written into it), held until CloseRoots or the
    // process ends. Fails at once, naming the folder, when another process
    // holds it, unless wait is set; then it waits for it.
    virtual Status LockRoot(const std::string& root, bool wait) = 0;
    // Removes the temporaries that runs no longer running left beneath the
    // open roots (those OpenRoots hides, and any found since). A run calls it
    // once it holds its locks; a plan build never does, so it changes nothing.
    virtual Status RemoveLeftovers() = 0;
    // Where warnings go: a copy whose permissions, times, owner, extended
    // attributes or access lists could not be set keeps its data, and each
    // path and kind is told once.
    virtual void SetWarningSink(WarningSink sink) = 0;
};

}  // namespace twinmere
