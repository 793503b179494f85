// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/warning_tally.h"

#include <string_view>

namespace twinmere {

// Returns true only for the first warning with a given (description, detail) pair. Later warnings
// with that pair are counted, and their text is never kept.
bool WarningTally::Add(const Status& warning) {
    // try_emplace adds a zero count only when the pair is new, and `first` tells which happened. A
    // repeat only raises the count, so a pair seen once keeps a count of 0.
    const auto [kind, first] = more_.try_emplace({warning.description, warning.detail}, 0);
    if (!first) {
        ++kind->second;
        return false;
    }
    firsts_.push_back(warning.Describe());
    return true;
}

std::vector<std::string> WarningTally::MoreLines() const {
    std::vector<std::string> lines;
    for (const auto& [kind, more] : more_) {
        // A count of 0 means the kind was met only once, and its line is already among firsts_.
        if (more == 0) continue;
        // "kept its data, but not its times", said of each of the others.
        std::string what = kind.second;
        // For example, "kept its data, but not its times" becomes "kept their data, but not their
        // times". Any other detail text is used unchanged.
        constexpr std::string_view each = "kept its data, but not its ";
        if (what.starts_with(each))
            what = "kept their data, but not their " + what.substr(each.size());
        lines.push_back(std::to_string(more) + (more == 1 ? " more item " : " more items ") + what +
                        " (" + kind.first + ")");
    }
    return lines;
}

}  // namespace twinmere
