// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A folder held open by the file-system seam. The tree work written once
// above the seam (deleting a folder at any depth) walks through these, so
// each platform gives only the steps within one folder: whatever happens to
// the path that led to it, the folder stays the one opened, and an item in it
// is reached by its name alone, never through a link.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/disk_items.h"
#include "engine/status.h"

namespace twinmere {

class OpenFolder {
public:
    struct Entry {
        std::string name;
        bool folder = false;  // a real folder; anything else is removed as an item
    };
    // Which folder this is, and which mounted file system holds it: a walk
    // tells by it that it has met another mount, and that the folder it
    // climbs back to is the one it came down from.
    struct Identity {
        std::uint64_t device = 0;
        std::uint64_t item = 0;
        std::uint64_t mount = 0;  // tells bind mounts of one device apart, where known
        bool operator==(const Identity&) const = default;
        bool SameMount(const Identity& o) const { return device == o.device && mount == o.mount; }
    };

    virtual ~OpenFolder() = default;

    // The folder's path as failures name it.
    virtual const std::string& Shown() const = 0;
    virtual Identity Id() const = 0;
    // What it holds, in ascending byte order of names.
    virtual Result<std::vector<Entry>> Entries() = 0;
    // What stands at name in it, never followed (kind None, no failure,
    // when nothing does), with the moment its status last changed.
    virtual Result<ItemState> StateOf(const std::string& name) = 0;
    virtual Result<std::string> ReadLink(const std::string& name) = 0;
    // The folder at name in it. Fails NotFound when nothing is there, and
    // names the item when it is no folder (a link put there since is never
    // followed).
    virtual Result<std::unique_ptr<OpenFolder>> Enter(const std::string& name) = 0;
    // The folder that holds this one, to be named `shown`; the caller checks
    // it is the one it came down from.
    virtual Result<std::unique_ptr<OpenFolder>> Above(const std::string& shown) = 0;
    // Removes the file, link or special item at name, read-only or not.
    virtual Status Remove(const std::string& name) = 0;
    // Removes the folder at name when it holds nothing; fails NotEmpty else.
    virtual Status RemoveEmptyFolder(const std::string& name) = 0;
    // Lets its owner make and remove names in it (a read-only folder's items
    // could not be removed otherwise).
    virtual void LetOwnerChange() = 0;
};

// A folder held open, and the name of one item in it.
struct ItemHolder {
    std::unique_ptr<OpenFolder> folder;
    std::string name;
};

}  // namespace twinmere
