// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/case_rename.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "model/path_names.h"

namespace twinmere {

// Hashes the bytes of both names, each followed by a 0xff byte, so the split between them counts:
// "ab" to "c" and "a" to "bc" give different hashes, while the same pair always gives the same
// name.
std::string MidwayName(const std::string& from, const std::string& to) {
    std::uint64_t h = 1469598103934665603ULL;
    for (const std::string* name : {&from, &to}) {
        for (unsigned char c : *name)
            h = (h ^ c) * 1099511628211ULL;
        h = (h ^ 0xff) * 1099511628211ULL;
    }
    // Not the ".tmp" of the temporaries runs remove as their leftovers: the
    // item under this name is the user's own.
    char name[48];
    // Sixteen zero-padded hex digits make the name 31 characters, well inside the 48-byte buffer
    // with its terminator.
    std::snprintf(name, sizeof name, ".twinmere-%016" PRIx64 ".case", h);
    // The trailing separator is dropped first so that a folder given as "dir/" gets the midway
    // name beside it, in the folder holding it.
    return WithTrailingSeparator(ParentOf(WithoutTrailingSeparator(from))) + name;
}

Status RenameInCase(FileSystem& fs, const std::string& from, const std::string& to) {
    const std::string midway = MidwayName(from, to);
    // Nothing has moved yet, so the failure is reported at the item's own path.
    if (Status s = fs.MoveItem(from, midway); !s.ok()) return s.At(from);
    Status renamed = fs.MoveItem(midway, to);
    if (renamed.ok()) return renamed;
    renamed = renamed.At(to);
    // Only where both the second rename and the way back fail is the item left under the midway
    // name, and the detail tells the user where.
    if (Status back = fs.MoveItem(midway, from); !back.ok())
        renamed.detail = "it stands at " + midway + " now";
    return renamed;
}

Result<bool> ListedAsSpelt(FileSystem& fs, const std::string& path) {
    const std::string item = WithoutTrailingSeparator(path);
    const std::string name = GetFileName(item);
    // The parent is listed and names compared byte for byte, since asking the disk about the path
    // would match any spelling.
    Result<FolderListing> listing = fs.ListFolder(WithTrailingSeparator(ParentOf(item)));
    if (!listing.ok()) return {listing.status.At(ParentOf(item)), false};
    const FolderListing& l = listing.value;
    // A folder or a file of exactly this name counts.
    const bool listed = std::find(l.folders.begin(), l.folders.end(), name) != l.folders.end() ||
                        std::any_of(l.files.begin(), l.files.end(),
                                    [&](const FileItem& f) { return f.name == name; });
    return {Status::Ok(), listed};
}

}  // namespace twinmere
