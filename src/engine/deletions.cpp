// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/deletions.h"

#include <charconv>
#include <map>
#include <utility>

#include "model/path_names.h"
#include "model/visible_text.h"

namespace twinmere {

namespace {

// The items deleting the folder at path removes: everything below it not
// left out, and the folder itself unless it is kept for an item left out or
// not counted (replaced).
std::uint64_t FolderItems(FileSystem& fs, const std::string& path, const PairExclusions* out,
                          bool countSelf) {
    // listed marks a folder whose contents are already pushed, so finding it on top again means
    // everything below it is done.
    struct Pending {
        std::string path;
        bool listed = false;
    };
    // Post-order without recursion: a folder counts once its contents are
    // known to hold nothing left out.
    std::uint64_t items = 0;
    std::vector<Pending> pending{{path}};
    // keeps runs parallel to pending, one flag per folder on the stack.
    std::vector<bool> keeps{false};  // per pending folder: whether it holds something left out
    while (!pending.empty()) {
        if (pending.back().listed) {
            const bool kept = keeps.back();
            pending.pop_back();
            keeps.pop_back();
            // A kept folder is not counted and makes its parent kept too, so a kept item deep down
            // keeps every folder up to the top one.
            if (kept) {
                if (!keeps.empty()) keeps.back() = true;
            } else if (countSelf || !keeps.empty()) {
                ++items;
            }
            continue;
        }
        // An index, not a reference: the push_back below can reallocate the vector.
        const std::size_t at = pending.size() - 1;
        pending[at].listed = true;
        const std::string base = WithTrailingSeparator(pending[at].path);
        Result<FolderListing> listing = fs.ListFolder(base);
        // A folder that cannot be listed counts as empty, but is still counted itself when it
        // comes round again.
        if (!listing.ok()) continue;
        for (const FileItem& file : listing.value.files) {
            if (out && out->LeavesOut(base + file.name, false))
                keeps[at] = true;
            else
                ++items;
        }
        for (const std::string& name : listing.value.folders) {
            if (out && out->LeavesOut(base + name, true)) {
                keeps[at] = true;
                continue;
            }
            pending.push_back({base + name});
            keeps.push_back(false);
        }
    }
    return items;
}

// Whether the other folder of the pair has an item of the name the entry
// deletes: one of another kind, which takes its place. rsync does not count
// such an item, only what a folder replaced so held.
bool Replaced(FileSystem& fs, const PairExclusions* pair, const std::string& path) {
    if (!pair) return false;
    for (const auto& [from, to] : {std::pair(&pair->target(), &pair->source()),
                                   std::pair(&pair->source(), &pair->target())}) {
        // The path's part after one side's folder is looked up under the other side: with source
        // "/s/" and target "/t/", "/t/a" checks "/s/a". Anything standing there counts.
        if (path.starts_with(*from)) return fs.PathExists(*to + path.substr(from->size()));
    }
    return false;
}

}  // namespace

// Ticked deletions are grouped per exclusions object, in the order first met; entries without one
// share a group with empty folder names.
std::vector<ProfileDeletions> CountDeletions(Workspace& ws) {
    std::vector<ProfileDeletions> counts;
    std::map<const PairExclusions*, std::size_t> place;
    const Plan& plan = ws.plan();
    for (std::size_t i = 0; i < plan.size(); ++i) {
        if (!plan.ticked(i)) continue;
        const PlanEntry e = plan.at(i);
        if (e.kind != ActionKind::DeleteFile && e.kind != ActionKind::DeleteFolder) continue;
        const PairExclusions* pair = ws.ExclusionsOf(e);
        auto [at, added] = place.try_emplace(pair, counts.size());
        if (added) {
            ProfileDeletions profile;
            if (pair) {
                profile.source = WithoutTrailingSeparator(pair->source());
                profile.target = WithoutTrailingSeparator(pair->target());
            }
            counts.push_back(profile);
        }
        // A replaced file adds nothing, and a replaced folder adds its contents but not itself.
        const bool replaced = Replaced(ws.fileSystem(), pair, e.from);
        counts[at->second].items += e.kind == ActionKind::DeleteFile
                                        ? (replaced ? 0 : 1)
                                        : FolderItems(ws.fileSystem(), e.from, pair, !replaced);
    }
    return counts;
}

// Only counts strictly above the limit are kept; a count equal to it is not.
std::vector<ProfileDeletions> OverLimit(const std::vector<ProfileDeletions>& counts,
                                        std::uint64_t limit) {
    std::vector<ProfileDeletions> over;
    for (const ProfileDeletions& c : counts)
        if (c.items > limit) over.push_back(c);
    return over;
}

std::uint64_t TotalDeletions(const std::vector<ProfileDeletions>& counts) {
    std::uint64_t total = 0;
    for (const ProfileDeletions& c : counts)
        total += c.items;
    return total;
}

std::string DeletionText(const ProfileDeletions& profile) {
    return "the profile |" + VisibleText(profile.source) + "| => |" + VisibleText(profile.target) +
           "| would delete " + std::to_string(profile.items) +
           (profile.items == 1 ? " item" : " items");
}

// Stored text that is not a plain number falls back to the default limit.
std::uint64_t ConfirmDeletionsOver(std::string_view stored) {
    return ReadDeletionLimit(stored).value_or(kConfirmDeletionsOver);
}

std::string DeletionQuestion(const std::vector<ProfileDeletions>& counts, std::uint64_t limit) {
    std::string question;
    for (const ProfileDeletions& profile : OverLimit(counts, limit)) {
        std::string line = DeletionText(profile);
        // Capitalises "the profile" so each line starts a sentence.
        line[0] = 'T';
        question += line + ".\n";
    }
    // An empty question means no profile is over the limit.
    if (question.empty()) return question;
    return question + "That is more than " + std::to_string(limit) +
           " items: a source folder on a disk that is not all there looks like this. "
           "Delete them all the same?";
}

std::optional<std::uint64_t> ReadDeletionLimit(std::string_view text) {
    std::uint64_t n = 0;
    const char* end = text.data() + text.size();
    if (text.empty()) return std::nullopt;
    auto [ptr, ec] = std::from_chars(text.data(), end, n);
    // The whole text must be decimal digits: a sign, spaces, trailing characters or a value beyond
    // 64 bits all give nullopt.
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return n;
}

}  // namespace twinmere
