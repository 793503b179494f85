// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How many items a plan deletes, and whether that is more than the user
// allows: the one rule behind `twinmere-cli run --max-delete` and the
// windows' question before Begin. A disk mounted by half, or a wrong source
// folder, looks like a source that lost most of its files; mirroring it
// deletes most of the target.
//
// Items are counted as rsync's --max-delete counts them: every file, link
// and folder a ticked entry deletes, those inside a deleted folder included.
// An item left out (excluded) is not deleted and not counted, and neither is
// a folder kept because it holds one. Nor is an item that the other folder
// replaces with one of another kind (a file where a folder stood): rsync
// counts only what such a folder held.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/workspace.h"

namespace twinmere {

// The deletions of one profile of the plan.
struct ProfileDeletions {
    std::string source, target;  // the profile's folders, as the plan names them
    std::uint64_t items = 0;
};

// The items the plan's ticked entries delete, per profile, in the order the
// profiles were planned; a profile that deletes nothing is not listed. A
// folder that cannot be read counts as itself alone.
std::vector<ProfileDeletions> CountDeletions(Workspace& ws);

// The profiles that delete more than `limit` items.
std::vector<ProfileDeletions> OverLimit(const std::vector<ProfileDeletions>& counts,
                                        std::uint64_t limit);

// The whole count, over every profile.
std::uint64_t TotalDeletions(const std::vector<ProfileDeletions>& counts);

// "the profile |/s| => |/t| would delete 12 items": for a refusal or a question.
std::string DeletionText(const ProfileDeletions& profile);

// The windows ask before a run of which a profile deletes more than this
// many items, when the user stored no limit of their own.
inline constexpr std::uint64_t kConfirmDeletionsOver = 100;

// The limit the windows ask above: the stored one (maxdelete in the settings
// file) when it is a whole number, else kConfirmDeletionsOver.
std::uint64_t ConfirmDeletionsOver(std::string_view stored);

// The question the windows ask before Begin, naming each profile that
// deletes more than `limit` items and its count; empty when none does.
std::string DeletionQuestion(const std::vector<ProfileDeletions>& counts, std::uint64_t limit);

// A limit as the user writes it (on the command line or in the settings
// file): a whole number from 0. Empty when the text is none.
std::optional<std::uint64_t> ReadDeletionLimit(std::string_view text);

}  // namespace twinmere
