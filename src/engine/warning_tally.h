// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a run warned of, told the way a user can read it: a backup of ten
// thousand files to a FAT stick meets "kept its data, but not its
// permissions" ten thousand times, for one reason, the stick's file system.
// The first of each kind is told with its path; the rest are counted.

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/file_system.h"

namespace twinmere {

class WarningTally {
public:
    // True for the first warning of its kind (its reason and what was not
    // kept), which is told as it is; the others are only counted.
    bool Add(const Status& warning);
    // The text of each first warning, in the order they came.
    const std::vector<std::string>& firsts() const { return firsts_; }
    // For each kind met more than once: "9999 more items kept their data,
    // but not their permissions (Function not implemented)".
    std::vector<std::string> MoreLines() const;
    bool empty() const { return firsts_.empty(); }

private:
    std::map<std::pair<std::string, std::string>, std::size_t> more_;
    std::vector<std::string> firsts_;
};

}  // namespace twinmere
