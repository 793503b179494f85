// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which source item a target item is, when the target's file system says so
// and not the bytes of the names. On a case-blind target (a FAT stick, an
// exFAT disk, an SMB share) "photo.jpg" is the file a copy of "Photo.JPG"
// lands on: compared byte for byte, the pair would be planned as a New File
// that replaces it and a Delete File that then removes the fresh copy.

#include <string>
#include <vector>

#include "engine/file_system.h"

namespace twinmere {

// A source name the comparison leaves alone, and why.
struct NameLeftAlone {
    std::string name;
    std::string reason;
};

// A target item that answers to a source name spelt otherwise.
struct Respelled {
    std::string name;      // the source's spelling, which the listing gives it now
    std::string onTarget;  // its own spelling on the target
};

struct NameMatch {
    std::vector<NameLeftAlone> leftAlone;
    std::vector<Respelled> respelled;
};

// Makes a folder pair's listings compare by the target's rules: when the
// target folder is case-blind, a target item whose name is one with a source
// item's by those rules takes the source's spelling (its path still reaches
// it there), so the comparison pairs them as namesakes. Source names that
// the target cannot hold, and all but one of the source names that are one
// name there, are taken out of the source listing and returned: a copy of
// them would fail or land on another item. A target item under a name the
// target cannot take (written by another system) is taken out of the target
// listing too, so it is neither deleted nor replaced. The one kept is the one the
// target already holds under that very spelling, else the first in byte
// order. Each target item given the source's spelling is returned too, so
// the plan can give it that spelling on the disk. Does nothing on a target
// that tells case apart.
NameMatch MatchNamesAsTargetSees(FolderListing& source, FolderListing& target);

}  // namespace twinmere
