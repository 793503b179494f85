// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/name_identity.h"

#include <algorithm>
#include <map>

#include "model/target_names.h"

namespace twinmere {

namespace {

// The items of one listing under one case-blind key.
struct Named {
    std::vector<std::string*> names;  // into the listing's folders or files
};

using ByKey = std::map<std::string, Named>;

void Gather(FolderListing& listing, ByKey& byKey) {
    for (std::string& name : listing.folders)
        byKey[CaseBlindKey(name)].names.push_back(&name);
    for (FileItem& file : listing.files)
        byKey[CaseBlindKey(file.name)].names.push_back(&file.name);
}

void SortByName(FolderListing& listing) {
    std::sort(listing.folders.begin(), listing.folders.end());
    std::sort(listing.files.begin(), listing.files.end(),
              [](const FileItem& a, const FileItem& b) { return a.name < b.name; });
}

// Takes the names marked (emptied) out of the listing.
void DropEmptied(FolderListing& listing) {
    std::erase_if(listing.folders, [](const std::string& n) { return n.empty(); });
    std::erase_if(listing.files, [](const FileItem& f) { return f.name.empty(); });
}

std::string Quoted(const std::string& name) {
    return "\"" + name + "\"";
}

}  // namespace

NameMatch MatchNamesAsTargetSees(FolderListing& source, FolderListing& target) {
    NameMatch match;
    if (!target.caseBlind) return match;
    std::vector<NameLeftAlone>& leftAlone = match.leftAlone;
    auto leave = [&](std::string& name, std::string reason) {
        leftAlone.push_back({name, std::move(reason)});
        name.clear();
    };
    // A case-blind disk is one with Windows' rules for names.
    for (std::string& name : source.folders)
        if (std::string why = WhyWindowsRefuses(name); !why.empty())
            leave(name, "the target's file system cannot hold this name: " + why);
    for (FileItem& file : source.files)
        if (std::string why = WhyWindowsRefuses(file.name); !why.empty())
            leave(file.name, "the target's file system cannot hold this name: " + why);

    ByKey sources, targets;
    Gather(source, sources);
    Gather(target, targets);
    // What the target holds under a name left alone is left alone too: an
    // older copy, or an item another system wrote there.
    for (const NameLeftAlone& item : leftAlone)
        if (auto there = targets.find(CaseBlindKey(item.name)); there != targets.end())
            for (std::string* name : there->second.names)
                name->clear();
    for (auto& [key, group] : sources) {
        std::vector<std::string*>& names = group.names;
        std::erase_if(names, [](const std::string* n) { return n->empty(); });
        if (names.empty()) continue;
        auto there = targets.find(key);
        if (there != targets.end())
            std::erase_if(there->second.names, [](const std::string* n) { return n->empty(); });
        if (there != targets.end() && there->second.names.empty()) there = targets.end();
        // Two target names of one key mean the probe was wrong about this
        // folder: its names are compared as they are.
        if (there != targets.end() && there->second.names.size() > 1) continue;
        std::string* held = there == targets.end() ? nullptr : there->second.names.front();
        std::sort(names.begin(), names.end(),
                  [](const std::string* a, const std::string* b) { return *a < *b; });
        auto kept = names.begin();
        if (held) {
            auto same = std::find_if(names.begin(), names.end(),
                                     [&](const std::string* n) { return *n == *held; });
            if (same != names.end()) kept = same;
        }
        for (auto n = names.begin(); n != names.end(); ++n) {
            if (n == kept) continue;
            leave(**n, "the target's file system takes it for " + Quoted(**kept) +
                           ", which does not tell case apart");
        }
        if (held && *held != **kept) {
            match.respelled.push_back({**kept, *held});
            *held = **kept;
        }
    }
    DropEmptied(source);
    DropEmptied(target);
    if (!match.respelled.empty()) SortByName(target);
    return match;
}

}  // namespace twinmere
