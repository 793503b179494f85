#include "model/plan.h"

#include <stdexcept>

namespace twinmere {

std::string_view KindName(ActionKind kind) {
    switch (kind) {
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
    }
    return {};
}

std::string EntryText(ActionKind kind, std::string_view from, std::string_view to) {
    // The kind name and its padding fill 14 characters, so the third bar is
    // always the 17th character.
    std::string_view name = KindName(kind);
    std::string text;
    text.reserve(17 + from.size() + to.size() + 6);
    text.append("|").append(name).append("|");
    text.append(14 - name.size(), ' ');
    text.append("|").append(from).append("|");
    bool deletion = kind == ActionKind::DeleteFolder || kind == ActionKind::DeleteFile;
    if (!deletion) text.append(" => |").append(to).append("|");
    return text;
}

const PlanEntry& Plan::at(std::size_t position) const {
    return const_cast<Plan*>(this)->locate(position);
}

PlanEntry& Plan::locate(std::size_t position) {
    for (auto& group : groups_) {
        if (position < group.size()) return group[group.size() - 1 - position];
        position -= group.size();
    }
    throw std::out_of_range("plan position");
}

void Plan::SetTicked(std::size_t position, bool ticked) {
    locate(position).ticked = ticked;
}

void Plan::TickAll() {
    for (auto& group : groups_)
        for (auto& e : group)
            e.ticked = true;
}

std::size_t Plan::TickedCount() const {
    std::size_t n = 0;
    for (const auto& group : groups_)
        for (const auto& e : group)
            n += e.ticked ? 1 : 0;
    return n;
}

std::size_t Plan::GroupStart(ActionKind kind) const {
    std::size_t start = 0;
    for (std::size_t k = 0; k < static_cast<std::size_t>(kind); ++k)
        start += groups_[k].size();
    return start;
}

void Plan::InsertAt(std::size_t position, PlanEntry entry) {
    if (position != GroupStart(entry.kind))
        throw std::logic_error("plan entry inserted outside the head of its group");
    groups_[static_cast<std::size_t>(entry.kind)].push_back(std::move(entry));
    ++size_;
}

void Plan::clear() {
    for (auto& group : groups_) {
        group.clear();
        group.shrink_to_fit();
    }
    size_ = 0;
}

}  // namespace twinmere
