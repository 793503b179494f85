// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a plan and its run leave out of one folder pair: the items the user's
// exclude patterns match, by their path relative to the pair's folders, and
// folders named by their path (the backup folder's place), each with
// everything in it. An item left out is neither copied, overwritten nor
// deleted on either side, and a folder holding one is never copied or
// deleted whole.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/file_system.h"
#include "model/exclude_patterns.h"
#include "model/plan.h"

namespace twinmere {

class PairExclusions {
public:
    PairExclusions() = default;
    // source and target end in a separator; folders are paths as the walk
    // spells them (no trailing separator).
    PairExclusions(std::shared_ptr<const ExcludePatterns> patterns, std::string source,
                   std::string target, std::vector<std::string> folders);

    // True when nothing is left out.
    bool empty() const { return !patterns_ && folders_.empty(); }
    // True when patterns are given, so that files can be left out too.
    bool HasPatterns() const { return patterns_ != nullptr; }
    const std::string& source() const { return source_; }
    const std::string& target() const { return target_; }
    const std::vector<std::string>& folders() const { return folders_; }

    // Whether the item at path (inside the source or the target folder) is left out.
    bool LeavesOut(const std::string& path, bool folder) const;
    // Whether a named folder lies inside the folder at path: it can be
    // answered from the paths alone.
    bool HoldsNamedFolder(const std::string& path) const;
    // False when nothing below the folder at path can be left out; true when
    // something might be, which only reading the folder can tell.
    bool MayLeaveOutBelow(const std::string& path) const;

private:
    // The path relative to the pair's folders, names joined by "/".
    std::string RelativeOf(std::string_view path) const;

    std::shared_ptr<const ExcludePatterns> patterns_;  // null when there are none
    std::string source_, target_;
    std::vector<std::string> folders_;
};

// The pair a plan entry belongs to: the first whose folders hold both its item
// and its destination (its item alone for a deletion); null when none does.
const PairExclusions* PairOf(const std::vector<PairExclusions>& pairs, const PlanEntry& entry);

// Whether anything below the folder at path is left out. Reads the folder's
// tree only where patterns may reach, and stops at the first item left out;
// fails when a folder on the way cannot be read.
Result<bool> HoldsLeftOut(FileSystem& fs, const PairExclusions& out, const std::string& folder);

// Makes destination a copy of the folder source without the items left out.
// A subfolder holding nothing left out is copied whole by the file system,
// with its permission bits and times; a folder that holds something left out
// is created empty, filled item by item, and then given the bits, times and
// attributes of its source. On failure a folder this call created is removed
// again.
// With `skipped`, an item that cannot be copied is left out, its failure
// added there, and the copy goes on (see FileSystem::CopyFolder).
Status CopyFolderLeavingOut(FileSystem& fs, const std::string& source,
                            const std::string& destination, const PairExclusions& out,
                            std::vector<Status>* skipped = nullptr);

// The bytes of every file below the folder at path, the items left out (when
// `out` is given) excepted. Links count with the size their file system
// reports for them.
Result<std::int64_t> FolderBytes(FileSystem& fs, const std::string& folder,
                                 const PairExclusions* out);

}  // namespace twinmere
