// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a plan entry weighs: the bytes it copies into the other tree and the
// bytes a run with backups saves into the backup folder first. A plan holds no
// sizes, so that building one costs no more than the comparison; they are
// looked up here when a summary or a progress line needs them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/exclusions.h"
#include "engine/file_system.h"
#include "model/plan.h"

namespace twinmere {

struct EntrySize {
    std::int64_t copy =
        0;  // New Folder: every file below it; New File, Overwrite File: the source file
    std::int64_t backup = 0;  // Delete Folder: every file below it; Delete File: the file;
                              // Overwrite File: the file replaced
    // The modification time of the item the entry copies or deletes, when it
    // is a file (whole seconds since the epoch).
    std::optional<std::int64_t> mtime;
};

// Looks sizes up through the file system: a file's by listing its folder
// (the last two listings kept: the entries of one folder stand together in
// each group of a plan, and an overwrite reads a folder on each side), a
// folder's by reading its tree.
// An item that is no longer there weighs nothing.
class EntrySizes {
public:
    explicit EntrySizes(FileSystem& fs) : fs_(fs) {}

    // `leftOut`: what the copy of a New Folder entry leaves out (null: nothing).
    EntrySize Of(const PlanEntry& entry, const PairExclusions* leftOut = nullptr);

private:
    std::optional<FileItem> File(const std::string& path);
    std::int64_t Folder(const std::string& path, const PairExclusions* leftOut);

    struct Listed {
        std::string folder;  // with its separator
        FolderListing listing;
    };
    const FolderListing& ListingOf(const std::string& folder);

    FileSystem& fs_;
    std::array<Listed, 2> kept_;  // the one used last first
};

// The figures of a plan, or of what a run did: per kind, the entries and
// their bytes to copy and to back up.
struct KindFigures {
    std::size_t entries = 0;
    std::int64_t copy = 0;
    std::int64_t backup = 0;
};

struct PlanFigures {
    std::array<KindFigures, kKindCount> kinds{};

    void Add(ActionKind kind, const EntrySize& size) {
        KindFigures& k = kinds[static_cast<std::size_t>(kind)];
        ++k.entries;
        k.copy += size.copy;
        k.backup += size.backup;
    }
    KindFigures Total() const {
        KindFigures total;
        for (const KindFigures& k : kinds) {
            total.entries += k.entries;
            total.copy += k.copy;
            total.backup += k.backup;
        }
        return total;
    }
};

}  // namespace twinmere
