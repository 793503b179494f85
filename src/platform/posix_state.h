// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The insides of PosixFileSystem that its operations and its roots share:
// the open roots, where a path lies among them, and the place an operation
// acts on.

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/beneath.h"
#include "platform/posix_file_system.h"
#include "platform/temporary_register.h"
#include "platform/tree_ops.h"
#include "platform/unique_fd.h"

namespace twinmere {

// Whether every request on the file system of the open item fd waits on a
// server: another machine (NFS, SMB) or a program of this one (FUSE).
bool ServedRemotely(int fd);

// A folder a plan build or a run works in, opened as the user named it.
struct Root {
    std::string path;  // without a trailing separator
    Fd fd;             // not open while the folder does not exist yet
    Identity id;
    bool locked = false;
};

struct PosixFileSystem::State {
    explicit State(TreeHooks hooks) : copier(temporaries, warnings, std::move(hooks)) {}

    std::vector<Root> roots;
    // A shared lock on each folder above a locked root, so that another run
    // can lock neither a folder above this run's folders nor one below them.
    std::vector<std::pair<Identity, Fd>> aboveLocks;
    bool rootsOpen = false;
    Walk walk = Walk::Kernel;
    TemporaryRegister temporaries;
    WarningDesk warnings;
    Copier copier;
    std::set<std::pair<dev_t, ino_t>> hidden;  // temporaries of dead runs beneath the roots
    // A folder beneath a root kept open for the items right in it (see
    // HoldFolder), by its root and its path from there.
    struct Held {
        std::string root;  // the root's path
        std::string rel;
        Fd fd;
    };
    std::mutex heldMutex;  // guards held
    Held held;
    // A folder of its own for the items right in `rel` beneath `root` when
    // that is the held folder or the root itself (no request to the disk),
    // else a closed Fd.
    Fd HeldOrRoot(const Root& root, const std::string& rel);
    // What ListFolder tells of the file system a folder lies on, looked up
    // once per device.
    struct DeviceTraits {
        std::int64_t timeStep = 1;   // see FolderListing::timeStep
        bool remote = false;         // see FolderListing::remote
        bool caseBlind = false;      // by its type alone, where no probe can tell
        bool keepsBits = true;       // see FolderListing::keepsBits
        bool keepsOwners = false;    // see FolderListing::keepsOwners
        bool renamesFolders = true;  // see FolderListing::renamesFolders
    };
    std::mutex devicesMutex;  // guards devices and caseBlind
    std::map<dev_t, DeviceTraits> devices;
    std::map<dev_t, bool> caseBlind;  // as a probe found it, per file system

    struct Located {
        Root* root;
        std::string rel;
    };
    // The open root holding path (the innermost, should two hold it), and the rest of the path.
    std::optional<Located> Locate(const std::string& path);
    // The traits of the file system holding the open folder fd (on device dev).
    DeviceTraits TraitsOf(int fd, dev_t dev);
    // Whether the file system holding the open folder fd (on device dev)
    // takes names differing only in case for one, by looking up one of the
    // listed names in another case, else the folder's own name (ownName) in
    // the folder above; where neither can be tried, `byType`.
    bool CaseBlindOf(int fd, dev_t dev, const FolderListing& listing, const std::string& ownName,
                     bool byType);
};

namespace posix {

// Where an operation acts: the folder holding the item, opened, and the item's name in it.
struct Place {
    Fd folder;
    std::string name;
};

// The refusal of a write or removal beneath no open root.
Status Outside(const std::string& path);
// The open folder at path: from its root when beneath one, else opened as named.
Result<Fd> OpenFolderAt(PosixFileSystem::State& state, const std::string& path);
// Beneath an open root the folder is reached from the root, refusing links;
// elsewhere it is opened by its path as named. Writing beneath no root, or
// to a root as a whole, is refused while roots are open.
Result<Place> PlaceOf(PosixFileSystem::State& state, const std::string& path, bool writing);
// lstat through the place: the item itself, never what a link names.
bool StatItem(PosixFileSystem::State& state, const std::string& path, struct stat& st);
// Removes whatever stands at path beneath an open root, a whole folder included.
Status RemoveItem(PosixFileSystem::State& state, const std::string& path);
// The identity of the item a journal recorded, when it still stands at its
// place beneath an open root: the item itself, or for a pending record an
// item under that random name in the folder recorded.
std::optional<Identity> StillRecorded(PosixFileSystem::State& state, const Leftover& l);

}  // namespace posix
}  // namespace twinmere
