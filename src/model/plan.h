// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The plan: the ordered checklist of actions that comparison builds, the
// preview shows and execution carries out. Entries are grouped by kind in the
// order Rename, New Folder, Delete Folder, New File, Delete File, Overwrite
// File, Update Attributes; each new entry goes to the head of its group.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace twinmere {

enum class ActionKind : std::uint8_t {
    // A target item whose name a case-blind disk takes for its source
    // namesake's, spelt otherwise ("photo.jpg" for "Photo.JPG"): it is given
    // the source's spelling. First, so that every later entry finds its
    // item under the name it will keep.
    Rename = 0,
    NewFolder = 1,
    DeleteFolder = 2,
    NewFile = 3,
    DeleteFile = 4,
    OverwriteFile = 5,
    // An item alike on both sides but for its permission bits or owner: they
    // are brought over without copying its data. Last, so that a folder gets
    // its bits once everything inside it is done.
    UpdateAttributes = 6,
};
inline constexpr std::size_t kKindCount = 7;

std::string_view KindName(ActionKind kind);  // "New Folder", ...

// What the comparison saw of an item the entry will delete or replace, so
// the run can tell whether it is still that item when it gets there: other
// programs go on writing between the plan and the act.
struct SeenItem {
    enum class Kind : std::uint8_t { Unknown, Folder, File, Link };
    Kind kind = Kind::Unknown;  // Unknown: nothing recorded, only the kind is checked
    // A file's or link's modification time, in seconds since the epoch and
    // nanoseconds past them. For a folder: when the plan began to be made,
    // since what a folder holds is not listed in the plan (0: not known).
    std::int32_t mtimeNanos = 0;
    std::int64_t mtime = 0;
    std::int64_t size = 0;
    bool operator==(const SeenItem&) const = default;
};

// One line of the plan. Execution acts on kind, from and to; the text is
// derived from them and only ever shown or logged.
struct PlanEntry {
    ActionKind kind = ActionKind::NewFolder;
    std::string from;  // the item to copy, delete or rename
    std::string to;    // the destination, or the new name; empty for deletions
    bool ticked = false;
    // For Delete Folder and Delete File the item deleted, for Overwrite File
    // the file replaced, for Update Attributes and Rename the item changed;
    // Unknown for the other kinds.
    SeenItem seen = {};
};

// The entry's text: "|New File|      |<from>| => |<to>|" and the like.
std::string EntryText(ActionKind kind, std::string_view from, std::string_view to);
inline std::string EntryText(const PlanEntry& e) {
    return EntryText(e.kind, e.from, e.to);
}

// Entries are kept compactly: each path is stored once, as bytes in large
// shared blocks, and an entry is a 16-byte record pointing into them, so a
// plan of a million entries costs little more than the text of its paths.
class Plan {
public:
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // The entry at a 0-based plan position, as a copy.
    PlanEntry at(std::size_t position) const;
    bool ticked(std::size_t position) const;  // without copying the entry's paths
    void SetTicked(std::size_t position, bool ticked);
    void TickAll();
    std::size_t TickedCount() const;

    // Where group `kind` begins: the number of entries of the groups before it.
    std::size_t GroupStart(ActionKind kind) const;

    // Inserts at a 0-based position, which must be the head of the entry's
    // group (throws std::logic_error otherwise). O(1): each group keeps its
    // entries oldest first and is read backwards.
    void InsertAt(std::size_t position, const PlanEntry& entry);
    void InsertAt(std::size_t position, ActionKind kind, std::string_view from, std::string_view to,
                  bool ticked = false, const SeenItem& seen = {});

    // An item of a source the plan leaves alone, with the reason: the
    // target cannot hold its name, or takes it for another item's name. The
    // user is told of it before anything runs, and the run ends naming it.
    struct LeftAlone {
        std::string path;
        std::string reason;
    };
    void LeaveAlone(std::string path, std::string reason) {
        leftAlone_.push_back({std::move(path), std::move(reason)});
    }
    const std::vector<LeftAlone>& leftAlone() const { return leftAlone_; }

    // A pipe, socket or device on either side: a run neither copies nor
    // deletes one, and says so once.
    void NoteSpecial(std::string path) { specials_.push_back(std::move(path)); }
    const std::vector<std::string>& specials() const { return specials_; }

    // A folder on both sides that the plan's entries add to, take from or
    // replace in: once a run has changed it, the target folder gets the
    // source folder's time, as a copied folder does.
    struct FolderTime {
        std::string source;
        std::string target;
    };
    void FollowFolderTime(std::string source, std::string target) {
        folderTimes_.push_back({std::move(source), std::move(target)});
    }
    const std::vector<FolderTime>& folderTimes() const { return folderTimes_; }

    void clear();

private:
    struct Record {
        std::uint32_t block;  // which text block holds from, then to
        std::uint32_t offset;
        std::uint32_t fromSize;
        std::uint32_t toSize;
    };
    struct Group {
        std::vector<Record> records;
        std::vector<bool> ticked;
        std::vector<SeenItem> seen;  // only for the kinds that delete or replace
    };
    // Finds the group and the index in it of a plan position.
    std::pair<std::size_t, std::size_t> locate(std::size_t position) const;
    Record Store(std::string_view from, std::string_view to);

    std::array<Group, kKindCount> groups_;
    std::vector<std::string> blocks_;  // only the last one grows
    std::size_t size_ = 0;
    std::vector<LeftAlone> leftAlone_;
    std::vector<std::string> specials_;
    std::vector<FolderTime> folderTimes_;
};

}  // namespace twinmere
