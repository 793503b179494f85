// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/plan.h"

#include <algorithm>
#include <stdexcept>

namespace twinmere {

std::string_view KindName(ActionKind kind) {
    switch (kind) {
        case ActionKind::Rename:
            return "Rename";
        case ActionKind::NewFolder:
            return "New Folder";
        case ActionKind::DeleteFolder:
            return "Delete Folder";
        case ActionKind::NewFile:
            return "New File";
        case ActionKind::DeleteFile:
            return "Delete File";
        case ActionKind::OverwriteFile:
            return "Overwrite File";
        case ActionKind::UpdateAttributes:
            return "Update Attributes";
    }
    // Reached only for a value outside the enumeration, which gets an empty name.
    return {};
}

std::string EntryText(ActionKind kind, std::string_view from, std::string_view to) {
    // The kind name and its padding fill 14 characters, so the third bar is
    // the 17th character for all kinds but one; the longer name of
    // Update Attributes gets no padding.
    std::string_view name = KindName(kind);
    std::string text;
    text.reserve(17 + from.size() + to.size() + 6);
    text.append("|").append(name).append("|");
    // "New File" has 8 characters and gets 6 spaces; "Update Attributes" has 17 and gets none.
    text.append(name.size() < 14 ? 14 - name.size() : 0, ' ');
    text.append("|").append(from).append("|");
    bool deletion = kind == ActionKind::DeleteFolder || kind == ActionKind::DeleteFile;
    // Deletions have no destination, so their text ends with the from field.
    if (!deletion) text.append(" => |").append(to).append("|");
    return text;
}

namespace {

// The number of text bytes a block holds before Store starts the next one: 1 MiB.
constexpr std::size_t kBlockSize = std::size_t{1} << 20;

}  // namespace

std::pair<std::size_t, std::size_t> Plan::locate(std::size_t position) const {
    for (std::size_t k = 0; k < kKindCount; ++k) {
        const std::size_t n = groups_[k].records.size();
        // Within a group, the newest record, which is last in the vector, holds the group's first
        // position. With group sizes 2, 0 and 3, position 3 skips 2 and 0 and lands in group 2 at
        // index 3-1-1 = 1.
        if (position < n) return {k, n - 1 - position};
        position -= n;
    }
    // Positions at or past size() throw.
    throw std::out_of_range("plan position");
}

PlanEntry Plan::at(std::size_t position) const {
    auto [k, i] = locate(position);
    const Record& r = groups_[k].records[i];
    // The pointer is taken afresh from block and offset on each call, since a growing block may
    // move.
    const char* text = blocks_[r.block].data() + r.offset;
    const std::vector<SeenItem>& seen = groups_[k].seen;
    // Groups whose kind keeps no SeenItem have an empty seen vector and give the default, Unknown.
    return PlanEntry{static_cast<ActionKind>(k), std::string(text, r.fromSize),
                     std::string(text + r.fromSize, r.toSize), groups_[k].ticked[i],
                     seen.empty() ? SeenItem{} : seen[i]};
}

bool Plan::ticked(std::size_t position) const {
    auto [k, i] = locate(position);
    return groups_[k].ticked[i];
}

void Plan::SetTicked(std::size_t position, bool ticked) {
    auto [k, i] = locate(position);
    groups_[k].ticked[i] = ticked;
}

void Plan::TickAll() {
    for (Group& g : groups_)
        g.ticked.assign(g.ticked.size(), true);
}

std::size_t Plan::TickedCount() const {
    std::size_t n = 0;
    for (const Group& g : groups_)
        for (bool t : g.ticked)
            n += t ? 1 : 0;
    return n;
}

std::size_t Plan::GroupStart(ActionKind kind) const {
    std::size_t start = 0;
    for (std::size_t k = 0; k < static_cast<std::size_t>(kind); ++k)
        start += groups_[k].records.size();
    return start;
}

Plan::Record Plan::Store(std::string_view from, std::string_view to) {
    const std::size_t need = from.size() + to.size();
    // A fresh block starts when there is none, or when the text would take a non-empty last block
    // past kBlockSize: with 1,048,000 bytes held, 1,000 more starts a new block. An empty last
    // block takes any text.
    if (blocks_.empty() || (!blocks_.back().empty() && blocks_.back().size() + need > kBlockSize)) {
        // The first block grows with the plan, so a small plan stays small
        // (records hold offsets, so moving a block as it grows is harmless);
        // later ones start whole. A longer text gets a block of its own.
        const bool first = blocks_.empty();
        blocks_.emplace_back();
        if (!first) blocks_.back().reserve(std::max(kBlockSize, need));
    }
    std::string& block = blocks_.back();
    // Block index, offset and sizes are kept as 32-bit values in the 16-byte record.
    Record r{static_cast<std::uint32_t>(blocks_.size() - 1),
             static_cast<std::uint32_t>(block.size()), static_cast<std::uint32_t>(from.size()),
             static_cast<std::uint32_t>(to.size())};
    // from and to lie back to back; at() splits them at fromSize.
    block.append(from).append(to);
    return r;
}

void Plan::InsertAt(std::size_t position, const PlanEntry& entry) {
    InsertAt(position, entry.kind, entry.from, entry.to, entry.ticked, entry.seen);
}

void Plan::InsertAt(std::size_t position, ActionKind kind, std::string_view from,
                    std::string_view to, bool ticked, const SeenItem& seen) {
    // A group is read backwards, so pushing to its back puts the entry at the group's head, the
    // only position allowed.
    if (position != GroupStart(kind))
        throw std::logic_error("plan entry inserted outside the head of its group");
    Group& g = groups_[static_cast<std::size_t>(kind)];
    g.records.push_back(Store(from, to));
    g.ticked.push_back(ticked);
    // New Folder and New File replace nothing: no room is kept for them.
    if (kind == ActionKind::DeleteFolder || kind == ActionKind::DeleteFile ||
        kind == ActionKind::OverwriteFile || kind == ActionKind::UpdateAttributes ||
        kind == ActionKind::Rename)
        g.seen.push_back(seen);
    ++size_;
}

void Plan::clear() {
    for (Group& g : groups_) {
        // Assigning empty containers gives back their memory, not just their elements.
        g.records = {};
        g.ticked = {};
        g.seen = {};
    }
    // With no blocks left, the next Store starts a first block that grows with the plan.
    blocks_ = {};
    size_ = 0;
    leftAlone_ = {};
    specials_ = {};
    folderTimes_ = {};
}

}  // namespace twinmere
