// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every disk access of the engine goes through this interface, so the engine
// runs the same under the windows, the command line and the tests, and a test
// can wrap the real one to make an operation fail.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/disk_items.h"
#include "engine/open_folder.h"
#include "engine/status.h"

namespace twinmere {

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // True when a folder, or a link to one, stands at path; a trailing
    // separator is allowed. Used on the folders a user names (profiles, the
    // backup folder), which count as given even when they are links; beneath
    // an open root a link is never followed. Never fails.
    virtual bool FolderExists(const std::string& path) = 0;
    // True when a regular file or a link stands at path. Never fails.
    bool FileExists(const std::string& path) {
        Result<ItemState> st = StateOf(path);
        return st.ok() &&
               (st.value.kind == ItemState::Kind::File || st.value.kind == ItemState::Kind::Link);
    }
    // True when anything at all stands at path (a dangling link included).
    bool PathExists(const std::string& path) {
        Result<ItemState> st = StateOf(path);
        return st.ok() && st.value.kind != ItemState::Kind::None;
    }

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
    // removed. Written once for every platform (DeleteTree), over the folders
    // below; a wrapper may still stand in for it whole.
    virtual Status DeleteFolder(const std::string& path, const DeleteTerms& terms);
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

    // The folder at path held open (links in path followed as for
    // ListFolder), to walk what it holds.
    virtual Result<std::unique_ptr<OpenFolder>> OpenToWalk(const std::string& path) = 0;
    // The folder holding the item at path, held open to change that item:
    // refused for a root itself and, while roots are open, beneath none.
    virtual Result<ItemHolder> OpenHolder(const std::string& path) = 0;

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

    // File systems stamp changes from a clock of their own, which lags the
    // precise one by up to a tick or two. ChangesCountFromNow gives a moment
    // that every change made before the call is stamped earlier than; once
    // AwaitChangeStamp has returned for it (a tick or two later at most),
    // every change made from then on is stamped at that moment or later.
    virtual ChangeStamp ChangesCountFromNow() = 0;
    virtual void AwaitChangeStamp(const ChangeStamp& moment) = 0;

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
    // Keeps the folder at path open until ReleaseFolders, so that what is
    // done to the items right in it reaches it without opening it again (a
    // request to the server where a share opens folders there, as SMB does;
    // sshfs opens them without asking): a run holds the
    // folder of each entry's item while it carries the entry out. Held, it
    // is reached as it was when held, as within any one operation. Does
    // nothing where nothing is gained, or when it cannot be opened (what is
    // done there then fails by itself).
    virtual void HoldFolder(const std::string& folder) { (void)folder; }
    virtual void ReleaseFolders() {}
    // Where warnings go: a copy whose permissions, times, owner, extended
    // attributes or access lists could not be set keeps its data, and each
    // path and kind is told once.
    virtual void SetWarningSink(WarningSink sink) = 0;
};

}  // namespace twinmere
